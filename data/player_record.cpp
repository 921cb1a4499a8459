#include "data/player_record.h"

#include <algorithm>

#include "platform/file_locks.h"

PlayerRecord CurrentPlayer;
PlayerRecord OtherPlayer;
PlayerRecord ScratchPlayer;
int32_t PlayerSlot = -1;

namespace {

int32_t WholeRecords(int64_t size) { return static_cast<int32_t>(size / PlayerRecordSize); }

} // namespace

int32_t CountPlayers()
{
    const SharedLockedStep step(GameLock::Players);
    RecordFile file = OpenRecordsForReading(UserFileName);
    const int32_t count = WholeRecords(RecordFileSize(file));
    CloseRecords(file);
    return count;
}

void ReadPlayer(int32_t slot, PlayerRecord* record)
{
    const SharedLockedStep step(GameLock::Players);
    RecordFile file = OpenRecordsForReading(UserFileName);
    ReadBytesAt(file, slot * PlayerRecordSize, record, sizeof *record);
    CloseRecords(file);
}

void WritePlayer(int32_t slot, const PlayerRecord& record, StepJournal* journal)
{
    if (journal) {
        journal->BytesAt(UserFileName, slot * PlayerRecordSize, &record, sizeof record);
        return;
    }
    const LockedStep step(GameLock::Players);
    RecordFile file = OpenRecordsForUpdate(UserFileName);
    OverwriteBytesAt(file, slot * PlayerRecordSize, &record, sizeof record);
    CloseRecordsAfterStep(file);
}

int32_t AppendPlayer(const PlayerRecord& record, StepJournal* journal)
{
    const LockedStep step(GameLock::Players);
    if (journal) {
        const int32_t slot = CountPlayers();
        journal->BytesAt(UserFileName, slot * PlayerRecordSize, &record, sizeof record);
        return slot;
    }
    RecordFile file = OpenRecordsForUpdate(UserFileName);
    const int32_t slot = WholeRecords(RecordFileSize(file));
    AppendBytesAt(file, slot * PlayerRecordSize, &record, sizeof record);
    CloseRecords(file);
    return slot;
}

void StartPlayerScan(PlayerScan* scan)
{
    // Other lines may read beside a scan.
    TakeSharedLock(GameLock::Players);
    scan->File = OpenRecordsForReading(UserFileName);
    scan->Count = WholeRecords(RecordFileSize(scan->File));
    scan->Next = 0;
    scan->BlockStart = 0;
    scan->BlockCount = 0;
}

bool NextPlayerBlock(PlayerScan* scan)
{
    scan->Next = scan->BlockStart + scan->BlockCount;
    if (scan->Next >= scan->Count)
        return false;
    const int32_t capacity = PlayerScanBlock;
    scan->BlockStart = scan->Next;
    scan->BlockCount = std::min(capacity, scan->Count - scan->Next);
    ReadBytesAt(scan->File, scan->BlockStart * PlayerRecordSize, scan->Block,
                static_cast<size_t>(scan->BlockCount) * sizeof(PlayerRecord));
    return true;
}

PlayerRecord* NextPlayer(PlayerScan* scan, int32_t* slot)
{
    if (scan->Next >= scan->BlockStart + scan->BlockCount) {
        if (!NextPlayerBlock(scan))
            return nullptr;
    }
    if (slot)
        *slot = scan->Next;
    return &scan->Block[scan->Next++ - scan->BlockStart];
}

void EndPlayerScan(PlayerScan* scan)
{
    CloseRecords(scan->File);
    ReleaseLock(GameLock::Players);
}
