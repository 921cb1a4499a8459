// The fault-injecting builds of the game (build/tests/sabrewake-faults) and
// of SABROUT (build/tests/sabrout-faults): the real program with every
// entry of the platform's system-call table replaced, before main, by one
// that counts the file operations and, as the environment of this test
// build alone says,
//   SABREWAKE_FAULT=N:EIO         fails operation N with the error (EIO,
//                                 ENOSPC or EACCES),
//   SABREWAKE_FAULT=N:ENOSPC:half a write: writes half its bytes, then fails,
//   SABREWAKE_FAULT=N:ENOSPC:full a write that fills the disk: it and every
//                                 later write fail with ENOSPC until the file
//                                 it was writing is removed and closed, which
//                                 gives its room back,
//   SABREWAKE_FAULT=N:KILL        the process killed (SIGKILL) just before
//                                 operation N, as by a crash,
//   SABREWAKE_FAULT_TRACE=PATH    writes every operation to PATH, and before
//                                 each one every game file that has changed
//                                 since the last (its name, mode and bytes).
// The shipped build has none of this: only this test build reads these.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform_system_calls.h"
#include "tests/faults/fault_trace.h"

namespace {

using Platform::OperatingSystemCalls;
using Platform::SystemCallTable;

long FailAt = 0; // the operation to fail, counted from 1; 0: none
int FailWith = 0;
bool WriteHalf = false;
bool FillsTheDisk = false;
bool KillAt = false; // the process dies just before operation FailAt
long Operations = 0;
// The disk filled by the failing write: the file that holds its room, and
// whether that file has been removed.
bool DiskFull = false;
std::string RoomHeldBy;
bool RoomHolderRemoved = false;

int Trace = -1;
std::string GameDirectory;
// Each game file's last traced version, and the file each descriptor is.
std::map<std::string, std::string> Traced;
std::map<int, std::string> DescriptorPaths;

void TraceText(const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t count = write(Trace, text.data() + done, text.size() - done);
        if (count <= 0)
            return;
        done += static_cast<size_t>(count);
    }
}

