// Who the players are: the identity change, the roster, the statistics.
#include <string>
#include <vector>

#include "data/caller_record.h"
#include "data/game_log.h"
#include "data/player_record.h"
#include "data/user_file.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "game/game_state.h"

namespace {

std::string FilledWithDots(std::string text)
{
    text.resize(20, '.');
    return text;
}

void ShowNames(const PlayerRecord& record)
{
    Print(0, 11, 0, "CURRENT ALIAS:");
    PrintLine(0, 15, 0, record.Alias.Get());
    Print(0, 11, 0, "    SHIP NAME:");
    PrintLine(0, 15, 0, record.ShipName.Get());
}

// A typed new name; an empty entry keeps the name as it was.
void TakeTypedName(ShortString<20>* name, const std::string& typed)
{
    if (!typed.empty())
        *name = typed;
}

void StatisticLine(const char* label, const std::string& value)
{
    Print(0, 11, 0, label);
    PrintLine(0, 14, 0, value);
}

void StatisticNumber(const char* label, long value)
{
    Print(0, 11, 0, label);
    PrintInt(0, 14, 0, value);
    NewLine();
}

void StatisticAmount(const char* label, double value)
{
    Print(0, 11, 0, label);
    PrintReal(0, 14, 0, value);
    NewLine();
}

void ShowStatisticsBlock(int32_t slot, const PlayerRecord& r)
{
    StatisticNumber("   PLAYER NUMBER:", slot);
    StatisticLine("       REAL NAME:", r.RealName.Get());
    StatisticLine("           ALIAS:", r.Alias.Get());
    StatisticLine("       SHIP NAME:", r.ShipName.Get());
    StatisticNumber("         X PLANE:", r.XPlane);
    StatisticNumber("         Y PLANE:", r.YPlane);
    StatisticAmount("   GOLD ON BOARD:", r.GoldOnBoard);
    StatisticAmount("     GOLD BURIED:", r.GoldBuried);
    StatisticNumber("       CREW SIZE:", r.Crew);
    StatisticNumber("       GUNS HELD:", r.Guns);
    StatisticLine("     SHIP STATUS:", r.Afloat ? "Afloat" : "Sunk");
    Print(0, 11, 0, "      TURNS LEFT:");
    PrintInt(0, 14, 0, r.TurnsLeft);
    NewLine();
    Print(0, 11, 0, "        INACTIVE:");
    PrintInt(0, 14, 0, r.Inactive);
    PrintLine(0, 14, 0, " days");
}

} // namespace

void ChangeIdentity()
{
    if (IdentityChanged) {
        NewLine();
        PrintLine(0, 14, 0, "You can only change identity once per game.");
        NewLine();
        return;
    }
    char key = 0;
    do {
        ScratchPlayer = CurrentPlayer;
        NewLine();
        PrintLine(0, 15, 0, CurrentPlayer.RealName.Get());
        NewLine();
        ShowNames(ScratchPlayer);
        NewLine();
        PrintLine(0, 14, 0, "Press <A> to change your ALIAS");
        PrintLine(0, 14, 0, "      <S> to change your SHIP NAME");
        PrintLine(0, 14, 0, "      <R> to RETURN to the game");
        NewLine();
        Print(0, 14, 0, "    COMMAND:");
        do
            key = UpperKey(GetKey());
        while (key != 'A' && key != 'S' && key != 'R');
        PrintLine(0, 14, 0, std::string(1, key));
        if (key == 'A') {
            NewLine();
            Print(0, 15, 0, "Enter new ALIAS:");
            TakeTypedName(&ScratchPlayer.Alias, ProperCase(PrintableName(InputLine(20, true))));
        } else if (key == 'S') {
            NewLine();
            Print(0, 15, 0, "Enter new SHIP NAME:");
            TakeTypedName(&ScratchPlayer.ShipName, StoredShipName(InputLine(20, true)));
        }
        if (NamesTakenByOthers(ScratchPlayer)) {
            PrintLine(0, 11, 0, "Sorry, that name has already been taken.");
        } else {
            CurrentPlayer.Alias = ScratchPlayer.Alias.Get();
            CurrentPlayer.ShipName = ScratchPlayer.ShipName.Get();
        }
    } while (key != 'R');

    ShowNames(CurrentPlayer);
    NewLine();
    Print(0, 14, 0, "Save new info? <y/N>:");
    const char answer = UpperKey(GetKey());
    PrintLine(0, 14, 0, std::string(1, answer));
    NewLine();
    if (answer != 'Y') {
        ReloadPlayer();
        IdentityChanged = false;
        return;
    }
    // Another line may have taken a name meanwhile; then the change did not
    // happen, and may be tried again.
    if (SaveNewIdentity())
        IdentityChanged = true;
    else
        PrintLine(0, 11, 0, "Sorry, that name has already been taken.");
}

void ListPlayers()
{
    const std::string rule(48, '-');
    PrintLine(0, 15, 0, rule);
    Print(0, 11, 0, "Name                 Ship                 Status");
    if (CheatMode)
        PrintLine(0, 14, 0, "    LOCATION");
    else
        NewLine();
    PrintLine(0, 15, 0, rule);
    SavePlayer();
    std::vector<PlayerRecord> roster;
    ForEachPlayer([&](int32_t, const PlayerRecord& record) {
        roster.push_back(record);
        return true;
    });
    for (const PlayerRecord& record : roster) {
        ScratchPlayer = record;
        Print(0, 14, 0, FilledWithDots(record.Alias.Get()));
        Print(0, 7, 0, " ");
        Print(0, 14, 0, FilledWithDots(record.ShipName.Get()));
        Print(0, 7, 0, " ");
        if (!record.Afloat)
            Print(0, 14, 0, "Sunk       ");
        else if (record.TurnsLeft == 0)
            Print(0, 14, 0, "Anchored   ");
        else
            Print(0, 14, 0, "Afloat     ");
        if (CheatMode) {
            PrintInt(0, 11, 0, record.XPlane);
            Print(0, 11, 0, ",");
            PrintInt(0, 11, 0, record.YPlane);
        }
        NewLine();
    }
    PressReturn();
}

void ShowStatistics()
{
    SavePlayer();
    std::string name = DropInfo.UserName;
    if (CheatMode) {
        NewLine();
        Print(0, 12, 0, "Enter REAL NAME or press ENTER to view yourself:");
        const std::string typed = InputLine(35, true);
        if (!typed.empty())
            name = typed;
    }
    name = name.substr(0, 35);
    if (name.empty())
        return;
    NewLine();
    NewLine();
    // The sysop's entry, in capitals, finds a name in any letter case.
    const int32_t slot = FindRealName(name, CheatMode, &OtherPlayer);
    if (slot >= 0)
        ShowStatisticsBlock(slot, OtherPlayer);
}
