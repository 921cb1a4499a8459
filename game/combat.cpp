// Battles with the treasure ships and the other players' ships that share
// the square.
#include <algorithm>
#include <string>

#include "common/random.h"
#include "data/game_config.h"
#include "data/game_log.h"
#include "data/player_record.h"
#include "data/ship_table.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "game/game_state.h"

namespace {

bool SharesOurSquare(int xPlane, int yPlane)
{
    return xPlane == CurrentPlayer.XPlane && yPlane == CurrentPlayer.YPlane;
}


// How one side of a battle between players tells its losses.
struct LossTexts {
    const char* CrewLost;     // before the number of dead
    const char* CrewLostEnd;  // after it
    int GunRollAbove;         // guns go overboard when Random(100) is above this
    const char* GunsDropped;
    const char* GunsDroppedEnd;
};

// The loser's crew deaths and guns thrown overboard, each paid to the winner
// at the configured rewards.
void PayForLosses(PlayerRecord& loser, PlayerRecord& winner, const LossTexts& texts)
{
    if (loser.Crew > 0) {
        const int lost = Random(loser.Crew);
        if (lost > 0) {
            Print(Black, Yellow, Steady, texts.CrewLost);
            PrintInt(Black, Yellow, Steady, lost);
            PrintLine(Black, Yellow, Steady, texts.CrewLostEnd);
            winner.GoldOnBoard = winner.GoldOnBoard + lost * GameConfig.CrewDeathReward;
            loser.Crew = static_cast<uint16_t>(loser.Crew - lost);
        }
    }
    if (loser.Guns > 0 && Random(100) > texts.GunRollAbove) {
        const int dropped = Random(loser.Guns);
        if (dropped > 0) {
            Print(Black, Yellow, Steady, texts.GunsDropped);
            PrintInt(Black, Yellow, Steady, dropped);
            PrintLine(Black, Yellow, Steady, texts.GunsDroppedEnd);
            winner.GoldOnBoard = winner.GoldOnBoard + dropped * GameConfig.LostGunReward;
            loser.Guns = static_cast<uint16_t>(loser.Guns - dropped);
        }
    }
}

void WeWin(PlayerRecord& them)
{
    PlayerRecord& us = CurrentPlayer;
    PrintLine(Black, Yellow, Steady, "     We won!");
    if (them.GoldOnBoard > 0)
        PrintLine(Black, Yellow, Steady, "     We got their gold!");
    CrewRestless = false;
    LogEvent("attacked " + them.Alias.Get() + " and won!");
    PayForLosses(them, us, {"     They lost ", " members of their crew.", 75, "     They dropped ", " guns overboard."});
    them.Afloat = false;
    them.TurnsLeft = 0;
    us.GoldOnBoard = us.GoldOnBoard + them.GoldOnBoard;
    them.GoldOnBoard = 0.0;
}

void TheyWin(PlayerRecord& them)
{
    PlayerRecord& us = CurrentPlayer;
    PrintLine(Black, Yellow, Steady, "     They won!");
    LogEvent("attacked " + them.Alias.Get() + " and lost!");
    TargetHere = false;
    us.Afloat = false;
    us.TurnsLeft = 0;
    if (us.GoldOnBoard > 0)
        PrintLine(Black, Yellow, Steady, "     They got our gold!");
    PayForLosses(us, them, {"     We lost ", " members of our crew!", 80, "     We dropped ", " guns overboard!"});
    them.GoldOnBoard = them.GoldOnBoard + us.GoldOnBoard;
    us.GoldOnBoard = 0.0;
}

} // namespace

int BattleStrength(const PlayerRecord& record)
{
    const int strength = record.Crew + std::min(record.Guns, record.Crew);
    return strength == 0 ? 1 : strength;
}

void AttackHere()
{
    for (int ship = 1; ship <= ShipCount; ++ship)
        AttackTreasureShip(ship);
    if (!TargetHere)
        return;
    const int32_t count = CountPlayers();
    for (int32_t slot = 0; slot < count; ++slot)
        AttackPlayer(slot);
}

void AttackTreasureShip(int number)
{
    ShipRecord& ship = ShipTable[number];
    if (!SharesOurSquare(ship.XPlane, ship.YPlane) || ship.Sunk || !TargetHere)
        return;
    Print(Black, Yellow, Steady, "     Attack treasure ship bearing $");
    PrintInt(Black, Yellow, Steady, ship.Treasure);
    Print(Black, Yellow, Steady, "000? (Y/N):");
    if (UpperKey(GetKey()) != 'Y') {
        PrintLine(Black, Yellow, Steady, "N");
        return;
    }
    PrintLine(Black, Yellow, Steady, "Y");
    PrintLine(Black, Yellow, Steady, "Attacking ship.");
    Delay(1000);

    PlayerRecord& us = CurrentPlayer;
    if (Random(99) + 1 > 33) {
        LogEvent("sank a treasure ship!");
        Print(Black, Yellow, Steady, "You sank them and got $");
        PrintInt(Black, Yellow, Steady, ship.Treasure);
        PrintLine(Black, Yellow, Steady, "000 in booty!");
        us.GoldOnBoard = us.GoldOnBoard + ship.Treasure * 1000.0;
        ship.Treasure = 0;
        ship.Sunk = true;
        CrewRestless = false;
        return;
    }
    LogEvent("attacked a treasure ship and lost.");
    PrintLine(Black, Yellow, Steady, "They sank your ship.");
    us.Afloat = false;
    Print(Black, Yellow, Steady, "You lost your treasure of $");
    PrintReal(Black, Yellow, Steady, us.GoldOnBoard);
    NewLine();
    us.GoldOnBoard = 0.0;
    int lost = Random(us.Crew);
    if (lost > 5)
        lost = Random(5);
    Print(Black, Yellow, Steady, "and ");
    PrintInt(Black, Yellow, Steady, lost);
    PrintLine(Black, Yellow, Steady, " members of your crew.");
    us.Crew = static_cast<uint16_t>(us.Crew - lost);
    us.TurnsLeft = 0;
    TargetHere = false;
}

void AttackPlayer(int32_t slot)
{
    ReadPlayer(slot, &OtherPlayer);
    PlayerRecord& them = OtherPlayer;
    if (them.Alias == CurrentPlayer.Alias.Get() || !TargetHere || !SharesOurSquare(them.XPlane, them.YPlane) ||
        !them.Afloat)
        return;
    Print(Black, LightCyan, Steady, "     Attack ");
    Print(Black, LightCyan, Steady, them.Alias.Get());
    Print(Black, LightCyan, Steady, "? (y/N) ");
    const bool attack = UpperKey(GetKey()) == 'Y';
    PrintLine(Black, Yellow, Steady, attack ? "Y" : "N");
    if (!attack)
        return;

    const int ours = BattleStrength(CurrentPlayer);
    const int theirs = BattleStrength(them);
    Print(Black, Yellow, Steady, "     The odds in the battle are US:");
    PrintInt(Black, Yellow, Steady, ours);
    Print(Black, Yellow, Steady, " to THEM:");
    PrintInt(Black, Yellow, Steady, theirs);
    NewLine();
    int a = 0;
    int b = 0;
    do {
        a = Random(ours * 100);
        b = Random(theirs * 100);
    } while (a == b);
    if (a > b)
        WeWin(them);
    else
        TheyWin(them);
    WritePlayer(slot, them);
    SavePlayer();
}
