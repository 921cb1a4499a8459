// Locks: POSIX record locks (fcntl) on single bytes of one lock file. They
// are classic process-owned locks, the kind an NFS client hands to the
// server's lock manager; since closing any descriptor of the file drops all
// of them, the file is opened once, at the first lock, and closed only when
// the last one is released. The system calls go through the table of
// platform/platform_system_calls.h, as the file operations' do.
#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_system_calls.h"

#ifndef SABREWAKE_UNLOCKED
#define SABREWAKE_UNLOCKED 0
#endif

namespace Platform {
namespace {

constexpr bool Unlocked = SABREWAKE_UNLOCKED != 0;

struct HeldByte {
    LockMode Mode;
    int Count; // times taken and not yet released
};

// The lock file, open while any of its bytes is locked.
OpenFile LockFile;
std::map<int64_t, HeldByte> Held;

int OpenLockFile(std::string_view path)
{
    int error = OpenForUpdate(path, &LockFile);
    if (error == 2) {
        if ((error = CreateEmptyFile(path)) != 0)
            return error;
        error = OpenForUpdate(path, &LockFile);
    }
    return error;
}

// The DOS error number of a failed fcntl on the lock file.
int LockError(int error)
{
    switch (error) {
    case ENOLCK: return 36; // no lock manager: an NFS share mounted without locking
    case EACCES:
    case EPERM: return 5;
    default: return 101;
    }
}

// One fcntl on one byte; a signal while waiting waits on.
int SetByteLock(int64_t byte, short type, bool wait)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    for (;;) {
        if (SystemCalls.LockRange(LockFile.Descriptor, wait ? F_SETLKW : F_SETLK, &range) == 0)
            return 0;
        if (errno == EINTR && wait)
            continue;
        // A lock held elsewhere (a try only), or a wait that would close a
        // circle of waiting programs.
        const bool tried = !wait && type != F_UNLCK;
        if ((tried && (errno == EACCES || errno == EAGAIN)) || errno == EDEADLK)
            return LockViolation;
        const int error = errno;
        const int number = LockError(error);
        NoteFileFailure(FileFailure{number, type == F_UNLCK ? "unlock a byte of" : "lock a byte of", LockFile.Target,
                                    std::strerror(error)});
        return number;
    }
}

void CloseWhenNoneHeld()
{
    if (Held.empty())
        CloseFile(&LockFile);
}

} // namespace

int LockFileByte(std::string_view lockFile, int64_t byte, LockMode mode, bool wait)
{
    if (Unlocked)
        return 0;
    if (auto held = Held.find(byte); held != Held.end()) {
        ++held->second.Count;
        return 0;
    }
    if (LockFile.Descriptor < 0) {
        if (int error = OpenLockFile(lockFile))
            return error;
    }
    const int error = SetByteLock(byte, mode == LockMode::Shared ? F_RDLCK : F_WRLCK, wait);
    if (error != 0) {
        CloseWhenNoneHeld();
        return error;
    }
    Held[byte] = HeldByte{mode, 1};
    return 0;
}

int UnlockFileByte(int64_t byte)
{
    if (Unlocked)
        return 0;
    auto held = Held.find(byte);
    if (held == Held.end())
        return 0;
    if (--held->second.Count > 0)
        return 0;
    Held.erase(held);
    const int error = SetByteLock(byte, F_UNLCK, false);
    CloseWhenNoneHeld();
    return error;
}

int FindLockHolder(std::string_view lockFile, int64_t byte, int* holder)
{
    *holder = 0;
    if (Unlocked)
        return 0;
    if (LockFile.Descriptor < 0) {
        if (int error = OpenLockFile(lockFile))
            return error;
    }
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    const bool asked = SystemCalls.LockRange(LockFile.Descriptor, F_GETLK, &range) == 0;
    const int error = errno;
    CloseWhenNoneHeld();
    if (!asked) {
        const int number = LockError(error);
        NoteFileFailure(FileFailure{number, "look at the locks of", LockFile.Target, std::strerror(error)});
        return number;
    }
    if (range.l_type != F_UNLCK)
        *holder = range.l_pid > 0 ? range.l_pid : -1;
    return 0;
}

bool LocksInForce() { return !Unlocked; }

} // namespace Platform
