#include "data/user_file.h"

#include "common/printable_name.h"
#include "data/game_config.h"
#include "data/game_log.h"
#include "data/player_record.h"
#include "door/checked_files.h"
#include "door/door_link.h"

namespace {

// Reads lines until one is not empty, without a new prompt.
std::string ReadName()
{
    for (;;) {
        std::string name = PrintableName(InputLine(20, true));
        if (!name.empty())
            return name;
    }
}

void StartingRecord()
{
    CurrentPlayer = PlayerRecord{};
    CurrentPlayer.RealName = DropInfo.UserName;
    CurrentPlayer.Guns = 5;
    CurrentPlayer.GoldBuried = 500.0;
    CurrentPlayer.GoldOnBoard = 500.0;
    CurrentPlayer.Crew = 5;
    CurrentPlayer.XPlane = 1;
    CurrentPlayer.YPlane = 1;
    CurrentPlayer.Afloat = true;
    CurrentPlayer.Inactive = 0;
    CurrentPlayer.TurnsLeft = GameConfig.TurnsPerDay;
    CurrentPlayer.Reserved = GameConfig.ReservedFill;
}

} // namespace

std::string StoredShipName(std::string_view typed)
{
    std::string name = ProperCase(PrintableName(typed));
    if (name.rfind("The ", 0) == 0)
        name.erase(0, 4);
    return name;
}

bool AliasTaken(std::string_view alias)
{
    bool taken = false;
    ForEachPlayer([&](int32_t, const PlayerRecord& record) {
        OtherPlayer = record;
        taken = record.Alias == alias;
        return !taken;
    });
    return taken;
}

bool ShipNameTaken(std::string_view shipName)
{
    bool taken = false;
    ForEachPlayer([&](int32_t, const PlayerRecord& record) {
        OtherPlayer = record;
        taken = record.ShipName == shipName;
        return !taken;
    });
    return taken;
}

void OpenUserFile()
{
    if (FileExists(UserFileName))
        return;
    CreateEmptyFile(UserFileName);
    Diagnostic("** User FILE CREATED **");
}

void FindPlayer()
{
    int32_t found = -1;
    ForEachPlayer([&](int32_t slot, const PlayerRecord& record) {
        if (record.RealName == DropInfo.UserName)
            found = slot;
        return found < 0;
    });
    if (found >= 0)
        PlayerSlot = found;
    else
        EnrolPlayer();
    ReadPlayer(PlayerSlot, &CurrentPlayer);
}

void EnrolPlayer()
{
    StartingRecord();
    NewLine();
    PrintLine(Black, Yellow, Steady, "Pirates rarely used their real names, so in this game you will be expected");
    PrintLine(Black, Yellow, Steady, "to assume an alias.  No one except the SysOp will know who you are unless");
    PrintLine(Black, Yellow, Steady, "you choose to reveal your identity to them.");
    NewLine();
    for (;;) {
        Print(Black, Yellow, Steady, "Enter an alias:");
        CurrentPlayer.Alias = ProperCase(ReadName());
        NewLine();
        if (!AliasTaken(CurrentPlayer.Alias.Get()))
            break;
        NewLine();
        PrintLine(Black, Yellow, Steady, "Hey! That name has already been taken, mate!");
        NewLine();
    }
    NewLine();
    PrintLine(Black, Yellow, Steady, "They also gave colorful names to their ships.");
    for (;;) {
        Print(Black, Yellow, Steady, "Enter a name for your ship:");
        CurrentPlayer.ShipName = StoredShipName(ReadName());
        if (!ShipNameTaken(CurrentPlayer.ShipName.Get()))
            break;
        NewLine();
        PrintLine(Black, Yellow, Steady, "Argh! Shiver me timbers,mate! That name has already been taken!");
        NewLine();
    }
    PlayerSlot = AppendPlayer(CurrentPlayer);
    LogEvent("*");
}
