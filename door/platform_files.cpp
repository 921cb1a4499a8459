// Files: names matched without regard to case, whole files read and
// replaced, records read and written in place; failures as DOS error numbers.
#include <cerrno>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/platform.h"
#include "door/platform_internal.h"

namespace Platform {

bool WriteAll(int descriptor, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                if (errno == EAGAIN) {
                    pollfd wait{descriptor, POLLOUT, 0};
                    poll(&wait, 1, 1000);
                }
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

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

// The classic DOS error number for an errno.
int DosError(int error, Access access, std::string_view path)
{
    switch (error) {
    case ENOENT: {
        struct stat info {};
        const std::string directory = DirectoryOf(path);
        if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return 3;
        return 2;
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
    default:
        return access == Access::Write ? 101 : 100;
    }
}

} // namespace

std::string ResolveFileName(std::string_view path)
{
    const std::string wanted(path);
    struct stat info {};
    if (lstat(wanted.c_str(), &info) == 0)
        return wanted;
    const size_t slash = wanted.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : wanted.substr(0, slash));
    const std::string name = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return wanted;
    std::string best;
    while (const dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0 && (best.empty() || best > entry->d_name))
            best = entry->d_name;
    }
    closedir(listing);
    if (best.empty())
        return wanted;
    return slash == std::string::npos ? best : wanted.substr(0, slash + 1) + best;
}

bool FileExists(std::string_view path)
{
    struct stat info {};
    return lstat(ResolveFileName(path).c_str(), &info) == 0;
}

bool IsDirectory(std::string_view path)
{
    struct stat info {};
    return stat(ResolveFileName(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int ReadWholeFile(std::string_view path, std::string* contents)
{
    OpenFile file;
    if (int error = OpenForReading(path, &file))
        return error;
    contents->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(file.Descriptor, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = DosError(errno, Access::Read, path);
            CloseFile(&file);
            return error;
        }
        if (got == 0)
            break;
        contents->append(buffer, static_cast<size_t>(got));
    }
    return CloseFile(&file);
}

int ReplaceWholeFile(std::string_view path, std::string_view contents)
{
    const std::string target = ResolveFileName(path);
    const size_t slash = target.rfind('/');
    std::string temporary = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    temporary += ".sabr-XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return DosError(errno, Access::Write, target);

    // The new file gets the old one's permissions, or the usual ones.
    struct stat info {};
    mode_t mode = 0;
    if (stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(descriptor, mode);

    int error = 0;
    if (!WriteAll(descriptor, reinterpret_cast<const uint8_t*>(contents.data()), contents.size()) ||
        fdatasync(descriptor) != 0)
        error = DosError(errno, Access::Write, target);
    if (close(descriptor) != 0 && error == 0)
        error = DosError(errno, Access::Write, target);
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = DosError(errno, Access::Write, target);
    if (error != 0)
        unlink(temporary.c_str());
    return error;
}

int CreateEmptyFile(std::string_view path)
{
    const std::string target = ResolveFileName(path);
    const int descriptor = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return DosError(errno, Access::Open, target);
    if (close(descriptor) != 0)
        return DosError(errno, Access::Write, target);
    return 0;
}

namespace {

// Opens the file with the flags (a new file gets the usual permissions);
// 0 or the DOS error number.
int OpenWithFlags(std::string_view path, int flags, OpenFile* file)
{
    const std::string target = ResolveFileName(path);
    file->Descriptor = open(target.c_str(), flags | O_CLOEXEC, 0666);
    if (file->Descriptor < 0)
        return DosError(errno, Access::Open, target);
    return 0;
}

} // namespace

int OpenForReading(std::string_view path, OpenFile* file)
{
    if (int error = OpenWithFlags(path, O_RDONLY, file))
        return error;
    struct stat info {};
    if (fstat(file->Descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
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
    if (fdatasync(file.Descriptor) != 0)
        return DosError(errno, Access::Write, "");
    return 0;
}

int OpenForUpdate(std::string_view path, OpenFile* file) { return OpenWithFlags(path, O_RDWR, file); }

int ReadAt(const OpenFile& file, int64_t offset, void* buffer, size_t size, size_t* got)
{
    *got = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (*got < size) {
        const ssize_t count = pread(file.Descriptor, bytes + *got, size - *got, offset + static_cast<int64_t>(*got));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return DosError(errno, Access::Read, "");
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
        const ssize_t count = pwrite(file.Descriptor, bytes + done, size - done, offset + static_cast<int64_t>(done));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return DosError(errno, Access::Write, "");
        }
        done += static_cast<size_t>(count);
    }
    return 0;
}

int FileSize(const OpenFile& file, int64_t* size)
{
    struct stat info {};
    if (fstat(file.Descriptor, &info) != 0)
        return DosError(errno, Access::Read, "");
    *size = info.st_size;
    return 0;
}

int CloseFile(OpenFile* file)
{
    if (file->Descriptor < 0)
        return 0;
    const int result = close(file->Descriptor);
    file->Descriptor = -1;
    return result == 0 ? 0 : DosError(errno, Access::Write, "");
}

int RenameFile(std::string_view from, std::string_view to)
{
    const std::string source = ResolveFileName(from);
    const std::string target = ResolveFileName(to);
    struct stat info {};
    // A DOS rename never replaces an existing file.
    if (lstat(target.c_str(), &info) == 0)
        return 5;
    if (rename(source.c_str(), target.c_str()) != 0)
        return DosError(errno, Access::Write, source);
    return 0;
}

int DeleteFile(std::string_view path)
{
    const std::string target = ResolveFileName(path);
    if (unlink(target.c_str()) != 0)
        return DosError(errno, Access::Write, target);
    return 0;
}

int GetCurrentDirectory(std::string* directory)
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer))
        return DosError(errno, Access::Read, ".");
    *directory = buffer;
    return 0;
}

int ChangeDirectory(std::string_view directory)
{
    const std::string target(directory);
    if (chdir(target.c_str()) != 0)
        return DosError(errno, Access::Open, target);
    return 0;
}

std::string FullPath(std::string_view name)
{
    std::string directory;
    if (GetCurrentDirectory(&directory) != 0)
        return std::string(name);
    if (directory != "/")
        directory.push_back('/');
    return directory + std::string(name);
}

} // namespace Platform
