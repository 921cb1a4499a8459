#include "data/player_record.h"

#include <algorithm>

#include "platform/file_locks.h"

PlayerRecord CurrentPlayer;
PlayerRecord OtherPlayer;
PlayerRecord ScratchPlayer;
int32_t PlayerSlot = -1;

namespace {

int32_t WholeRecords(int64_t size) { return static_cast<int32_t>(size / PlayerRecordSize); }

// A rewriting scan's block goes into the new file.
void WriteBackBlock(PlayerScan* scan)
{
    if (!scan->BlockChanged)
        return;
    WriteBytesAt(scan->Copy, scan->BlockStart * PlayerRecordSize, scan->Block,
                 static_cast<size_t>(scan->BlockCount) * sizeof(PlayerRecord));
    scan->BlockChanged = false;
}

} // namespace

int32_t CountPlayers()
{
    const LockedStep step(GameLock::Players);
    RecordFile file = OpenRecordsForReading(UserFileName);
    const int32_t count = WholeRecords(RecordFileSize(file));
    CloseRecords(file);
    return count;
}

void ReadPlayer(int32_t slot, PlayerRecord* record)
{
    const LockedStep step(GameLock::Players);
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

void StartPlayerScan(PlayerScan* scan, bool rewriting)
{
    TakeLock(GameLock::Players);
    scan->File = OpenRecordsForReading(UserFileName);
    scan->Count = WholeRecords(RecordFileSize(scan->File));
    if (rewriting)
        scan->Copy = StartReplacingRecords(UserFileName);
    scan->Next = 0;
    scan->BlockStart = 0;
    scan->BlockCount = 0;
    scan->Rewriting = rewriting;
    scan->BlockChanged = false;
}

bool NextPlayerBlock(PlayerScan* scan)
{
    scan->Next = scan->BlockStart + scan->BlockCount;
    if (scan->Next >= scan->Count)
        return false;
    WriteBackBlock(scan);
    const int32_t capacity = scan->Rewriting ? PlayerRewriteBlock : PlayerScanBlock;
    scan->BlockStart = scan->Next;
    scan->BlockCount = std::min(capacity, scan->Count - scan->Next);
    ReadBytesAt(scan->File, scan->BlockStart * PlayerRecordSize, scan->Block,
                static_cast<size_t>(scan->BlockCount) * sizeof(PlayerRecord));
    scan->BlockChanged = scan->Rewriting;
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

void EndPlayerScan(PlayerScan* scan, StepJournal* step)
{
    WriteBackBlock(scan);
    if (scan->Rewriting) {
        // Bytes past the last whole record (a torn one) go along as they were.
        uint8_t torn[sizeof(PlayerRecord)];
        const int64_t end = scan->Count * PlayerRecordSize;
        if (const size_t size = ReadSomeBytesAt(scan->File, end, torn, sizeof torn))
            WriteBytesAt(scan->Copy, end, torn, size);
    }
    CloseRecords(scan->File);
    if (scan->Rewriting && step)
        step->Replacement(scan->Copy);
    else if (scan->Rewriting)
        FinishReplacingRecords(scan->Copy);
    ReleaseLock(GameLock::Players);
}
