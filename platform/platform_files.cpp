// Files: names matched without regard to case, whole files read and
// replaced, records read and written in place; failures as DOS error
// numbers. Every system call goes through the table of
// platform/platform_system_calls.h.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/platform_system_calls.h"

namespace Platform {

constexpr SystemCallTable OperatingSystemCalls = {
    .Open = [](const char* path, int flags, mode_t mode) { return open(path, flags, mode); },
    .Close = close,
    .PRead = pread,
    .PWrite = pwrite,
    .FStat = fstat,
    .Stat = ::stat,
    .LStat = lstat,
    .ReadLink = readlink,
    .FAccessAt = faccessat,
    .FChmod = fchmod,
    .FTruncate = ftruncate,
    .FDataSync = fdatasync,
    .FSync = fsync,
    .MkOSTemp = mkostemp,
    .Rename = rename,
    .Unlink = unlink,
    .OpenDir = opendir,
    .ReadDir = readdir,
    .CloseDir = closedir,
    .GetCwd = getcwd,
    .ChDir = chdir,
    .LockRange = [](int descriptor, int command, struct flock* range) { return fcntl(descriptor, command, range); },
};

SystemCallTable SystemCalls = OperatingSystemCalls;

namespace {

enum class Access { Open, Read, Write };

std::string DirectoryOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

// Another name in the same directory as path.
std::string BesidePath(std::string_view path, std::string_view name)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1)) +
           std::string(name);
}

// The classic DOS error number for an errno.
int DosError(int error, Access access, std::string_view path)
{
    switch (error) {
    case ENOENT: {
        struct stat info {};
        const std::string directory = DirectoryOf(path);
        if (SystemCalls.Stat(directory.c_str(), &info) != 0) {
            // A directory that is not there is a path not found; one that
            // cannot be looked at fails as the look did.
            const int lookError = errno;
            return lookError == ENOENT || lookError == ENOTDIR ? 3 : DosError(lookError, Access::Read, directory);
        }
        return S_ISDIR(info.st_mode) ? 2 : 3;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
        return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    default:
        return access == Access::Write ? 101 : 100;
    }
}

// The temporary files of replacements not yet renamed into place, removed
// when the process ends before they are.
std::vector<std::string> UnfinishedTemporaries;

void RemoveTemporary(OpenFile* file)
{
    if (SystemCalls.Unlink(file->Temporary.c_str()) == 0 || errno == ENOENT)
        std::erase(UnfinishedTemporaries, file->Temporary);
    file->Temporary.clear();
}

// Makes a rename or a new name in the directory reach the disk. A file
// system that cannot sync a directory says so with EINVAL.
int SyncDirectory(const std::string& directory)
{
    const int descriptor = SystemCalls.Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor < 0)
        return DosError(errno, Access::Write, directory);
    int error = 0;
    if (SystemCalls.FSync(descriptor) != 0 && errno != EINVAL)
        error = DosError(errno, Access::Write, directory);
    SystemCalls.Close(descriptor); // only read: nothing to lose
    return error;
}

// The mode a new file gets: the usual one less the umask.
mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Follows symbolic links from path to the file they lead to, which need
// not exist yet (*exists then false); *info describes it when it does.
int FollowLinks(const std::string& path, std::string* target, struct stat* info, bool* exists)
{
    *target = path;
    for (int depth = 0; depth < 40; ++depth) {
        if (SystemCalls.LStat(target->c_str(), info) != 0) {
            if (errno != ENOENT)
                return DosError(errno, Access::Open, *target);
            *exists = false;
            return 0;
        }
        if (!S_ISLNK(info->st_mode)) {
            *exists = true;
            return 0;
        }
        char link[4096];
        const ssize_t length = SystemCalls.ReadLink(target->c_str(), link, sizeof link);
        if (length < 0)
            return DosError(errno, Access::Open, *target);
        if (length == static_cast<ssize_t>(sizeof link))
            return 3;
        const std::string leadsTo(link, static_cast<size_t>(length));
        *target = leadsTo[0] == '/' ? leadsTo : BesidePath(*target, leadsTo);
    }
    return 3; // a loop of links
}

