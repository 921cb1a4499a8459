#include "platform/file_locks.h"

#include "platform/checked_files.h"
#include "platform/platform.h"

namespace {

int64_t ByteOf(GameLock lock) { return static_cast<int64_t>(lock); }

int Take(GameLock lock, Platform::LockMode mode, bool wait)
{
    return Platform::LockFileByte(LockFileName, ByteOf(lock), mode, wait);
}

} // namespace

void TakeLock(GameLock lock, std::source_location where)
{
    if (int error = Take(lock, Platform::LockMode::Exclusive, true))
        FailFileOperation(error, where);
}

void TakeSharedLock(GameLock lock, std::source_location where)
{
    if (int error = Take(lock, Platform::LockMode::Shared, true))
        FailFileOperation(error, where);
}

bool TryTakeLock(GameLock lock, std::source_location where)
{
    const int error = Take(lock, Platform::LockMode::Exclusive, false);
    if (error == Platform::LockViolation)
        return false;
    if (error != 0)
        FailFileOperation(error, where);
    return true;
}

void ReleaseLock(GameLock lock, std::source_location where)
{
    if (int error = Platform::UnlockFileByte(ByteOf(lock)))
        FailFileOperation(error, where);
}

bool LocksInForce() { return Platform::LocksInForce(); }
