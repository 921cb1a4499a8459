// Who the players are: the identity change, the roster, the statistics.
#include <string>
#include <vector>

#include "data/caller_record.h"
#include "common/printable_name.h"
#include "data/game_log.h"
#include "data/player_record.h"
#include "data/user_file.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "game/game_state.h"

namespace {

// Lets the player change alias and ship name, and prints the roster and one player's statistics.
// ChangeIdentity tries each new name out in ScratchPlayer, takes it into CurrentPlayer when no one
// else holds it, and saves only after a final yes; IdentityChanged then bars a second change.
// ListPlayers and ShowStatistics call SavePlayer before reading records, so that the player's own
// entry shows the present state. CheatMode adds positions to the roster and lets the caller look
// up another player by name.
std::string FilledWithDots(std::string text)
{
    // Sets the length to exactly 20, cutting as well as padding: "Red Jack", 8 characters, gets 12
    // dots.
    text.resize(20, '.');
    return text;
}

void ShowNames(const PlayerRecord& record)
{
    Print(Black, LightCyan, Steady, "CURRENT ALIAS:");
    PrintLine(Black, White, Steady, record.Alias.Get());
    Print(Black, LightCyan, Steady, "    SHIP NAME:");
    PrintLine(Black, White, Steady, record.ShipName.Get());
}

// A typed new name; an empty entry keeps the name as it was.
void TakeTypedName(ShortString<20>* name, const std::string& typed)
{
    // The test comes after the entry has been cleaned, so input that cleans down to nothing keeps
    // the old name too.
    if (!typed.empty())
        *name = typed;
}

void StatisticLine(const char* label, const std::string& value)
{
    Print(Black, LightCyan, Steady, label);
    PrintLine(Black, Yellow, Steady, value);
}

void StatisticNumber(const char* label, long value)
{
    Print(Black, LightCyan, Steady, label);
    PrintInt(Black, Yellow, Steady, value);
    NewLine();
}

void StatisticAmount(const char* label, double value)
{
    Print(Black, LightCyan, Steady, label);
    PrintReal(Black, Yellow, Steady, value);
    NewLine();
}

// Works on the record handed in and reads no global. The labels are all padded to 17 characters,
// so the values start in one column.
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
    Print(Black, LightCyan, Steady, "      TURNS LEFT:");
    PrintInt(Black, Yellow, Steady, r.TurnsLeft);
    NewLine();
    Print(Black, LightCyan, Steady, "        INACTIVE:");
    PrintInt(Black, Yellow, Steady, r.Inactive);
    PrintLine(Black, Yellow, Steady, " days");
}

} // namespace