// Opens the file with the flags (a new file gets the usual permissions).
int OpenWithFlags(std::string_view path, int flags, OpenFile* file)
{
    std::string target;
    if (int error = ResolveFileName(path, &target))
        return error;
    *file = OpenFile{};
    file->Descriptor = SystemCalls.Open(target.c_str(), flags | O_CLOEXEC, 0666);
    if (file->Descriptor < 0)
        return DosError(errno, Access::Open, target);
    file->Writable = (flags & O_ACCMODE) != O_RDONLY;
    file->Target = target;
    return 0;
}

} // namespace

void RemoveUnfinishedReplacements()
{
    for (const std::string& temporary : UnfinishedTemporaries)
        SystemCalls.Unlink(temporary.c_str());
    UnfinishedTemporaries.clear();
}

namespace {

// The spelling that a name given in another letter case was last found
// under, so that the next look needs one lstat in place of a listing of
// the directory (the ship table is loaded under another spelling than it
// is saved under at every menu). Only taken while that file is still there.
std::map<std::string, std::string> FoundSpellings;

// What the resolution of a name saw of the entry it resolved to.
enum class Entry { Missing, Seen, NotSeen };

// ResolveFileName, and what it saw: no entry of any spelling in the
// directory's listing (Missing), the entry's lstat in *info (Seen), or
// neither (NotSeen: a spelling found in the listing, or no directory).
int ResolveAndLook(std::string_view path, std::string* resolved, struct stat* info, Entry* entry)
{
    const std::string wanted(path);
    *resolved = wanted;
    *entry = Entry::Seen;
    if (SystemCalls.LStat(wanted.c_str(), info) == 0)
        return 0;
    if (errno != ENOENT)
        return DosError(errno, Access::Open, wanted);
    if (const auto found = FoundSpellings.find(wanted); found != FoundSpellings.end()) {
        if (SystemCalls.LStat(found->second.c_str(), info) == 0) {
            *resolved = found->second;
            return 0;
        }
        if (errno != ENOENT)
            return DosError(errno, Access::Open, found->second);
        FoundSpellings.erase(found);
    }
    const size_t slash = wanted.rfind('/');
    const std::string directory = DirectoryOf(wanted);
    const std::string name = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
    DIR* listing = SystemCalls.OpenDir(directory.c_str());
    if (!listing) {
        // No such directory: the name stays, and opening it says so.
        if (errno == ENOENT || errno == ENOTDIR) {
            *entry = Entry::NotSeen;
            return 0;
        }
        return DosError(errno, Access::Read, directory);
    }
    std::string best;
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = SystemCalls.ReadDir(listing);
        if (!entry) {
            if (errno != 0)
                error = DosError(errno, Access::Read, directory);
            break;
        }
        if (strcasecmp(entry->d_name, name.c_str()) == 0 && (best.empty() || best > entry->d_name))
            best = entry->d_name;
    }
    SystemCalls.CloseDir(listing); // only read: nothing to lose
    *entry = Entry::Missing;
    if (error == 0 && !best.empty()) {
        *resolved = BesidePath(wanted, best);
        FoundSpellings[wanted] = *resolved;
        *entry = Entry::NotSeen;
    }
    return error;
}

} // namespace

int ResolveFileName(std::string_view path, std::string* resolved)
{
    struct stat info {};
    Entry entry = Entry::Missing;
    return ResolveAndLook(path, resolved, &info, &entry);
}

namespace {

// What the file the name resolves to is (*info), links followed; *exists
// is false only when there is no such file.
int LookAt(std::string_view path, struct stat* info, bool* exists)
{
    *exists = false;
    std::string target;
    Entry entry = Entry::Missing;
    if (int error = ResolveAndLook(path, &target, info, &entry))
        return error;
    // What the resolution saw stands, unless it is a link to follow.
    if (entry == Entry::Missing)
        return 0;
    if (entry == Entry::Seen && !S_ISLNK(info->st_mode)) {
        *exists = true;
        return 0;
    }
    if (SystemCalls.Stat(target.c_str(), info) == 0) {
        *exists = true;
        return 0;
    }
    return errno == ENOENT ? 0 : DosError(errno, Access::Open, target);
}

} // namespace

