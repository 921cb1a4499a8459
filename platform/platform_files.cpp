// Files: names matched without regard to case, whole files read and
// replaced, records read and written in place; failures as DOS error
// numbers. Every system call goes through the table of
// platform/platform_system_calls.h.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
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
    .FChown = fchown,
    .FTruncate = ftruncate,
    .FDataSync = fdatasync,
    .FSync = fsync,
    .SyncFileRange = sync_file_range,
    .MkOSTemp = mkostemp,
    .Rename = rename,
    .Unlink = unlink,
    .OpenDir = opendir,
    .ReadDir = readdir,
    .CloseDir = closedir,
    .GetCwd = getcwd,
    .ChDir = chdir,
    .MkDir = mkdir,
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

// The error of the look at a directory that DosError made for a file not
// found there, when that look failed otherwise than not finding it; 0 when
// it did not.
int DirectoryLookError = 0;

// The classic DOS error number for an errno.
int DosError(int error, Access access, std::string_view path)
{
    switch (error) {
    case ENOENT: {
        struct stat info {};
        const std::string directory = DirectoryOf(path);
        DirectoryLookError = 0;
        if (SystemCalls.Stat(directory.c_str(), &info) != 0) {
            // A directory that is not there is a path not found; one that
            // cannot be looked at fails as the look did.
            const int lookError = errno;
            if (lookError == ENOENT || lookError == ENOTDIR)
                return 3;
            const int number = DosError(lookError, Access::Read, directory);
            DirectoryLookError = lookError;
            return number;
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

FileFailure LastFailure;

// Notes the failure and returns its number.
int NoteFailure(int error, std::string_view operation, std::string_view path, std::string_view words)
{
    LastFailure = FileFailure{error, std::string(operation), std::string(path), std::string(words)};
    return error;
}

// The DOS error number of the system call that has just failed (errno),
// noted with the operation in the sysop's words.
int Failed(std::string_view operation, Access access, std::string_view path)
{
    const int error = errno;
    const int number = DosError(error, access, path);
    if (error == ENOENT && DirectoryLookError != 0)
        return NoteFailure(number, "look at the directory of", path, std::strerror(DirectoryLookError));
    return NoteFailure(number, operation, path, std::strerror(error));
}

// The temporary files of this run's replacements not yet renamed into
// place, with the descriptor each is still open on (-1 once closed): removed
// when the process ends before they are renamed, or when the room they hold
// is wanted for the sysop's report.
struct Unfinished {
    std::string Path;
    int Descriptor = -1;
};
std::vector<Unfinished> UnfinishedTemporaries;

// The temporaries of a step's journal, synced and kept open (and so
// locked) from their close until their rename, by their names.
std::map<std::string, int> HeldUntilRenamed;

void ForgetTemporary(const std::string& path)
{
    std::erase_if(UnfinishedTemporaries, [&](const Unfinished& unfinished) { return unfinished.Path == path; });
}

// The temporary's descriptor has been closed.
void TemporaryClosed(const std::string& path)
{
    for (Unfinished& unfinished : UnfinishedTemporaries)
        if (unfinished.Path == path)
            unfinished.Descriptor = -1;
}

void RemoveTemporary(OpenFile* file)
{
    TemporaryClosed(file->Temporary);
    if (SystemCalls.Unlink(file->Temporary.c_str()) == 0 || errno == ENOENT)
        ForgetTemporary(file->Temporary);
    file->Temporary.clear();
}

// Makes a rename or a new name in the directory reach the disk. A file
// system that cannot sync a directory says so with EINVAL.
int SyncDirectory(const std::string& directory)
{
    const int descriptor = SystemCalls.Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor < 0)
        return Failed("open the directory", Access::Write, directory);
    int error = 0;
    if (SystemCalls.FSync(descriptor) != 0 && errno != EINVAL)
        error = Failed("sync the directory", Access::Write, directory);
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
                return Failed("look at", Access::Open, *target);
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
            return Failed("read the link", Access::Open, *target);
        if (length == static_cast<ssize_t>(sizeof link))
            return NoteFailure(3, "read the link", *target, "it is too long");
        const std::string leadsTo(link, static_cast<size_t>(length));
        *target = leadsTo[0] == '/' ? leadsTo : BesidePath(*target, leadsTo);
    }
    return NoteFailure(3, "follow the links of", path, "they lead round in a loop");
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
        return Failed("open", Access::Open, target);
    file->Writable = (flags & O_ACCMODE) != O_RDONLY;
    file->Target = target;
    return 0;
}

// The name a replacement's temporary file gets beside its file: mkostemp
// fills in the six X's.
constexpr std::string_view TemporaryPattern = ".sabr-XXXXXX";

bool IsTemporaryName(std::string_view name)
{
    const size_t stem = TemporaryPattern.find('X');
    if (name.size() != TemporaryPattern.size() || name.substr(0, stem) != TemporaryPattern.substr(0, stem))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Whether the file is one of this program's unfinished temporary files.
bool IsOwnTemporary(const struct stat& file)
{
    for (const Unfinished& own : UnfinishedTemporaries) {
        struct stat info {};
        if (SystemCalls.LStat(own.Path.c_str(), &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino)
            return true;
    }
    return false;
}

// Every name in the directory, in one read of it. False, with errno as the
// system left it, when the directory cannot be opened (*opened false) or
// read to its end.
bool ListDirectory(const std::string& directory, std::vector<std::string>* names, bool* opened)
{
    names->clear();
    DIR* listing = SystemCalls.OpenDir(directory.c_str());
    *opened = listing != nullptr;
    if (!listing)
        return false;
    bool whole = true;
    for (;;) {
        errno = 0;
        const dirent* entry = SystemCalls.ReadDir(listing);
        if (!entry) {
            whole = errno == 0;
            break;
        }
        names->emplace_back(entry->d_name);
    }
    const int error = errno;
    SystemCalls.CloseDir(listing); // only read: nothing to lose
    errno = error;
    return whole;
}

// A record lock on the whole of a file: a write lock, or a read lock.
struct flock WholeFileLock(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    return range;
}

// A new temporary file beside target, with the mode, open and locked (a
// write lock held on it until it is renamed or removed), so that
// RemoveAbandonedReplacements leaves it alone while this program runs.
int MakeLockedTemporary(const std::string& target, mode_t mode, OpenFile* file)
{
    // Between the file's creation and its lock another program may take it
    // for an abandoned one and remove it: then it is made anew.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string temporary = BesidePath(target, TemporaryPattern);
        const int descriptor = SystemCalls.MkOSTemp(temporary.data(), O_CLOEXEC);
        if (descriptor < 0)
            return Failed("make a new copy of", Access::Write, target);
        UnfinishedTemporaries.push_back(Unfinished{temporary, descriptor});
        *file = OpenFile{descriptor, true, temporary, target};
        struct flock lock = WholeFileLock(F_WRLCK);
        int error = 0;
        while (error == 0 && SystemCalls.LockRange(descriptor, F_SETLKW, &lock) != 0) {
            if (errno == ENOLCK)
                error = NoteFailure(36, "lock the new copy of", target, std::strerror(errno));
            else if (errno != EINTR)
                error = Failed("lock the new copy of", Access::Write, target);
        }
        struct stat info {};
        if (error == 0 && SystemCalls.FStat(descriptor, &info) != 0)
            error = Failed("look at the new copy of", Access::Write, target);
        if (error == 0 && info.st_nlink > 0) {
            if (SystemCalls.FChmod(descriptor, mode) == 0)
                return 0;
            error = Failed("set the mode of the new copy of", Access::Write, target);
        }
        CloseFile(file);
        if (error != 0)
            return error;
    }
    return 5;
}

} // namespace

FileFailure LastFileFailure() { return LastFailure; }
void NoteFileFailure(FileFailure failure) { LastFailure = std::move(failure); }
void ForgetFileFailure() { LastFailure = FileFailure{}; }

void RemoveUnfinishedReplacements()
{
    // A file removed while it is open keeps its room until it is closed.
    for (const Unfinished& unfinished : UnfinishedTemporaries) {
        if (unfinished.Descriptor >= 0)
            SystemCalls.Close(unfinished.Descriptor);
        SystemCalls.Unlink(unfinished.Path.c_str());
    }
    UnfinishedTemporaries.clear();
    for (const auto& [temporary, descriptor] : HeldUntilRenamed)
        SystemCalls.Close(descriptor);
    HeldUntilRenamed.clear();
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
        return Failed("look at", Access::Open, wanted);
    if (const auto found = FoundSpellings.find(wanted); found != FoundSpellings.end()) {
        if (SystemCalls.LStat(found->second.c_str(), info) == 0) {
            *resolved = found->second;
            return 0;
        }
        if (errno != ENOENT)
            return Failed("look at", Access::Open, found->second);
        FoundSpellings.erase(found);
    }
    const size_t slash = wanted.rfind('/');
    const std::string directory = DirectoryOf(wanted);
    const std::string name = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
    std::vector<std::string> names;
    bool opened = false;
    int error = 0;
    if (!ListDirectory(directory, &names, &opened)) {
        // No such directory: the name stays, and opening it says so.
        if (!opened && (errno == ENOENT || errno == ENOTDIR)) {
            *entry = Entry::NotSeen;
            return 0;
        }
        error = Failed("list the directory", Access::Read, directory);
        if (!opened)
            return error;
    }
    std::string best;
    for (const std::string& candidate : names) {
        if (strcasecmp(candidate.c_str(), name.c_str()) == 0 && (best.empty() || best > candidate))
            best = candidate;
    }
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
    return errno == ENOENT ? 0 : Failed("look at", Access::Open, target);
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

namespace {

// The whole of an open file into *contents; the file closed after.
int ReadOpenFileWhole(OpenFile& file, std::string* contents)
{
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

} // namespace

int ReadWholeFile(std::string_view path, std::string* contents)
{
    OpenFile file;
    if (int error = OpenForReading(path, &file))
        return error;
    return ReadOpenFileWhole(file, contents);
}

int ReadWholeFileIfThere(std::string_view path, std::string* contents, bool* exists)
{
    contents->clear();
    OpenFile file;
    if (int error = OpenForReadingIfThere(path, &file, exists); error != 0 || !*exists)
        return error;
    return ReadOpenFileWhole(file, contents);
}

namespace {

FileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISCHR(mode))
        return FileKind::CharacterDevice;
    if (S_ISBLK(mode))
        return FileKind::BlockDevice;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

} // namespace

int ReadStartOfFile(std::string_view path, size_t limit, std::string* contents, FileKind* kind)
{
    contents->clear();
    *kind = FileKind::Other;
    std::string target;
    if (int error = ResolveFileName(path, &target))
        return error;
    struct stat info {};
    if (SystemCalls.Stat(target.c_str(), &info) != 0)
        return Failed("look at", Access::Open, target);
    if ((*kind = KindOf(info.st_mode)) != FileKind::Regular)
        return 0;
    // Not waiting, should a FIFO have taken the file's place meanwhile.
    OpenFile file;
    file.Descriptor = SystemCalls.Open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (file.Descriptor < 0)
        return Failed("open", Access::Open, target);
    file.Target = target;
    if (SystemCalls.FStat(file.Descriptor, &info) != 0) {
        const int error = Failed("look at", Access::Read, target);
        CloseFile(&file);
        return error;
    }
    if ((*kind = KindOf(info.st_mode)) != FileKind::Regular) {
        CloseFile(&file);
        return 0;
    }
    contents->resize(limit);
    size_t got = 0;
    const int error = ReadAt(file, 0, contents->data(), limit, &got);
    contents->resize(got);
    CloseFile(&file);
    return error;
}

int LookAtOwnership(std::string_view path, FileOwnership* facts)
{
    std::string named;
    if (int error = ResolveFileName(path, &named))
        return error;
    struct stat info {};
    bool exists = false;
    if (int error = FollowLinks(named, &facts->Target, &info, &exists))
        return error;
    if (!exists)
        return NoteFailure(2, "look at", named, "there is no such file");
    facts->Mode = info.st_mode & 07777;
    facts->Owner = info.st_uid;
    facts->Group = info.st_gid;
    return 0;
}

int GiveOwnership(const OpenFile& file, const FileOwnership& facts)
{
    struct stat info {};
    if (SystemCalls.FStat(file.Descriptor, &info) != 0)
        return Failed("look at", Access::Read, file.Target);
    if ((info.st_uid != facts.Owner || info.st_gid != facts.Group) &&
        SystemCalls.FChown(file.Descriptor, facts.Owner, facts.Group) != 0)
        return Failed("give the owner and group of " + facts.Target + " to", Access::Write, file.Target);
    if (SystemCalls.FChmod(file.Descriptor, facts.Mode) != 0)
        return Failed("give the mode of " + facts.Target + " to", Access::Write, file.Target);
    return 0;
}

bool RunningAsRoot() { return geteuid() == 0; }

std::string AccountName(uint32_t owner)
{
    const passwd* account = getpwuid(owner);
    return account ? account->pw_name : "";
}

namespace {

// The file a replacement of path goes over, links followed, and whether it
// may be replaced; *info describes it when *exists.
int LookBeforeReplacing(std::string_view path, std::string* target, struct stat* info, bool* exists)
{
    std::string named;
    if (int error = ResolveFileName(path, &named))
        return error;
    if (int error = FollowLinks(named, target, info, exists))
        return error;
    if (*exists) {
        if (S_ISDIR(info->st_mode))
            return NoteFailure(5, "replace", *target, "it is a directory");
        // The rename would need only the directory's permission: ask about
        // the file itself, so that a read-only file stays as it is.
        if (SystemCalls.FAccessAt(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0)
            return Failed("write", Access::Open, *target);
    }
    return 0;
}

// Whether the plain file of that size holds exactly contents.
int HoldsAlready(const std::string& target, const struct stat& info, std::string_view contents, bool* same)
{
    *same = false;
    if (!S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(contents.size()))
        return 0;
    OpenFile file;
    file.Descriptor = SystemCalls.Open(target.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (file.Descriptor < 0)
        return Failed("open", Access::Open, target);
    file.Target = target;
    std::string held;
    if (int error = ReadOpenFileWhole(file, &held))
        return error;
    *same = held == contents;
    return 0;
}

} // namespace

int StartReplacement(std::string_view path, OpenFile* file)
{
    *file = OpenFile{};
    std::string target;
    struct stat info {};
    bool exists = false;
    if (int error = LookBeforeReplacing(path, &target, &info, &exists))
        return error;
    return MakeLockedTemporary(target, exists ? info.st_mode & 07777 : NewFileMode(), file);
}

int FinishReplacement(OpenFile* file, bool syncDirectory);

int FinishReplacement(OpenFile* file) { return FinishReplacement(file, true); }

// Without syncDirectory the rename is left for the caller to sync.
int FinishReplacement(OpenFile* file, bool syncDirectory)
{
    int error = 0;
    if (SystemCalls.FDataSync(file->Descriptor) != 0)
        error = Failed("sync the new copy of", Access::Write, file->Target);
    // Renamed while it is still open, and so locked: under its temporary
    // name it is never without its writer's lock.
    if (error == 0 && SystemCalls.Rename(file->Temporary.c_str(), file->Target.c_str()) != 0)
        error = Failed("rename the new copy over", Access::Write, file->Target);
    const bool renamed = error == 0;
    const std::string temporary = file->Temporary;
    if (!renamed)
        RemoveTemporary(file);
    if (SystemCalls.Close(file->Descriptor) != 0 && error == 0)
        error = Failed("close the new copy of", Access::Write, file->Target);
    file->Descriptor = -1;
    TemporaryClosed(temporary);
    if (!renamed)
        return error;
    ForgetTemporary(temporary);
    file->Temporary.clear();
    if (error != 0 || !syncDirectory)
        return error;
    return SyncDirectory(DirectoryOf(file->Target));
}

int CloseReplacement(OpenFile* file)
{
    // Synced, but kept open, and so locked, until it is renamed: a copy of
    // the game sweeping abandoned temporaries must not take it meanwhile.
    int error = 0;
    if (SystemCalls.FDataSync(file->Descriptor) != 0)
        error = Failed("sync the new copy of", Access::Write, file->Target);
    if (error == 0) {
        HeldUntilRenamed[file->Temporary] = file->Descriptor;
        TemporaryClosed(file->Temporary);
        file->Descriptor = -1;
        return 0;
    }
    SystemCalls.Close(file->Descriptor);
    file->Descriptor = -1;
    RemoveTemporary(file);
    return error;
}

void KeepTemporary(std::string_view temporary) { ForgetTemporary(std::string(temporary)); }

int PutReplacementInPlace(std::string_view temporary, std::string_view target)
{
    const std::string from(temporary);
    const std::string to(target);
    const int error = SystemCalls.Rename(from.c_str(), to.c_str()) != 0
                          ? Failed("rename the new copy over", Access::Write, to)
                          : 0;
    // The copy's lock goes once it has its final name (or has failed to get it).
    if (const auto held = HeldUntilRenamed.find(from); held != HeldUntilRenamed.end()) {
        SystemCalls.Close(held->second);
        HeldUntilRenamed.erase(held);
    }
    if (error != 0)
        return error;
    KeepTemporary(from);
    return SyncDirectory(DirectoryOf(to));
}

int ExactFileExists(std::string_view path, bool* exists)
{
    const std::string name(path);
    struct stat info {};
    *exists = SystemCalls.LStat(name.c_str(), &info) == 0;
    if (!*exists && errno != ENOENT)
        return Failed("look at", Access::Open, name);
    return 0;
}

int CreateExactlyForWriting(std::string_view path, OpenFile* file)
{
    const std::string name(path);
    *file = OpenFile{};
    file->Descriptor = SystemCalls.Open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file->Descriptor < 0)
        return Failed("create", Access::Open, name);
    file->Writable = true;
    file->Target = name;
    return 0;
}

int ReplaceWholeFile(std::string_view path, std::string_view contents)
{
    return ReplaceWholeFile(path, contents, nullptr);
}

int ReplaceWholeFile(std::string_view path, std::string_view contents, std::string* directoryToSync)
{
    std::string target;
    struct stat info {};
    bool exists = false;
    if (int error = LookBeforeReplacing(path, &target, &info, &exists))
        return error;
    // A file that holds the bytes already is left as it is; its directory
    // is synced all the same, since the rename that brought them may be
    // another program's that has not synced it yet.
    bool same = false;
    if (exists) {
        if (int error = HoldsAlready(target, info, contents, &same))
            return error;
    }
    if (!same) {
        OpenFile file;
        if (int error = MakeLockedTemporary(target, exists ? info.st_mode & 07777 : NewFileMode(), &file))
            return error;
        if (int error = WriteAt(file, 0, contents.data(), contents.size())) {
            CloseFile(&file);
            return error;
        }
        if (int error = FinishReplacement(&file, false))
            return error;
    }
    if (directoryToSync) {
        *directoryToSync = DirectoryOf(target);
        return 0;
    }
    return SyncDirectory(DirectoryOf(target));
}

int SyncDirectoryOf(std::string_view directory) { return SyncDirectory(std::string(directory)); }

int CreateEmptyFile(std::string_view path)
{
    OpenFile file;
    if (int error = OpenWithFlags(path, O_WRONLY | O_CREAT, &file))
        return error;
    if (int error = CloseFile(&file))
        return error;
    return SyncDirectory(DirectoryOf(file.Target));
}

namespace {

// A file opened with the flags when it is there, on the one look of its
// name; *exists false, and no error, when it is not.
int OpenIfThere(std::string_view path, int flags, OpenFile* file, bool* exists)
{
    *file = OpenFile{};
    *exists = false;
    std::string target;
    struct stat info {};
    Entry entry = Entry::Missing;
    if (int error = ResolveAndLook(path, &target, &info, &entry))
        return error;
    if (entry == Entry::Missing)
        return 0;
    const bool seenPlain = entry == Entry::Seen && S_ISREG(info.st_mode);
    file->Descriptor = SystemCalls.Open(target.c_str(), flags | O_CLOEXEC, 0666);
    if (file->Descriptor < 0) {
        // Removed by another program since the look: not there.
        if (errno == ENOENT) {
            *file = OpenFile{};
            return 0;
        }
        return Failed("open", Access::Open, target);
    }
    file->Writable = (flags & O_ACCMODE) != O_RDONLY;
    file->Target = target;
    *exists = true;
    // What the look saw stands for a plain file; a link or a name seen only
    // in the listing is looked at through the descriptor.
    if (!seenPlain && SystemCalls.FStat(file->Descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        CloseFile(file);
        return NoteFailure(5, "read", target, "it is a directory");
    }
    return 0;
}

} // namespace

int OpenForReadingIfThere(std::string_view path, OpenFile* file, bool* exists)
{
    return OpenIfThere(path, O_RDONLY, file, exists);
}

int OpenForUpdateIfThere(std::string_view path, OpenFile* file, bool* exists)
{
    return OpenIfThere(path, O_RDWR, file, exists);
}

int OpenForReading(std::string_view path, OpenFile* file)
{
    // A file that is there is opened on the one look; one that is not
    // fails as an open fails.
    bool exists = false;
    if (int error = OpenForReadingIfThere(path, file, &exists); error != 0 || exists)
        return error;
    if (int error = OpenWithFlags(path, O_RDONLY, file))
        return error;
    struct stat info {};
    if (SystemCalls.FStat(file->Descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        CloseFile(file);
        return NoteFailure(5, "read", file->Target, "it is a directory");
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
        return Failed(file.Temporary.empty() ? "sync" : "sync the new copy of", Access::Write, file.Target);
    return 0;
}

void StartWriteback(const OpenFile& file, int64_t offset, int64_t size)
{
    // Only a head start for the sync that follows: a failure here is that
    // sync's to report.
    SystemCalls.SyncFileRange(file.Descriptor, offset, size, SYNC_FILE_RANGE_WRITE);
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
            return Failed("read", Access::Read, file.Target);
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
            return Failed(file.Temporary.empty() ? "write" : "write the new copy of", Access::Write, file.Target);
        }
        done += static_cast<size_t>(count);
    }
    return 0;
}

int FileSize(const OpenFile& file, int64_t* size)
{
    struct stat info {};
    if (SystemCalls.FStat(file.Descriptor, &info) != 0)
        return Failed("look at", Access::Read, file.Target);
    *size = info.st_size;
    return 0;
}

int TruncateFile(const OpenFile& file, int64_t size)
{
    if (SystemCalls.FTruncate(file.Descriptor, size) != 0)
        return Failed("cut back", Access::Write, file.Target);
    return 0;
}

int CloseFile(OpenFile* file)
{
    int error = 0;
    // What was written reaches the disk before the file is let go; a file
    // only read has nothing to lose when its close fails. An unfinished
    // replacement's temporary file goes while its lock still holds.
    const bool keep = file->Writable && file->Temporary.empty();
    if (!file->Temporary.empty())
        RemoveTemporary(file);
    if (file->Descriptor >= 0) {
        if (keep && SystemCalls.FDataSync(file->Descriptor) != 0)
            error = Failed("sync", Access::Write, file->Target);
        if (SystemCalls.Close(file->Descriptor) != 0 && keep && error == 0)
            error = Failed("close", Access::Write, file->Target);
        file->Descriptor = -1;
    }
    return error;
}

int RemoveAbandonedReplacements(std::string_view directory, int* removed)
{
    *removed = 0;
    const std::string folder(directory);
    std::vector<std::string> names;
    bool opened = false;
    int error = 0;
    if (!ListDirectory(folder, &names, &opened)) {
        error = Failed("list the files of", Access::Read, folder);
        if (!opened)
            return error;
    }
    std::erase_if(names, [](const std::string& name) { return !IsTemporaryName(name); });
    for (const std::string& name : names) {
        if (error != 0)
            break;
        const std::string path = BesidePath(folder + "/", name);
        // Not followed if it is a link, and not waited on if it is no
        // regular file.
        const int descriptor = SystemCalls.Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (descriptor < 0)
            continue;
        // A read lock comes only while no writer holds its write lock; it
        // keeps a writer that has just made the file from locking it until
        // the file is gone, and that writer then makes another. This
        // program's own temporary files are not asked: its own lock would
        // not keep it out.
        struct flock lock = WholeFileLock(F_RDLCK);
        struct stat opened {};
        struct stat named {};
        const bool abandoned = SystemCalls.FStat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) &&
                               !IsOwnTemporary(opened) && SystemCalls.LockRange(descriptor, F_SETLK, &lock) == 0 &&
                               SystemCalls.LStat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
                               named.st_ino == opened.st_ino;
        if (abandoned) {
            if (SystemCalls.Unlink(path.c_str()) == 0)
                ++*removed;
            else if (errno != ENOENT)
                error = Failed("remove the abandoned temporary file", Access::Write, path);
        }
        SystemCalls.Close(descriptor); // only read: nothing to lose
    }
    return error;
}

namespace {

// Renames a file; one already of the target's name is replaced only when
// the rename is to go over it.
int Rename(std::string_view from, std::string_view to, bool over)
{
    std::string source;
    std::string target;
    if (int error = ResolveFileName(from, &source))
        return error;
    if (int error = ResolveFileName(to, &target))
        return error;
    const std::string operation = "rename " + source + (over ? " over" : " to");
    struct stat info {};
    if (!over && SystemCalls.LStat(target.c_str(), &info) == 0)
        return NoteFailure(5, operation, target, "a file of that name is in the way");
    if (!over && errno != ENOENT)
        return Failed("look at", Access::Open, target);
    if (SystemCalls.Rename(source.c_str(), target.c_str()) != 0)
        return Failed(operation, Access::Write, target);
    return SyncDirectory(DirectoryOf(target));
}

} // namespace

// A DOS rename never replaces an existing file.
int RenameFile(std::string_view from, std::string_view to) { return Rename(from, to, false); }

int RenameOver(std::string_view from, std::string_view to) { return Rename(from, to, true); }

int DeleteFile(std::string_view path)
{
    std::string target;
    if (int error = ResolveFileName(path, &target))
        return error;
    if (SystemCalls.Unlink(target.c_str()) != 0)
        return Failed("remove", Access::Write, target);
    return 0;
}

int GetCurrentDirectory(std::string* directory)
{
    char buffer[4096];
    if (!SystemCalls.GetCwd(buffer, sizeof buffer))
        return Failed("read the current directory", Access::Read, "");
    *directory = buffer;
    return 0;
}

int ChangeDirectory(std::string_view directory)
{
    const std::string target(directory);
    if (SystemCalls.ChDir(target.c_str()) != 0)
        return Failed("enter the directory", Access::Open, target);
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

int CreateNewFile(std::string_view path, bool* created)
{
    *created = false;
    std::string target;
    if (int error = ResolveFileName(path, &target))
        return error;
    const int descriptor = SystemCalls.Open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return errno == EEXIST ? 0 : Failed("create", Access::Write, target);
    *created = true;
    if (SystemCalls.Close(descriptor) != 0)
        return Failed("close", Access::Write, target);
    return SyncDirectory(DirectoryOf(target));
}

int MakeDirectory(std::string_view path)
{
    const std::string target(path);
    if (SystemCalls.MkDir(target.c_str(), 0777) == 0)
        return SyncDirectory(DirectoryOf(target));
    if (errno != EEXIST)
        return Failed("make the directory", Access::Write, target);
    struct stat info {};
    if (SystemCalls.Stat(target.c_str(), &info) != 0)
        return Failed("look at", Access::Open, target);
    return S_ISDIR(info.st_mode) ? 0 : 5;
}

int ListFiles(std::string_view directory, std::vector<std::string>* names)
{
    names->clear();
    const std::string path(directory);
    bool opened = false;
    int error = 0;
    std::vector<std::string> all;
    if (!ListDirectory(path, &all, &opened)) {
        error = Failed("list the files of", Access::Read, path + "/.");
        if (!opened)
            return error;
    }
    for (const std::string& name : all) {
        struct stat info {};
        const std::string entryPath = path + "/" + name;
        if (SystemCalls.LStat(entryPath.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names->push_back(name);
    }
    std::sort(names->begin(), names->end());
    return error;
}

} // namespace Platform
