#include "data/caller_record.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/game_files.h"
#include "data/game_log.h"
#include "data/ship_table.h"
#include "door/door_link.h"
#include "platform/checked_files.h"
#include "platform/file_locks.h"

PlayerRecord SavedPlayer;
PlayerRecord PlayerAtLastSave;
uint32_t OwnCallNumber = 0;

namespace {

// "sabrcall.dat" kept open for reading from the claim to the end of the
// call, for the glance at every key (CallStillOursAtAGlance): one read in
// place of the lock, the look at the journal and the file's opening. It
// holds no lock (the locks are bytes of the lock file, which it is not) and
// keeps nothing from any other copy; a file replaced or removed meanwhile
// only leaves the glance behind until the next full look, at the minute or
// before the next write.
RecordFile GlancedCallFile;
bool CallFileGlanced = false;

constexpr int64_t CallRecordSize = sizeof(CallRecord);

template <typename Field>
bool Differs(const Field& a, const Field& b)
{
    return std::memcmp(&a, &b, sizeof(Field)) != 0;
}

// The slot's call record; none when the file or the record is not there.
std::optional<CallRecord> ReadCallRecord(int32_t slot)
{
    RecordFile file;
    if (!OpenRecordsIfThere(CallFileName, &file))
        return std::nullopt;
    CallRecord record{};
    const size_t got = ReadSomeBytesAt(file, slot * CallRecordSize, &record, sizeof record);
    CloseRecords(file);
    if (got < sizeof record)
        return std::nullopt;
    record.NoticeCount = std::min<uint8_t>(record.NoticeCount, NoticesKept);
    return record;
}

// Old bytes or new, never a torn record: a record the file holds is
// overwritten; one past its end is added at its slot, the slots between
// left a hole that reads as zeros (no call) and takes no room, so that the
// file holds only the slots that called. With a step, at its commit.
void WriteCallRecord(int32_t slot, const CallRecord& record, StepJournal* step = nullptr)
{
    const int64_t offset = slot * CallRecordSize;
    if (step) {
        step->BytesAt(CallFileName, offset, &record, sizeof record);
        return;
    }
    if (!FileExists(CallFileName))
        CreateEmptyFile(CallFileName);
    RecordFile file = OpenRecordsForUpdate(CallFileName);
    const int64_t size = RecordFileSize(file);
    if (offset + CallRecordSize <= size)
        OverwriteBytesAt(file, offset, &record, sizeof record);
    else if (offset <= size)
        AppendBytesAt(file, offset, &record, sizeof record);
    else
        AppendBytesPastEnd(file, size, offset, &record, sizeof record);
    CloseRecordsAfterStep(file);
}

// The record at the slot when the user file holds it whole. (Only a program
// beside the game, such as the sysop's utilities, cuts the file short.)
bool ReadRecordIfWhole(int32_t slot, PlayerRecord* record)
{
    RecordFile file;
    if (!OpenRecordsIfThere(UserFileName, &file))
        return false;
    const size_t got = ReadSomeBytesAt(file, slot * PlayerRecordSize, record, sizeof *record);
    CloseRecords(file);
    return got == sizeof *record;
}

// Under the players' lock. A missing record tells of no newer call. The
// record read, when asked for, for the rest of the step.
bool StillOurs(std::optional<CallRecord>* read = nullptr)
{
    const std::optional<CallRecord> record = ReadCallRecord(PlayerSlot);
    if (read)
        *read = record;
    return !record || record->CallNumber == OwnCallNumber;
}

// Whether, read without the lock, the slot's newest call is still this one
// and the record is as this call last read or wrote it, so that there is
// nothing to take up. A read torn by another line's write at the same moment
// shows either nothing of it yet, as a look a moment earlier would have, or
// a difference, which sends the call to the look under the lock; so does a
// step a copy left unfinished, once it has changed the record.
bool NothingNewAtAGlance()
{
    Word32 number{};
    size_t got = 0;
    if (!CallFileGlanced || !GlanceAt(GlancedCallFile, PlayerSlot * CallRecordSize, &number, sizeof number, &got) ||
        got < sizeof number || uint32_t(number) != OwnCallNumber)
        return false;
    PlayerRecord onFile;
    return ReadRecordIfWhole(PlayerSlot, &onFile) && !Differs(onFile, SavedPlayer);
}

// This call's own changes, mine against base, put on top of the record as
// another line left it: counts and gold by their difference, the other
// fields by this call's value.
PlayerRecord WithOwnChanges(const PlayerRecord& onFile, const PlayerRecord& base, const PlayerRecord& mine)
{
    PlayerRecord merged = onFile;
    auto take = [](auto& to, const auto& own, const auto& was) {
        if (Differs(own, was))
            to = own;
    };
    auto add = [](Word16& to, const Word16& own, const Word16& was) {
        if (Differs(own, was))
            to = static_cast<uint16_t>(std::clamp(to + (own - was), 0, 0xFFFF));
    };
    auto addGold = [](Real48& to, const Real48& own, const Real48& was) {
        if (Differs(own, was))
            to = to + (own - was);
    };
    for (Word16 PlayerRecord::*count : {&PlayerRecord::Guns, &PlayerRecord::Crew, &PlayerRecord::TurnsLeft})
        add(merged.*count, mine.*count, base.*count);
    for (Real48 PlayerRecord::*gold : {&PlayerRecord::GoldBuried, &PlayerRecord::GoldOnBoard})
        addGold(merged.*gold, mine.*gold, base.*gold);
    for (Word16 PlayerRecord::*value : {&PlayerRecord::XPlane, &PlayerRecord::YPlane, &PlayerRecord::Inactive})
        take(merged.*value, mine.*value, base.*value);
    take(merged.RealName, mine.RealName, base.RealName);
    take(merged.Alias, mine.Alias, base.Alias);
    take(merged.ShipName, mine.ShipName, base.ShipName);
    take(merged.Afloat, mine.Afloat, base.Afloat);
    take(merged.Reserved, mine.Reserved, base.Reserved);
    return merged;
}

// Under the players' lock: CurrentPlayer with what other lines wrote since
// this call last read or wrote the record, this call's own changes on top.
void TakeUpOtherLinesChanges()
{
    PlayerRecord onFile;
    if (ReadRecordIfWhole(PlayerSlot, &onFile) && Differs(onFile, SavedPlayer)) {
        CurrentPlayer = WithOwnChanges(onFile, SavedPlayer, CurrentPlayer);
        PlayerAtLastSave = WithOwnChanges(onFile, SavedPlayer, PlayerAtLastSave);
        SavedPlayer = onFile;
    }
}

// Under the players' lock: writes CurrentPlayer, which has taken up other
// lines' changes; with a step, at its commit.
void WriteOwnRecord(StepJournal* step = nullptr)
{
    WritePlayer(PlayerSlot, CurrentPlayer, step);
    SavedPlayer = CurrentPlayer;
}

// What a step does in a call that a newer call of the same player has
// taken over: nothing, or its work all the same (a save, whose changes the
// newer call takes up as another line's).
enum class WhenTakenOver { Skipped, Done };

// One step under the players' lock: other lines' changes taken up, then
// step() while the call still owns its slot. A call that has been taken
// over does nothing more (but a step that is Done when taken over) and
// ends; its end saves what it has not saved yet.
// With ownCall, the slot's call record as the look at ownership read it.
void OwnRecordStep(const std::function<void()>& step, WhenTakenOver takenOver = WhenTakenOver::Skipped,
                   std::optional<CallRecord>* ownCall = nullptr)
{
    bool ours = false;
    {
        const LockedStep lock(GameLock::Players);
        ours = StillOurs(ownCall);
        TakeUpOtherLinesChanges();
        if (ours || takenOver == WhenTakenOver::Done)
            step();
    }
    if (!ours)
        EndTakenOverCall();
}

// What the battle did to them, for their next menu; the slot's newest call
// gets it, or the next call of the slot drops it.
void LeaveBattleNotice(int32_t slot, const PlayerRecord& before, const PlayerRecord& after, StepJournal* step)
{
    BattleNotice notice{};
    notice.Attacker = CurrentPlayer.Alias.Get();
    notice.AttackerWon = before.Afloat && !after.Afloat;
    notice.Gold = notice.AttackerWon ? before.GoldOnBoard - after.GoldOnBoard
                                     : after.GoldOnBoard - before.GoldOnBoard;
    notice.Crew = static_cast<uint16_t>(std::max(before.Crew - after.Crew, 0));
    notice.Guns = static_cast<uint16_t>(std::max(before.Guns - after.Guns, 0));
    CallRecord record = ReadCallRecord(slot).value_or(CallRecord{});
    if (record.NoticeCount == NoticesKept) {
        std::move(record.Notices + 1, record.Notices + NoticesKept, record.Notices);
        --record.NoticeCount;
    }
    record.Notices[record.NoticeCount++] = notice;
    WriteCallRecord(slot, record, step);
}

} // namespace