int FileExists(std::string_view path, bool* exists)
{
    struct stat info {};
    return LookAt(path, &info, exists);
}

int IsDirectory(std::string_view path, bool* directory)
{
    struct stat info {};
    bool exists = false;
    const int error = LookAt(path, &info, &exists);
    *directory = exists && S_ISDIR(info.st_mode);
    return error;
}

int ReadWholeFile(std::string_view path, std::string* contents)
{
    OpenFile file;
    if (int error = OpenForReading(path, &file))
        return error;
    contents->clear();
    char buffer[65536];
    for (;;) {
        size_t got = 0;
        if (int error = ReadAt(file, static_cast<int64_t>(contents->size()), buffer, sizeof buffer, &got)) {
            CloseFile(&file);
            return error;
        }
        contents->append(buffer, got);
        if (got < sizeof buffer)
            break;
    }
    return CloseFile(&file);
}

int StartReplacement(std::string_view path, OpenFile* file)
{
    *file = OpenFile{};
    std::string named;
    if (int error = ResolveFileName(path, &named))
        return error;
    std::string target;
    struct stat info {};
    bool exists = false;
    if (int error = FollowLinks(named, &target, &info, &exists))
        return error;
    mode_t mode = NewFileMode();
    if (exists) {
        if (S_ISDIR(info.st_mode))
            return 5;
        // The rename would need only the directory's permission: ask about
        // the file itself, so that a read-only file stays as it is.
        if (SystemCalls.FAccessAt(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return DosError(errno, Access::Open, target);
        mode = info.st_mode & 07777;
    }
    std::string temporary = BesidePath(target, ".sabr-XXXXXX");
    const int descriptor = SystemCalls.MkOSTemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return DosError(errno, Access::Write, target);
    UnfinishedTemporaries.push_back(temporary);
    *file = OpenFile{descriptor, true, temporary, target};
    if (SystemCalls.FChmod(descriptor, mode) != 0) {
        const int error = DosError(errno, Access::Write, target);
        CloseFile(file);
        return error;
    }
    return 0;
}

int FinishReplacement(OpenFile* file)
{
    int error = 0;
    if (SystemCalls.FDataSync(file->Descriptor) != 0)
        error = DosError(errno, Access::Write, file->Target);
    if (SystemCalls.Close(file->Descriptor) != 0 && error == 0)
        error = DosError(errno, Access::Write, file->Target);
    file->Descriptor = -1;
    if (error == 0 && SystemCalls.Rename(file->Temporary.c_str(), file->Target.c_str()) != 0)
        error = DosError(errno, Access::Write, file->Target);
    if (error != 0) {
        RemoveTemporary(file);
        return error;
    }
    std::erase(UnfinishedTemporaries, file->Temporary);
    file->Temporary.clear();
    return SyncDirectory(DirectoryOf(file->Target));
}

int ReplaceWholeFile(std::string_view path, std::string_view contents)
{
    OpenFile file;
    if (int error = StartReplacement(path, &file))
        return error;
    if (int error = WriteAt(file, 0, contents.data(), contents.size())) {
        CloseFile(&file);
        return error;
    }
    return FinishReplacement(&file);
}

int CreateEmptyFile(std::string_view path)
{
    OpenFile file;
    if (int error = OpenWithFlags(path, O_WRONLY | O_CREAT, &file))
        return error;
    if (int error = CloseFile(&file))
        return error;
    return SyncDirectory(DirectoryOf(file.Target));
}

int OpenForReading(std::string_view path, OpenFile* file)
{
    if (int error = OpenWithFlags(path, O_RDONLY, file))
        return error;
    struct stat info {};
    if (SystemCalls.FStat(file->Descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        CloseFile(file);
        return 5;
    }
    return 0;
}

int CreateForWriting(std::string_view path, OpenFile* file)
{
    return OpenWithFlags(path, O_WRONLY | O_CREAT | O_TRUNC, file);
}

int SyncFile(const OpenFile& file)
{
    if (SystemCalls.FDataSync(file.Descriptor) != 0)
        return DosError(errno, Access::Write, file.Target);
    return 0;
}

int OpenForUpdate(std::string_view path, OpenFile* file) { return OpenWithFlags(path, O_RDWR, file); }

int ReadAt(const OpenFile& file, int64_t offset, void* buffer, size_t size, size_t* got)
{
    *got = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (*got < size) {
        const ssize_t count = SystemCalls.PRead(file.Descriptor, bytes + *got, size - *got,
                                                offset + static_cast<int64_t>(*got));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return DosError(errno, Access::Read, file.Target);
        }
        if (count == 0)
            break;
        *got += static_cast<size_t>(count);
    }
    return 0;
}

int WriteAt(const OpenFile& file, int64_t offset, const void* buffer, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t count = SystemCalls.PWrite(file.Descriptor, bytes + done, size - done,
                                                 offset + static_cast<int64_t>(done));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return DosError(errno, Access::Write, file.Target);
        }
        done += static_cast<size_t>(count);
    }
    return 0;
}