// Every regular file of the game directory but a replacement's temporary
// file, as "mode bytes", read with the operating system's own calls.
std::map<std::string, std::string> GameFiles()
{
    std::map<std::string, std::string> files;
    DIR* listing = opendir(GameDirectory.c_str());
    if (!listing)
        return files;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const std::string path = GameDirectory + "/" + name;
        struct stat info {};
        if (name.rfind(".sabr-", 0) == 0 || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        std::string bytes;
        const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[65536];
        for (ssize_t got; descriptor >= 0 && (got = read(descriptor, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<size_t>(got));
        if (descriptor >= 0)
            close(descriptor);
        files[name] = FaultTrace::Version(info.st_mode & 07777, bytes);
    }
    closedir(listing);
    return files;
}

void TraceChangedFiles()
{
    const std::map<std::string, std::string> now = GameFiles();
    for (const auto& [name, version] : now) {
        auto old = Traced.find(name);
        if (old == Traced.end() || old->second != version)
            TraceText(FaultTrace::VersionLine(name, version));
    }
    for (const auto& [name, version] : Traced) {
        if (!now.count(name))
            TraceText(FaultTrace::GoneLine(name));
    }
    Traced = now;
}

// What an operation works on, for the trace: its first path, or else its
// descriptor's file.
template <typename... Arguments> std::string Subject(Arguments... arguments)
{
    std::string path;
    std::string file;
    auto look = [&](auto argument) {
        using Type = decltype(argument);
        if constexpr (std::is_same_v<Type, const char*> || std::is_same_v<Type, char*>) {
            if (path.empty() && argument)
                path = argument;
        } else if constexpr (std::is_same_v<Type, int>) {
            if (file.empty() && DescriptorPaths.count(argument))
                file = DescriptorPaths[argument];
        }
    };
    (look(arguments), ...);
    return path.empty() ? file : path;
}

// Whether the disk is still full: until the file that filled it has been
// removed and no descriptor holds it open.
bool StillFull()
{
    if (!DiskFull || !RoomHolderRemoved)
        return DiskFull;
    for (const auto& [descriptor, path] : DescriptorPaths)
        if (path == RoomHeldBy)
            return true;
    DiskFull = false;
    return false;
}

// Counts the operation; the error it is to fail with, or 0.
int NextOperation(const char* name, const std::string& subject, bool write)
{
    ++Operations;
    if (Trace >= 0) {
        TraceChangedFiles();
        TraceText(FaultTrace::OperationLine(Operations, name, subject));
    }
    if (Operations == FailAt && KillAt)
        raise(SIGKILL);
    if (Operations == FailAt && FillsTheDisk) {
        DiskFull = true;
        RoomHeldBy = subject;
    }
    if (write && StillFull())
        return ENOSPC;
    return Operations == FailAt ? FailWith : 0;
}

template <auto Entry> struct Faulty;

template <typename Result, typename... Arguments, Result (*SystemCallTable::*Entry)(Arguments...)>
struct Faulty<Entry> {
    static inline const char* Name = "";

    static Result Call(Arguments... arguments)
    {
        constexpr bool pwrite = std::is_same_v<decltype(Entry), decltype(&SystemCallTable::PWrite)>;
        // getcwd's buffer holds nothing yet.
        constexpr bool getcwd = std::is_same_v<decltype(Entry), decltype(&SystemCallTable::GetCwd)>;
        // A close that fails has let go of the descriptor all the same, as
        // Linux does.
        constexpr bool releases = std::is_same_v<decltype(Entry), decltype(&SystemCallTable::Close)> ||
                                  std::is_same_v<decltype(Entry), decltype(&SystemCallTable::CloseDir)>;
        constexpr bool unlink = std::is_same_v<decltype(Entry), decltype(&SystemCallTable::Unlink)>;
        if (const int error = NextOperation(Name, getcwd ? "" : Subject(arguments...), pwrite)) {
            if constexpr (pwrite) {
                if (WriteHalf)
                    CallHalf(arguments...);
            }
            if constexpr (releases)
                (OperatingSystemCalls.*Entry)(arguments...);
            errno = error;
            if constexpr (std::is_pointer_v<Result>)
                return nullptr;
            else
                return -1;
        }
        const Result result = (OperatingSystemCalls.*Entry)(arguments...);
        if constexpr (releases || unlink) {
            if (result == 0)
                Released(arguments...);
        }
        // The descriptors of opened files, named for the trace.
        constexpr bool opens = std::is_same_v<decltype(Entry), decltype(&SystemCallTable::Open)> ||
                               std::is_same_v<decltype(Entry), decltype(&SystemCallTable::MkOSTemp)>;
        if constexpr (opens) {
            if (result >= 0)
                DescriptorPaths[result] = Subject(arguments...);
        }
        return result;
    }

    // A closed descriptor names no file any more; a removed file that filled
    // the disk gives its room back once nothing holds it open.
    static void Released(const char* path)
    {
        if (DiskFull && path == RoomHeldBy)
            RoomHolderRemoved = true;
    }
    static void Released(int descriptor) { DescriptorPaths.erase(descriptor); }
    static void Released(DIR*) {}

    static void CallHalf(int descriptor, const void* buffer, size_t size, off_t offset)
    {
        OperatingSystemCalls.PWrite(descriptor, buffer, size / 2, offset);
    }
};

template <auto Entry> void Replace(const char* name)
{
    Faulty<Entry>::Name = name;
    Platform::SystemCalls.*Entry = &Faulty<Entry>::Call;
}

int ErrorNamed(const std::string& name)
{
    if (name == "EIO")
        return EIO;
    if (name == "ENOSPC")
        return ENOSPC;
    if (name == "EACCES")
        return EACCES;
    return 0;
}

static_assert(sizeof(SystemCallTable) == 25 * sizeof(void (*)()), "Install replaces every entry of the table");

// Reads what this run is to do and puts the counting calls in the table.
bool Install()
{
    if (const char* fault = std::getenv("SABREWAKE_FAULT")) {
        const std::string text = fault;
        const size_t first = text.find(':');
        const size_t second = text.find(':', first + 1);
        FailAt = std::atol(text.substr(0, first).c_str());
        FailWith = ErrorNamed(text.substr(first + 1, second == std::string::npos ? second : second - first - 1));
        WriteHalf = second != std::string::npos && text.substr(second + 1) == "half";
        FillsTheDisk = second != std::string::npos && text.substr(second + 1) == "full";
        KillAt = text.substr(first + 1) == "KILL";
    }
    if (const char* trace = std::getenv("SABREWAKE_FAULT_TRACE")) {
        Trace = open(trace, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        char directory[4096];
        if (getcwd(directory, sizeof directory))
            GameDirectory = directory;
    }
    Replace<&SystemCallTable::Open>("open");
    Replace<&SystemCallTable::Close>("close");
    Replace<&SystemCallTable::PRead>("pread");
    Replace<&SystemCallTable::PWrite>("pwrite");
    Replace<&SystemCallTable::FStat>("fstat");
    Replace<&SystemCallTable::Stat>("stat");
    Replace<&SystemCallTable::LStat>("lstat");
    Replace<&SystemCallTable::ReadLink>("readlink");
    Replace<&SystemCallTable::FAccessAt>("faccessat");
    Replace<&SystemCallTable::FChmod>("fchmod");
    Replace<&SystemCallTable::FChown>("fchown");
    Replace<&SystemCallTable::FTruncate>("ftruncate");
    Replace<&SystemCallTable::FDataSync>("fdatasync");
    Replace<&SystemCallTable::FSync>("fsync");
    Replace<&SystemCallTable::SyncFileRange>("sync_file_range");
    Replace<&SystemCallTable::MkOSTemp>("mkostemp");
    Replace<&SystemCallTable::Rename>("rename");
    Replace<&SystemCallTable::Unlink>("unlink");
    Replace<&SystemCallTable::OpenDir>("opendir");
    Replace<&SystemCallTable::ReadDir>("readdir");
    Replace<&SystemCallTable::CloseDir>("closedir");
    Replace<&SystemCallTable::GetCwd>("getcwd");
    Replace<&SystemCallTable::ChDir>("chdir");
    Replace<&SystemCallTable::MkDir>("mkdir");
    Replace<&SystemCallTable::LockRange>("fcntl");
    return true;
}

const bool Installed = Install();

} // namespace
