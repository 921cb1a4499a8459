#include "platform/file_locks.h"

#include "platform/checked_files.h"
#include "platform/platform.h"
#include "platform/step_journal.h"

namespace {

int64_t ByteOf(GameLock lock) { return static_cast<int64_t>(lock); }

// How many times this program holds each lock.
int Holds[8] = {};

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
    if (int error = Take(lock, Platform::LockMode::Exclusive, true))
        FailFileOperation(error, where);
    Taken(lock);
}

void TakeSharedLock(GameLock lock, std::source_location where)
{
    if (int error = Take(lock, Platform::LockMode::Shared, true))
        FailFileOperation(error, where);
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
    if (Holds[ByteOf(lock)] > 0)
        --Holds[ByteOf(lock)];
    if (int error = Platform::UnlockFileByte(ByteOf(lock)))
        FailFileOperation(error, where);
}

bool LocksInForce() { return Platform::LocksInForce(); }