void ClaimPlayer(int32_t slot)
{
    if (LocksInForce()) {
        {
            const LockedStep step(GameLock::Players);
            CallRecord record{};
            record.CallNumber = ReadCallRecord(slot).value_or(CallRecord{}).CallNumber + 1;
            WriteCallRecord(slot, record);
            OwnCallNumber = record.CallNumber;
        }
        // The copy of an older call of the player that still runs finds
        // itself taken over, saves what it had not and ends: its moves and
        // turns are on the record before this call reads it.
        TakeSlotLock(slot);
        WaitForOtherCallsOfSlot(slot);
        if (!CallFileGlanced)
            CallFileGlanced = OpenRecordsForGlances(CallFileName, &GlancedCallFile);
    }
    const LockedStep step(GameLock::Players);
    PlayerSlot = slot;
    ReloadPlayer();
}

void ReloadPlayer()
{
    if (PlayerSlot < 0)
        return;
    ReadPlayer(PlayerSlot, &CurrentPlayer);
    SavedPlayer = CurrentPlayer;
    PlayerAtLastSave = CurrentPlayer;
}

void DropUnsavedChanges()
{
    if (PlayerSlot < 0 || !LocksInForce()) {
        ReloadPlayer();
        return;
    }
    // Undone and written even in a call taken over meanwhile, which then
    // ends with the changes undone.
    OwnRecordStep(
        [] {
            CurrentPlayer = PlayerAtLastSave;
            // What other lines took since can leave less gold than this call's
            // own changes brought: the hold and the island keep nothing then.
            for (Real48 PlayerRecord::*gold : {&PlayerRecord::GoldBuried, &PlayerRecord::GoldOnBoard})
                if (CurrentPlayer.*gold < 0.0)
                    CurrentPlayer.*gold = 0.0;
            PlayerAtLastSave = CurrentPlayer;
            if (Differs(CurrentPlayer, SavedPlayer))
                WriteOwnRecord();
        },
        WhenTakenOver::Done);
}

