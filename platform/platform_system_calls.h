// The system calls behind the platform's file operations, in one table of
// named entries, as SQLite keeps its own: the file operations (and whatever
// else of the platform works on files, such as record locks) call the system
// only through SystemCalls, so that a test build of a program can put its
// own function in an entry (to fail the Nth operation with a chosen error,
// or to write half and then fail) while every shipped program keeps the
// operating system's calls. A call with a signature of its own (open and
// fcntl take a variable list) gets a fixed one here and a small adapter in
// OperatingSystemCalls. Only platform/platform_*.cpp and such a test build
// include this.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace Platform {

struct SystemCallTable {
    int (*Open)(const char* path, int flags, mode_t mode);
    int (*Close)(int descriptor);
    ssize_t (*PRead)(int descriptor, void* buffer, size_t size, off_t offset);
    ssize_t (*PWrite)(int descriptor, const void* buffer, size_t size, off_t offset);
    int (*FStat)(int descriptor, struct stat* info);
    int (*Stat)(const char* path, struct stat* info);
    int (*LStat)(const char* path, struct stat* info);
    ssize_t (*ReadLink)(const char* path, char* buffer, size_t size);
    int (*FAccessAt)(int directory, const char* path, int mode, int flags);
    int (*FChmod)(int descriptor, mode_t mode);
    int (*FChown)(int descriptor, uid_t owner, gid_t group);
    int (*FTruncate)(int descriptor, off_t size);
    int (*FDataSync)(int descriptor);
    int (*FSync)(int descriptor);
    // sync_file_range: writeback of a range started, not waited for.
    int (*SyncFileRange)(int descriptor, off_t offset, off_t size, unsigned int flags);
    int (*MkOSTemp)(char* pattern, int flags);
    int (*Rename)(const char* from, const char* to);
    int (*Unlink)(const char* path);
    DIR* (*OpenDir)(const char* path);
    dirent* (*ReadDir)(DIR* directory);
    int (*CloseDir)(DIR* directory);
    char* (*GetCwd)(char* buffer, size_t size);
    int (*ChDir)(const char* path);
    int (*MkDir)(const char* path, mode_t mode);
    // fcntl's record locks: F_SETLK, F_SETLKW and F_GETLK.
    int (*LockRange)(int descriptor, int command, struct flock* range);
};

// The calls the platform makes: the operating system's own, unless a test
// build has replaced entries before the program's first file operation.
extern SystemCallTable SystemCalls;
// The operating system's own calls, for a replacement to hand on to.
extern const SystemCallTable OperatingSystemCalls;

} // namespace Platform
