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
            Print(0, 14, 0, texts.CrewLost);
            PrintInt(0, 14, 0, lost);
            PrintLine(0, 14, 0, texts.CrewLostEnd);
            winner.GoldOnBoard = winner.GoldOnBoard + lost * GameConfig.CrewDeathReward;
            loser.Crew = static_cast<uint16_t>(loser.Crew - lost);
        }
    }
    if (loser.Guns > 0 && Random(100) > texts.GunRollAbove) {
        const int dropped = Random(loser.Guns);
        if (dropped > 0) {
            Print(0, 14, 0, texts.GunsDropped);
            PrintInt(0, 14, 0, dropped);
            PrintLine(0, 14, 0, texts.GunsDroppedEnd);
            winner.GoldOnBoard = winner.GoldOnBoard + dropped * GameConfig.LostGunReward;
            loser.Guns = static_cast<uint16_t>(loser.Guns - dropped);
        }
    }
}

void WeWin(PlayerRecord& them)
{
    PlayerRecord& us = CurrentPlayer;
    PrintLine(0, 14, 0, "     We won!");
    if (them.GoldOnBoard > 0)
        PrintLine(0, 14, 0, "     We got their gold!");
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
    PrintLine(0, 14, 0, "     They won!");
    LogEvent("attacked " + them.Alias.Get() + " and lost!");
    TargetHere = false;
    us.Afloat = false;
    us.TurnsLeft = 0;
    if (us.GoldOnBoard > 0)
        PrintLine(0, 14, 0, "     They got our gold!");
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
    Print(0, 14, 0, "     Attack treasure ship bearing $");
    PrintInt(0, 14, 0, ship.Treasure);
    Print(0, 14, 0, "000? (Y/N):");
    if (UpperKey(GetKey()) != 'Y') {
        PrintLine(0, 14, 0, "N");
        return;
    }
    PrintLine(0, 14, 0, "Y");
    PrintLine(0, 14, 0, "Attacking ship.");
    Delay(1000);

    PlayerRecord& us = CurrentPlayer;
    if (Random(99) + 1 > 33) {
        LogEvent("sank a treasure ship!");
        Print(0, 14, 0, "You sank them and got $");
        PrintInt(0, 14, 0, ship.Treasure);
        PrintLine(0, 14, 0, "000 in booty!");
        us.GoldOnBoard = us.GoldOnBoard + ship.Treasure * 1000.0;
        ship.Treasure = 0;
        ship.Sunk = true;
        CrewRestless = false;
        return;
    }
    LogEvent("attacked a treasure ship and lost.");
    PrintLine(0, 14, 0, "They sank your ship.");
    us.Afloat = false;
    Print(0, 14, 0, "You lost your treasure of $");
    PrintReal(0, 14, 0, us.GoldOnBoard);
    NewLine();
    us.GoldOnBoard = 0.0;
    int lost = Random(us.Crew);
    if (lost > 5)
        lost = Random(5);
    Print(0, 14, 0, "and ");
    PrintInt(0, 14, 0, lost);
    PrintLine(0, 14, 0, " members of your crew.");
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
    Print(0, 11, 0, "     Attack ");
    Print(0, 11, 0, them.Alias.Get());
    Print(0, 11, 0, "? (y/N) ");
    const bool attack = UpperKey(GetKey()) == 'Y';
    PrintLine(0, 14, 0, attack ? "Y" : "N");
    if (!attack)
        return;

    const int ours = BattleStrength(CurrentPlayer);
    const int theirs = BattleStrength(them);
    Print(0, 14, 0, "     The odds in the battle are US:");
    PrintInt(0, 14, 0, ours);
    Print(0, 14, 0, " to THEM:");
    PrintInt(0, 14, 0, theirs);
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