void SavePlayer()
{
    if (PlayerSlot < 0)
        return;
    if (!LocksInForce()) {
        WriteOwnRecord();
        PlayerAtLastSave = CurrentPlayer;
        return;
    }
    // A call taken over saves all the same: the newer call takes up its
    // moves as another line's change. A record the file holds already, with
    // other lines' changes taken up, is not written again: each of this
    // call's changes reached the disk when it was written.
    OwnRecordStep(
        [] {
            if (Differs(CurrentPlayer, SavedPlayer))
                WriteOwnRecord();
            PlayerAtLastSave = CurrentPlayer;
        },
        WhenTakenOver::Done);
}

void SavePlayerWith(StepJournal& step)
{
    if (PlayerSlot < 0) {
        step.Commit();
        return;
    }
    if (!LocksInForce()) {
        WriteOwnRecord(&step);
        step.Commit();
        PlayerAtLastSave = CurrentPlayer;
        return;
    }
    OwnRecordStep([&] {
        WriteOwnRecord(&step);
        step.Commit();
        PlayerAtLastSave = CurrentPlayer;
    });
}

bool CallStillOurs()
{
    if (PlayerSlot < 0 || !LocksInForce())
        return true;
    const LockedStep step(GameLock::Players);
    return StillOurs();
}

