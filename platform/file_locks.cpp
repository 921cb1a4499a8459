#include "platform/file_locks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/checked_files.h"
#include "platform/platform.h"
#include "platform/step_journal.h"

namespace {

int64_t ByteOf(GameLock lock) { return static_cast<int64_t>(lock); }

// How many times this program holds each lock, and whether its first
// taking, which gives the mode, was shared.
int Holds[8] = {};
bool HeldShared[8] = {};

// Files written in the step under way, closed when it ends.
struct PendingClose {
    RecordFile File;
    std::source_location Where;
};
std::vector<PendingClose> ClosesAfterStep;

// Directories whose renames in the step under way are synced when it ends.
struct PendingSync {
    std::string Directory;
    std::source_location Where;
};
std::vector<PendingSync> SyncsAfterStep;

// Whether a step holds a lock; the calls' lock, held shared for the whole
// run, is no step's.
bool InStep()
{
    for (int byte = 0; byte < 8; ++byte)
        if (Holds[byte] > 0 && byte != ByteOf(GameLock::Calls))
            return true;
    return false;
}

// Whether a step holds the lock of a game file (common/game_files.h); the
// journal's, the calls' and the league's guard none.
bool InGameFilesStep()
{
    for (const GameLock lock : {GameLock::Day, GameLock::Players, GameLock::Ships, GameLock::Pot, GameLock::Log})
        if (Holds[ByteOf(lock)] > 0)
            return true;
    return false;
}

void CloseWhatTheStepWrote()
{
    std::vector<PendingClose> pending;
    pending.swap(ClosesAfterStep);
    for (PendingClose& close : pending)
        CloseRecords(close.File, close.Where);
    std::vector<PendingSync> syncs;
    syncs.swap(SyncsAfterStep);
    for (const PendingSync& sync : syncs)
        if (int error = Platform::SyncDirectoryOf(sync.Directory))
            FailFileOperation(error, sync.Where);
}

// A lock just taken: at its first taking, a step that a copy which held it
// before did not live to finish is finished before anything it guards is
// read (the step held the locks of every file it changes).
void Taken(GameLock lock)
{
    if (Holds[ByteOf(lock)]++ == 0 && lock != GameLock::Journal)
        FinishInterruptedStep();
}

int Take(GameLock lock, Platform::LockMode mode, bool wait)
{
    return Platform::LockFileByte(LockFileName, ByteOf(lock), mode, wait);
}

} // namespace

void TakeLock(GameLock lock, std::source_location where)
{
    // Taken again inside a shared hold, it would be only counted, and so
    // still shared: other programs could read and write beside this one.
    if (Holds[ByteOf(lock)] > 0 && HeldShared[ByteOf(lock)])
        FailFileOperation(Platform::LockViolation, "take alone the lock it holds shared of", LockFileName,
                          "a step that reads may not write", where);
    if (int error = Take(lock, Platform::LockMode::Exclusive, true))
        FailFileOperation(error, where);
    Taken(lock);
}

void TakeSharedLock(GameLock lock, std::source_location where)
{
    if (int error = Take(lock, Platform::LockMode::Shared, true))
        FailFileOperation(error, where);
    if (Holds[ByteOf(lock)] == 0)
        HeldShared[ByteOf(lock)] = true;
    Taken(lock);
}

bool TryTakeLock(GameLock lock, std::source_location where)
{
    const int error = Take(lock, Platform::LockMode::Exclusive, false);
    if (error == Platform::LockViolation)
        return false;
    if (error != 0)
        FailFileOperation(error, where);
    Taken(lock);
    return true;
}

void ReleaseLock(GameLock lock, std::source_location where)
{
    if (Holds[ByteOf(lock)] > 0 && --Holds[ByteOf(lock)] == 0)
        HeldShared[ByteOf(lock)] = false;
    if (int error = Platform::UnlockFileByte(ByteOf(lock)))
        FailFileOperation(error, where);
    if ((!ClosesAfterStep.empty() || !SyncsAfterStep.empty()) && !InStep())
        CloseWhatTheStepWrote();
}

void SyncDirectoryAfterStep(const std::string& directory, std::source_location where)
{
    if (!InGameFilesStep()) {
        if (int error = Platform::SyncDirectoryOf(directory))
            FailFileOperation(error, where);
        return;
    }
    for (const PendingSync& sync : SyncsAfterStep)
        if (sync.Directory == directory)
            return;
    SyncsAfterStep.push_back({directory, where});
}

void CloseRecordsAfterStep(RecordFile& file, std::source_location where)
{
    if (!InStep()) {
        CloseRecords(file, where);
        return;
    }
    ClosesAfterStep.push_back({file, where});
    file = RecordFile{};
}

void TakeSlotLock(int32_t slot, std::source_location where)
{
    if (int error = Platform::LockFileByte(LockFileName, SlotLockBase + slot, Platform::LockMode::Shared, true))
        FailFileOperation(error, where);
}

void WaitForOtherCallsOfSlot(int32_t slot, std::source_location where)
{
    // Looked at every 50 ms, a hundred times at most.
    constexpr int Looks = 100;
    constexpr int PauseMs = 50;
    std::vector<int> asked;
    for (int look = 0; look < Looks; ++look) {
        int holder = 0;
        if (int error = Platform::FindLockHolder(LockFileName, SlotLockBase + slot, &holder))
            FailFileOperation(error, where);
        if (holder == 0)
            return;
        // Each asked once. One that cannot be asked (a lock held on another
        // host, a copy under another account) is not waited for: it looks
        // at its next key or minute.
        if (std::find(asked.begin(), asked.end(), holder) == asked.end()) {
            if (!Platform::AskToCheckCall(holder))
                return;
            asked.push_back(holder);
        }
        if (Platform::HangupRequested())
            return;
        Platform::PauseMilliseconds(PauseMs);
    }
}

bool LocksInForce() { return Platform::LocksInForce(); }