int FileSize(const OpenFile& file, int64_t* size)
{
    struct stat info {};
    if (SystemCalls.FStat(file.Descriptor, &info) != 0)
        return DosError(errno, Access::Read, file.Target);
    *size = info.st_size;
    return 0;
}

int TruncateFile(const OpenFile& file, int64_t size)
{
    if (SystemCalls.FTruncate(file.Descriptor, size) != 0)
        return DosError(errno, Access::Write, file.Target);
    return 0;
}

int CloseFile(OpenFile* file)
{
    int error = 0;
    if (file->Descriptor >= 0) {
        // What was written reaches the disk before the file is let go; a
        // file only read has nothing to lose when its close fails.
        const bool keep = file->Writable && file->Temporary.empty();
        if (keep && SystemCalls.FDataSync(file->Descriptor) != 0)
            error = DosError(errno, Access::Write, file->Target);
        if (SystemCalls.Close(file->Descriptor) != 0 && keep && error == 0)
            error = DosError(errno, Access::Write, file->Target);
        file->Descriptor = -1;
    }
    if (!file->Temporary.empty())
        RemoveTemporary(file);
    return error;
}

int RenameFile(std::string_view from, std::string_view to)
{
    std::string source;
    std::string target;
    if (int error = ResolveFileName(from, &source))
        return error;
    if (int error = ResolveFileName(to, &target))
        return error;
    struct stat info {};
    // A DOS rename never replaces an existing file.
    if (SystemCalls.LStat(target.c_str(), &info) == 0)
        return 5;
    if (errno != ENOENT)
        return DosError(errno, Access::Open, target);
    if (SystemCalls.Rename(source.c_str(), target.c_str()) != 0)
        return DosError(errno, Access::Write, source);
    return SyncDirectory(DirectoryOf(target));
}

int DeleteFile(std::string_view path)
{
    std::string target;
    if (int error = ResolveFileName(path, &target))
        return error;
    if (SystemCalls.Unlink(target.c_str()) != 0)
        return DosError(errno, Access::Write, target);
    return 0;
}

int GetCurrentDirectory(std::string* directory)
{
    char buffer[4096];
    if (!SystemCalls.GetCwd(buffer, sizeof buffer))
        return DosError(errno, Access::Read, ".");
    *directory = buffer;
    return 0;
}

int ChangeDirectory(std::string_view directory)
{
    const std::string target(directory);
    if (SystemCalls.ChDir(target.c_str()) != 0)
        return DosError(errno, Access::Open, target);
    return 0;
}

int FullPath(std::string_view name, std::string* path)
{
    std::string directory;
    if (int error = GetCurrentDirectory(&directory))
        return error;
    if (directory != "/")
        directory.push_back('/');
    *path = directory + std::string(name);
    return 0;
}

} // namespace Platform