bool CallStillOursAtAGlance()
{
    if (PlayerSlot < 0 || !LocksInForce() || !CallFileGlanced)
        return CallStillOurs();
    // Read without the lock: a number torn by another line's write at the
    // same moment only sends the call to the full look, which is under it.
    Word32 number{};
    size_t got = 0;
    if (!GlanceAt(GlancedCallFile, PlayerSlot * CallRecordSize, &number, sizeof number, &got))
        return CallStillOurs();
    return got < sizeof number || uint32_t(number) == OwnCallNumber;
}

void RebaseOnFiles()
{
    if (PlayerSlot >= 0 && LocksInForce()) {
        const LockedStep step(GameLock::Players);
        // The next save replaces what the program wrote; the identity
        // change's No still goes back to the call's last save, keeping what
        // the program wrote as it keeps other lines' changes.
        PlayerRecord onFile;
        if (ReadRecordIfWhole(PlayerSlot, &onFile)) {
            PlayerAtLastSave = WithOwnChanges(onFile, SavedPlayer, PlayerAtLastSave);
            SavedPlayer = onFile;
        }
    }
    RebaseShipsOnFile();
}

void CatchUp()
{
    if (PlayerSlot >= 0 && LocksInForce() && !NothingNewAtAGlance())
        OwnRecordStep([] {});
}

void ChangeOwnRecord(const std::function<void(PlayerRecord& own)>& change)
{
    ChangeOwnRecord([&](PlayerRecord& own, StepJournal&) { change(own); });
}

void ChangeOwnRecord(const std::function<void(PlayerRecord& own, StepJournal& step)>& change)
{
    if (PlayerSlot < 0 || !LocksInForce()) {
        StepJournal step;
        change(CurrentPlayer, step);
        step.Commit();
        return;
    }
    OwnRecordStep([&] {
        StepJournal step;
        const PlayerRecord before = CurrentPlayer;
        change(CurrentPlayer, step);
        if (Differs(CurrentPlayer, before)) {
            // Only this change goes to the file; the call's other changes
            // wait for its next save as they always did.
            const PlayerRecord written = WithOwnChanges(SavedPlayer, before, CurrentPlayer);
            WritePlayer(PlayerSlot, written, &step);
            SavedPlayer = written;
        }
        step.Commit();
    });
}

std::vector<BattleNotice> CatchUpWithOtherLines()
{
    std::vector<BattleNotice> notices;
    if (PlayerSlot < 0 || !LocksInForce())
        return notices;
    std::optional<CallRecord> record;
    OwnRecordStep(
        [&] {
            if (record && record->NoticeCount > 0) {
                notices.assign(record->Notices, record->Notices + record->NoticeCount);
                record->NoticeCount = 0;
                WriteCallRecord(PlayerSlot, *record);
            }
        },
        WhenTakenOver::Skipped, &record);
    RefreshShips();
    return notices;
}

bool FightPlayerAt(int32_t slot, PlayerRecord* them, const std::function<std::string()>& logLine,
                   const std::function<bool(PlayerRecord& us, PlayerRecord& them)>& fight)
{
    if (!LocksInForce()) {
        if (!fight(CurrentPlayer, *them))
            return false;
        WritePlayer(slot, *them);
        SavePlayer();
        LogEvent(logLine());
        return true;
    }
    bool fought = false;
    OwnRecordStep([&] {
        ReadPlayer(slot, them);
        const PlayerRecord before = *them;
        fought = fight(CurrentPlayer, *them);
        if (fought) {
            // The victim, the attacker (the two records in one writing of
            // the user file), the victim's notice and the log line: one step.
            StepJournal step;
            WritePlayer(slot, *them, &step);
            WriteOwnRecord(&step);
            LeaveBattleNotice(slot, before, *them, &step);
            LogEvent(logLine(), &step);
            step.Commit();
            PlayerAtLastSave = CurrentPlayer;
        }
    });
    return fought;
}
