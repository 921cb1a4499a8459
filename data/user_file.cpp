#include "data/user_file.h"

#include "common/printable_name.h"
#include "data/caller_record.h"
#include "data/game_config.h"
#include "data/game_log.h"
#include "data/player_record.h"
#include "platform/checked_files.h"
#include "door/door_link.h"
#include "platform/file_locks.h"

namespace {

// Reads lines until one is not empty, without a new prompt.
std::string ReadName()
{
    for (;;) {
        std::string name = PrintableName(InputLine(20, true));
        // The test follows PrintableName, so an entry that it reduces to nothing is asked for
        // again too.
        if (!name.empty())
            return name;
    }
}

void StartingRecord()
{
    // Clears the whole record first; the alias and the ship name stay blank until EnrolPlayer
    // fills them in.
    CurrentPlayer = PlayerRecord{};
    // The real name is the key by which FindPlayer finds this record on later calls.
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

void RefuseAlias()
{
    NewLine();
    PrintLine(Black, Yellow, Steady, "Hey! That name has already been taken, mate!");
    NewLine();
}

void RefuseShipName()
{
    NewLine();
    PrintLine(Black, Yellow, Steady, "Argh! Shiver me timbers,mate! That name has already been taken!");
    NewLine();
}

// What became of the new record at the end of enrolment.
enum class Enrolment { Appended, AliasTaken, ShipNameTaken, AlreadyEnrolled };

// Under the players' lock: the names checked again against the players that
// other lines enrolled during the prompts (the first to append keeps the
// name), then the record appended with the new player's log line, in one
// step. A record of the caller's own name that appeared meanwhile, from his
// call on another line, is his.
Enrolment AppendNewPlayer()
{
    const LockedStep step(GameLock::Players);
    if (LocksInForce()) {
        const int32_t slot = FindRealName(CurrentPlayer.RealName.Get(), false, &OtherPlayer);
        if (slot >= 0) {
            PlayerSlot = slot;
            return Enrolment::AlreadyEnrolled;
        }
        if (AliasTaken(CurrentPlayer.Alias.Get()))
            return Enrolment::AliasTaken;
        if (ShipNameTaken(CurrentPlayer.ShipName.Get()))
            return Enrolment::ShipNameTaken;
    }
    StepJournal journal;
    PlayerSlot = AppendPlayer(CurrentPlayer, &journal);
    LogEvent("*", &journal);
    journal.Commit();
    return Enrolment::Appended;
}

} // namespace

std::string StoredShipName(std::string_view typed)
{
    // Proper case comes before the test for "The ", so "the black gull" also loses its article and
    // is stored as "Black Gull". SaveNewIdentity puts "The " in front when it logs the name.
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
        // Returning false ends the walk at the first match. It has to, since the next record would
        // overwrite both taken and OtherPlayer.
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

// The names must not be passed in OtherPlayer itself: each record is copied there before the
// comparison, and would then match its own names.
bool NamesTakenByOthers(const PlayerRecord& names, bool alias, bool shipName)
{
    bool taken = false;
    ForEachPlayer([&](int32_t, const PlayerRecord& record) {
        OtherPlayer = record;
        // The caller's own record is passed over, or he would clash with the names he already
        // holds.
        taken = !(record.RealName == CurrentPlayer.RealName.Get()) &&
                ((alias && record.Alias == names.Alias.Get()) || (shipName && record.ShipName == names.ShipName.Get()));
        return !taken;
    });
    return taken;
}

bool SaveNewIdentity()
{
    const LockedStep step(GameLock::Players);
    PlayerRecord renamed = CurrentPlayer;
    // Only a name that changes can have been taken meanwhile.
    const bool newAlias = !(renamed.Alias == SavedPlayer.Alias.Get());
    const bool newShipName = !(renamed.ShipName == SavedPlayer.ShipName.Get());
    const bool free = !LocksInForce() || !NamesTakenByOthers(renamed, newAlias, newShipName);
    if (!free) {
        renamed.Alias = SavedPlayer.Alias.Get();
        renamed.ShipName = SavedPlayer.ShipName.Get();
    }
    OtherPlayer = renamed;
    ReadPlayer(PlayerSlot, &CurrentPlayer);
    // Logged while CurrentPlayer holds the stored record: the old alias
    // leads. The log lines and the record are one step.
    StepJournal journal;
    if (!(CurrentPlayer.Alias == OtherPlayer.Alias.Get()))
        LogEvent("changed his alias to " + OtherPlayer.Alias.Get(), &journal);
    if (!(CurrentPlayer.ShipName == OtherPlayer.ShipName.Get()))
        LogEvent("renamed his ship The " + OtherPlayer.ShipName.Get(), &journal);
    CurrentPlayer = OtherPlayer;
    SavePlayerWith(journal);
    return free;
}

void OpenUserFile()
{
    TakeSharedLock(GameLock::Calls);
    RemoveAbandonedReplacements();
    if (FileExists(UserFileName))
        return;
    // SABROUT's work files without the user file: a removal was cut short
    // between its renames (by a SABROUT that set the user file aside), or
    // the file was moved by hand. The players are in those files; an empty
    // user file would start the game afresh beside them.
    for (const char* workFile : {RemovalOldFileName, RemovalCopyFileName}) {
        if (FileExists(workFile)) {
            FailFileOperation(2, "open", UserFileName,
                              "there is none, and " + std::string(workFile) +
                                  " beside it holds the players of a SABROUT removal cut short: rename sabrold.bak "
                                  "(every player) or sabrsabr.bak (without the one removed) to " +
                                  UserFileName);
        }
    }
    CreateEmptyFile(UserFileName);
    Diagnostic("** User FILE CREATED **");
}

int32_t FindRealName(std::string_view name, bool anyLetterCase, PlayerRecord* found)
{
    int32_t anyCase = -1;
    PlayerRecord anyCaseRecord;
    int32_t exact = -1;
    ForEachPlayer([&](int32_t slot, const PlayerRecord& record) {
        if (record.RealName == name) {
            exact = slot;
            *found = record;
            return false;
        }
        // Only the first match in another letter case is remembered, and the walk goes on, since
        // an exact one may follow. For "ann lee", with "Ann Lee" in slot 3 and "ann lee" in slot
        // 7, the result is 7. When nothing matches, *found is left untouched.
        if (anyLetterCase && anyCase < 0 && SameTextAnyCase(record.RealName.Get(), name)) {
            anyCase = slot;
            anyCaseRecord = record;
        }
        return true;
    });
    if (exact >= 0)
        return exact;
    if (anyCase >= 0)
        *found = anyCaseRecord;
    return anyCase;
}

void FindPlayer(bool anyLetterCase)
{
    const int32_t found = FindRealName(DropInfo.UserName, anyLetterCase, &CurrentPlayer);
    if (found >= 0)
        DropInfo.UserName = CurrentPlayer.RealName.Get();
    else
        EnrolPlayer();
    // After EnrolPlayer the slot is in PlayerSlot, whether the record was appended or turned out
    // to exist already.
    ClaimPlayer(found >= 0 ? found : PlayerSlot);
}

void EnrolPlayer()
{
    StartingRecord();
    NewLine();
    PrintLine(Black, Yellow, Steady, "Pirates rarely used their real names, so in this game you will be expected");
    PrintLine(Black, Yellow, Steady, "to assume an alias.  No one except the SysOp will know who you are unless");
    PrintLine(Black, Yellow, Steady, "you choose to reveal your identity to them.");
    NewLine();
    // A name that another line took during the prompts is refused at the end
    // as it would have been at its prompt, and asked for again from there.
    bool chooseAlias = true;
    for (;;) {
        if (chooseAlias) {
            for (;;) {
                Print(Black, Yellow, Steady, "Enter an alias:");
                CurrentPlayer.Alias = ProperCase(ReadName());
                NewLine();
                if (!AliasTaken(CurrentPlayer.Alias.Get()))
                    break;
                RefuseAlias();
            }
            NewLine();
            PrintLine(Black, Yellow, Steady, "They also gave colorful names to their ships.");
        }
        for (;;) {
            Print(Black, Yellow, Steady, "Enter a name for your ship:");
            CurrentPlayer.ShipName = StoredShipName(ReadName());
            if (!ShipNameTaken(CurrentPlayer.ShipName.Get()))
                break;
            RefuseShipName();
        }
        switch (AppendNewPlayer()) {
        case Enrolment::Appended: return;
        case Enrolment::AlreadyEnrolled:
            return;
        case Enrolment::AliasTaken:
            RefuseAlias();
            chooseAlias = true;
            break;
        case Enrolment::ShipNameTaken:
            RefuseShipName();
            chooseAlias = false;
            break;
        }
    }
}
