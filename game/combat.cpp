// Battles with the treasure ships and the other players' ships that share
// the square.
#include <algorithm>
#include <string>

#include "common/random.h"
#include "data/caller_record.h"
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

// Said when the ship offered is no longer there to fight: taken, sunk or
// sailed off on another line meanwhile.
constexpr const char* GoneText = "     Too late, mate! She's gone.";

// Says why a battle offered and accepted cannot be fought after all: the
// attacker was sunk, or the target is gone, on another line meanwhile.
// False when it can be fought.
bool BattleCalledOff(bool attackerSunk, bool targetThere)
{
    if (attackerSunk) {
        TargetHere = false;
        PrintLine(Black, LightCyan, Steady, "     You're sunk...you can't attack.");
        return true;
    }
    if (!targetThere) {
        PrintLine(Black, Yellow, Steady, GoneText);
        return true;
    }
    return false;
}

// The losses of a battle's loser: crew dead and guns thrown overboard.
struct Losses {
    int Crew = 0;
    int Guns = 0;
};

// What a battle between players came to, for the screen.
struct Battle {
    int Ours = 0;
    int Theirs = 0;
    bool WeWon = false;
    bool LoserHadGold = false;
    Losses Lost;
};

// The loser's crew deaths and guns thrown overboard, each paid to the winner
// at the configured rewards; guns go when Random(100) is above gunRollAbove.
Losses PayForLosses(PlayerRecord& loser, PlayerRecord& winner, int gunRollAbove)
{
    Losses lost;
    if (loser.Crew > 0) {
        lost.Crew = Random(loser.Crew);
        if (lost.Crew > 0) {
            winner.GoldOnBoard = winner.GoldOnBoard + lost.Crew * GameConfig.CrewDeathReward;
            loser.Crew = static_cast<uint16_t>(loser.Crew - lost.Crew);
        }
    }
    if (loser.Guns > 0 && Random(100) > gunRollAbove) {
        lost.Guns = Random(loser.Guns);
        if (lost.Guns > 0) {
            winner.GoldOnBoard = winner.GoldOnBoard + lost.Guns * GameConfig.LostGunReward;
            loser.Guns = static_cast<uint16_t>(loser.Guns - lost.Guns);
        }
    }
    return lost;
}

// The roll and every change it brings to both records; the winner's ship
// stays afloat and keeps its turns.
Battle Fight(PlayerRecord& us, PlayerRecord& them)
{
    Battle battle;
    battle.Ours = BattleStrength(us);
    battle.Theirs = BattleStrength(them);
    int a = 0;
    int b = 0;
    do {
        a = Random(battle.Ours * 100);
        b = Random(battle.Theirs * 100);
    } while (a == b);
    battle.WeWon = a > b;
    PlayerRecord& loser = battle.WeWon ? them : us;
    PlayerRecord& winner = battle.WeWon ? us : them;
    battle.LoserHadGold = loser.GoldOnBoard > 0;
    battle.Lost = PayForLosses(loser, winner, battle.WeWon ? 75 : 80);
    loser.Afloat = false;
    loser.TurnsLeft = 0;
    winner.GoldOnBoard = winner.GoldOnBoard + loser.GoldOnBoard;
    loser.GoldOnBoard = 0.0;
    return battle;
}

void TellLosses(const Losses& lost, const char* crewLost, const char* crewLostEnd, const char* gunsDropped,
                const char* gunsDroppedEnd)
{
    if (lost.Crew > 0) {
        Print(Black, Yellow, Steady, crewLost);
        PrintInt(Black, Yellow, Steady, lost.Crew);
        PrintLine(Black, Yellow, Steady, crewLostEnd);
    }
    if (lost.Guns > 0) {
        Print(Black, Yellow, Steady, gunsDropped);
        PrintInt(Black, Yellow, Steady, lost.Guns);
        PrintLine(Black, Yellow, Steady, gunsDroppedEnd);
    }
}

