// The game's locks as the game data and sabrout take them: a byte each of
// the lock file (common/game_files.h), held for one read-modify-write and
// never across a wait for a key or a pause. A failure to take a lock ends
// the run through the handler of failed file operations (platform/checked_files.h).
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

#include "common/game_files.h"
#include "platform/checked_files.h"

// Takes the lock, waiting while another program holds it. Taken again
// inside a step that holds it, it is the same lock, only counted.
void TakeLock(GameLock lock, std::source_location where = std::source_location::current());
// Takes the lock shared: other programs may hold it shared at the same time,
// none alone. Inside a step that holds it alone it stays alone; a shared
// hold is for reading only, and taking the lock alone inside it ends the run.
void TakeSharedLock(GameLock lock, std::source_location where = std::source_location::current());
// Takes the lock at once or not at all: false while another program holds it.
bool TryTakeLock(GameLock lock, std::source_location where = std::source_location::current());
void ReleaseLock(GameLock lock, std::source_location where = std::source_location::current());

// The lock of the player's slot, taken shared for the rest of the run: held
// by every call of the slot (common/game_files.h, SlotLockBase).
void TakeSlotLock(int32_t slot, std::source_location where = std::source_location::current());
// Asks the copy of every other call that holds the slot's lock to look at
// once whether its call is still its own, and waits while any of them still
// holds the lock, for about five seconds at most (no longer once a hang-up
// signal has come, nor for one that cannot be asked).
void WaitForOtherCallsOfSlot(int32_t slot, std::source_location where = std::source_location::current());

// Closes a file of records written in a step, which syncs it, once the
// step's last lock is released (at once when none is held): other lines
// read the bytes through the page cache as soon as the lock is free, and
// only this copy waits for the disk. For a step whose one change is whole
// by itself; a journal's changes are synced before it is removed.
void CloseRecordsAfterStep(RecordFile& file, std::source_location where = std::source_location::current());

// Syncs the directory, where a file was renamed into place in a step that
// holds the lock of a game file, once the step's last lock is released (at
// once outside such a step): other lines find the new file as soon as the
// lock is free, and only this copy waits for the disk. The file itself is
// synced before its rename; a journal's renames are synced before the
// journal is removed.
void SyncDirectoryAfterStep(const std::string& directory, std::source_location where = std::source_location::current());

// False only in the soak test's twin built with SABREWAKE_UNLOCKED=1: it
// takes no locks, and the game then coordinates nothing with other lines.
bool LocksInForce();

// A lock held shared for one read: taken here, released at the end of the scope.
class SharedLockedStep {
public:
    explicit SharedLockedStep(GameLock lock, std::source_location where = std::source_location::current()) : Lock(lock)
    {
        TakeSharedLock(lock, where);
    }
    ~SharedLockedStep() { ReleaseLock(Lock); }
    SharedLockedStep(const SharedLockedStep&) = delete;
    SharedLockedStep& operator=(const SharedLockedStep&) = delete;

private:
    GameLock Lock;
};

// A lock held for one step: taken here, released at the end of the scope.
class LockedStep {
public:
    explicit LockedStep(GameLock lock, std::source_location where = std::source_location::current())
        : Lock(lock)
    {
        TakeLock(lock, where);
    }
    ~LockedStep() { ReleaseLock(Lock); }
    LockedStep(const LockedStep&) = delete;
    LockedStep& operator=(const LockedStep&) = delete;

private:
    GameLock Lock;
};