void ChangeIdentity()
{
    if (IdentityChanged) {
        NewLine();
        PrintLine(Black, Yellow, Steady, "You can only change identity once per game.");
        NewLine();
        return;
    }
    char key = 0;
    do {
        // Each round starts from a fresh copy, so a name refused in the last round is gone while
        // one already accepted is kept.
        ScratchPlayer = CurrentPlayer;
        NewLine();
        PrintLine(Black, White, Steady, CurrentPlayer.RealName.Get());
        NewLine();
        ShowNames(ScratchPlayer);
        NewLine();
        PrintLine(Black, Yellow, Steady, "Press <A> to change your ALIAS");
        PrintLine(Black, Yellow, Steady, "      <S> to change your SHIP NAME");
        PrintLine(Black, Yellow, Steady, "      <R> to RETURN to the game");
        NewLine();
        Print(Black, Yellow, Steady, "    COMMAND:");
        do
            key = UpperKey(GetKey());
        while (key != 'A' && key != 'S' && key != 'R');
        PrintLine(Black, Yellow, Steady, std::string(1, key));
        if (key == 'A') {
            NewLine();
            Print(Black, White, Steady, "Enter new ALIAS:");
            TakeTypedName(&ScratchPlayer.Alias, ProperCase(PrintableName(InputLine(20, true))));
        } else if (key == 'S') {
            NewLine();
            Print(Black, White, Steady, "Enter new SHIP NAME:");
            TakeTypedName(&ScratchPlayer.ShipName, StoredShipName(InputLine(20, true)));
        }
        // Both names are tested, not just the one typed. On R nothing was typed, so ScratchPlayer
        // still equals CurrentPlayer and copying it back changes nothing.
        if (NamesTakenByOthers(ScratchPlayer)) {
            PrintLine(Black, LightCyan, Steady, "Sorry, that name has already been taken.");
        } else {
            CurrentPlayer.Alias = ScratchPlayer.Alias.Get();
            CurrentPlayer.ShipName = ScratchPlayer.ShipName.Get();
        }
    } while (key != 'R');

    ShowNames(CurrentPlayer);
    NewLine();
    Print(Black, Yellow, Steady, "Save new info? <y/N>:");
    const char answer = UpperKey(GetKey());
    PrintLine(Black, Yellow, Steady, std::string(1, answer));
    NewLine();
    // Only Y saves; any other key, Enter included, counts as no. DropUnsavedChanges has to undo
    // the names the loop put into CurrentPlayer, and the player may try again later, as
    // IdentityChanged stays false.
    if (answer != 'Y') {
        DropUnsavedChanges();
        IdentityChanged = false;
        return;
    }
    // Another line may have taken a name meanwhile; then the change did not
    // happen, and may be tried again.
    if (SaveNewIdentity())
        IdentityChanged = true;
    else
        PrintLine(Black, LightCyan, Steady, "Sorry, that name has already been taken.");
}

void ListPlayers()
{
    // 48 is the width of the heading up to the end of "Status": two columns of 20 with a space
    // after each, then 6.
    const std::string rule(48, '-');
    PrintLine(Black, White, Steady, rule);
    Print(Black, LightCyan, Steady, "Name                 Ship                 Status");
    if (CheatMode)
        PrintLine(Black, Yellow, Steady, "    LOCATION");
    else
        NewLine();
    PrintLine(Black, White, Steady, rule);
    SavePlayer();
    std::vector<PlayerRecord> roster;
    ForEachPlayer([&](int32_t, const PlayerRecord& record) {
        roster.push_back(record);
        return true;
    });
    for (const PlayerRecord& record : roster) {
        ScratchPlayer = record;
        Print(Black, Yellow, Steady, FilledWithDots(record.Alias.Get()));
        Print(Black, LightGrey, Steady, " ");
        Print(Black, Yellow, Steady, FilledWithDots(record.ShipName.Get()));
        Print(Black, LightGrey, Steady, " ");
        // Sunk is tested first, as a ship lost to the Armada or a mutiny has no turns left either
        // and would pass for anchored. Each status is padded to 11 characters, so the positions
        // line up.
        if (!record.Afloat)
            Print(Black, Yellow, Steady, "Sunk       ");
        else if (record.TurnsLeft == 0)
            Print(Black, Yellow, Steady, "Anchored   ");
        else
            Print(Black, Yellow, Steady, "Afloat     ");
        if (CheatMode) {
            PrintInt(Black, LightCyan, Steady, record.XPlane);
            Print(Black, LightCyan, Steady, ",");
            PrintInt(Black, LightCyan, Steady, record.YPlane);
        }
        NewLine();
    }
    PressReturn();
}

void ShowStatistics()
{
    SavePlayer();
    // The name from the drop file stands unless a caller in cheat mode types another one.
    std::string name = DropInfo.UserName;
    if (CheatMode) {
        NewLine();
        Print(Black, LightRed, Steady, "Enter REAL NAME or press ENTER to view yourself:");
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
    // A negative slot means the name was not found, and nothing is shown.
    if (slot >= 0)
        ShowStatisticsBlock(slot, OtherPlayer);
}