void TellBattle(const Battle& battle)
{
    Print(Black, Yellow, Steady, "     The odds in the battle are US:");
    PrintInt(Black, Yellow, Steady, battle.Ours);
    Print(Black, Yellow, Steady, " to THEM:");
    PrintInt(Black, Yellow, Steady, battle.Theirs);
    NewLine();
    if (battle.WeWon) {
        PrintLine(Black, Yellow, Steady, "     We won!");
        if (battle.LoserHadGold)
            PrintLine(Black, Yellow, Steady, "     We got their gold!");
        TellLosses(battle.Lost, "     They lost ", " members of their crew.", "     They dropped ",
                   " guns overboard.");
    } else {
        PrintLine(Black, Yellow, Steady, "     They won!");
        if (battle.LoserHadGold)
            PrintLine(Black, Yellow, Steady, "     They got our gold!");
        TellLosses(battle.Lost, "     We lost ", " members of our crew!", "     We dropped ", " guns overboard!");
    }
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

    // The captain's record and the ship as the files have them now: another
    // line may have sunk him, taken the ship, or a new day placed it
    // elsewhere, while this one waited for the answer and paused. The
    // battle is reckoned on both and written at once: the captain, the ship
    // taken and the log line in one step.
    bool sunk = false;
    bool stillThere = false;
    bool won = false;
    int booty = 0;
    double goldLost = 0.0;
    int crewLost = 0;
    ChangeOwnRecord([&](PlayerRecord& us, StepJournal& step) {
        sunk = !us.Afloat;
        if (sunk)
            return;
        UpdateShipTable(&step, [&] {
            stillThere = !ship.Sunk && SharesOurSquare(ship.XPlane, ship.YPlane);
            if (!stillThere)
                return false;
            won = Random(99) + 1 > 33;
            if (!won)
                return false;
            booty = ship.Treasure;
            ship.Treasure = 0;
            ship.Sunk = true;
            return true;
        });
        if (!stillThere)
            return;
        if (won) {
            us.GoldOnBoard = us.GoldOnBoard + booty * 1000.0;
            LogEvent("sank a treasure ship!", &step);
            return;
        }
        us.Afloat = false;
        goldLost = us.GoldOnBoard;
        us.GoldOnBoard = 0.0;
        crewLost = Random(us.Crew);
        if (crewLost > 5)
            crewLost = Random(5);
        us.Crew = static_cast<uint16_t>(us.Crew - crewLost);
        us.TurnsLeft = 0;
        LogEvent("attacked a treasure ship and lost.", &step);
    });
    if (BattleCalledOff(sunk, stillThere))
        return;
    if (won) {
        Print(Black, Yellow, Steady, "You sank them and got $");
        PrintInt(Black, Yellow, Steady, booty);
        PrintLine(Black, Yellow, Steady, "000 in booty!");
        CrewRestless = false;
        return;
    }
    PrintLine(Black, Yellow, Steady, "They sank your ship.");
    Print(Black, Yellow, Steady, "You lost your treasure of $");
    PrintReal(Black, Yellow, Steady, goldLost);
    NewLine();
    Print(Black, Yellow, Steady, "and ");
    PrintInt(Black, Yellow, Steady, crewLost);
    PrintLine(Black, Yellow, Steady, " members of your crew.");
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

    // Both records as they are now: either ship may have sailed, sunk or
    // fought another line's battle while this one waited for the answer.
    const std::string offered = them.Alias.Get();
    Battle battle;
    bool sunk = false;
    const auto logLine = [&] { return "attacked " + them.Alias.Get() + (battle.WeWon ? " and won!" : " and lost!"); };
    const bool fought = FightPlayerAt(slot, &them, logLine, [&](PlayerRecord& us, PlayerRecord& fresh) {
        sunk = !us.Afloat;
        if (sunk || !fresh.Afloat || !SharesOurSquare(fresh.XPlane, fresh.YPlane) || !(fresh.Alias == offered))
            return false;
        battle = Fight(us, fresh);
        return true;
    });
    if (BattleCalledOff(sunk, fought))
        return;
    if (battle.WeWon)
        CrewRestless = false;
    else
        TargetHere = false;
    TellBattle(battle);
}
