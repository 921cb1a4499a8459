// The drop file and the call's setup.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/game_files.h"
#include "common/number_entry.h"
#include "common/printable_name.h"

#include "platform/checked_files.h"
#include "door/door_internal.h"
#include "door/door_link.h"
#include "platform/platform.h"

DropFileInfo DropInfo;
std::string DropFileOverride;
std::string CallerLineSetting;
Platform::TelnetOffers CallerLineOffers = Platform::TelnetOffers::Made;
std::string DropFileTrouble;

namespace {

std::string Cut(std::string_view text, size_t width) { return std::string(text.substr(0, width)); }

// A name as the BBS wrote it, with only its printable characters, as a
// typed name keeps: a control character or an escape sequence in a BBS's
// user name reaches neither the user file nor anyone's screen.
std::string Name(std::string_view line) { return Cut(PrintableName(line), 35); }

// "first last", or "first" alone when the last name is empty, cut to 35.
std::string JoinName(const std::string& first, const std::string& last)
{
    if (last.empty())
        return Cut(first, 35);
    return Cut(first + " " + last, 35);
}

// A security level beyond the signed 16-bit range grants nothing.
int16_t SecurityLevelOf(std::string_view line)
{
    const int64_t security = ParseDropNumber(line);
    return security >= INT16_MIN && security <= INT16_MAX ? static_cast<int16_t>(security) : 0;
}

// Minutes beyond the signed 16-bit range are as many as the count holds.
int16_t MinutesOf(std::string_view line)
{
    return static_cast<int16_t>(std::clamp<int64_t>(ParseDropNumber(line), INT16_MIN, INT16_MAX));
}

// The caller's name from the handle, with only its printable characters:
// first name up to the first blank, last name after it.
void TakeNameFromHandle(std::string_view line, DropFileInfo* info)
{
    const std::string handle = PrintableName(line);
    const size_t blank = handle.find(' ');
    info->UserFirstName = Cut(std::string_view(handle).substr(0, blank), 35);
    info->UserLastName = blank == std::string::npos ? "" : Cut(std::string_view(handle).substr(blank + 1), 35);
    info->UserName = JoinName(info->UserFirstName, info->UserLastName);
}

// A drop file holds a dozen short lines: no more than this of it is read.
constexpr size_t DropFileReadLimit = 64 * 1024;

// The path as the sysop's report names it: whole.
std::string ShownPath(const std::string& path) { return path.front() == '/' ? path : FullPath(path); }

// Ends the call with code 5: the drop file at the path cannot be used, and
// why.
[[noreturn]] void RefuseDropFile(const std::string& path, const std::string& why)
{
    DropFileTrouble = "Unable to use " + ShownPath(path) + ": " + why;
    EndCall(DropFileMissing);
}

const char* KindInWords(Platform::FileKind kind)
{
    switch (kind) {
    case Platform::FileKind::Directory: return "a directory";
    case Platform::FileKind::Fifo: return "a FIFO";
    case Platform::FileKind::CharacterDevice: return "a character device";
    case Platform::FileKind::BlockDevice: return "a block device";
    case Platform::FileKind::Socket: return "a socket";
    default: return "no regular file";
    }
}

// The start of the drop file. Anything but a regular file in its place (a
// FIFO would wait for ever, /dev/zero never end) ends the call with code 5.
std::string ReadDropFileText(const std::string& path)
{
    std::string contents;
    Platform::FileKind kind = Platform::FileKind::Other;
    if (int error = Platform::ReadStartOfFile(path, DropFileReadLimit, &contents, &kind))
        FailFileOperation(error);
    if (kind != Platform::FileKind::Regular)
        RefuseDropFile(path, std::string("it is ") + KindInWords(kind) + ", not a text file");
    return contents;
}

// True when the caller's name is nothing but blanks, or nothing at all.
bool NoName(const std::string& name) { return name.find_first_not_of(' ') == std::string::npos; }

// True when the path's own name is DOOR32.SYS, in any letter case.
bool NamesDoor32File(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return UpperString(name) == UpperString(Door32FileName);
}

} // namespace

void InitDoor()
{
    Platform::StartUp(Platform::HangupSignals::Watched);
    DropInfo = DropFileInfo{};
    DropInfo.LocalMode = true;
    DropInfo.PortNumber = 0;
    DropInfo.AnsiGraphics = false;
    CurrentColor = ColorTriple{Black, White, Steady};
    InactivityLimit = 6;
    LastMinute = 0;
    CallerLineSetting.clear();
    CallerLineOffers = Platform::TelnetOffers::Made;
    DropFileTrouble = std::string("Unable to find ") + DropFileWrittenName;
    // A file error from the first step on takes the door's error path, so
    // that the diagnostics held back so far come out before its report.
    SetFileErrorHandler(RunTimeError);
}

std::string DoorSetting(std::string_view name) { return Platform::EnvironmentSetting(name); }

bool FileExists(std::string_view name, std::source_location where)
{
    bool exists = false;
    if (int error = Platform::FileExists(name, &exists))
        FailFileOperation(error, where);
    return exists;
}

bool IsDirectory(std::string_view name, std::source_location where)
{
    bool directory = false;
    if (int error = Platform::IsDirectory(name, &directory))
        FailFileOperation(error, where);
    return directory;
}

std::string FullPath(std::string_view name, std::source_location where)
{
    std::string path;
    if (int error = Platform::FullPath(name, &path))
        FailFileOperation(error, where);
    return path;
}

std::string CheckDirectory(std::string_view directory)
{
    std::string target(directory);
    if (!target.empty() && target.back() == '/')
        target.pop_back();
    std::string current;
    if (Platform::GetCurrentDirectory(&current) != 0) {
        Diagnostic("Error reading current directory!  Aborting...");
        EndCall(DirectoryUnusable);
    }
    SetReportDirectory(current);
    // The root directory is "/" with its one slash taken off.
    const std::string enter = target.empty() ? "/" : target;
    if (Platform::ChangeDirectory(enter) != 0) {
        Diagnostic("Cannot change to directory " + UpperString(target) + "! Aborting...");
        EndCall(DirectoryUnusable);
    }
    // Back where the game's files are; a failure here would leave the call
    // working in the drop file's directory.
    if (int error = Platform::ChangeDirectory(current))
        FailFileOperation(error);
    return target + "/";
}

DropFileInfo ParseDropFile(std::string_view contents)
{
    std::vector<std::string> lines = SplitTextLines(contents);
    lines.resize(12);
    DropFileInfo info = DropInfo;
    info.BbsName = lines[0];
    info.SysopFirstName = Name(lines[1]);
    info.SysopLastName = Name(lines[2]);
    info.SysopName = JoinName(info.SysopFirstName, info.SysopLastName);
    const std::string& port = lines[3];
    if (port == "COM0") {
        info.LocalMode = true;
    } else if (port == "COM1" || port == "COM2" || port == "COM3" || port == "COM4") {
        info.LocalMode = false;
        info.PortNumber = static_cast<uint8_t>(port[3] - '1');
    }
    info.LineSettings = Cut(lines[4], 35);
    info.UserFirstName = Name(lines[6]);
    info.UserLastName = Name(lines[7]);
    info.UserName = JoinName(info.UserFirstName, info.UserLastName);
    info.UserCity = lines[8];
    info.AnsiGraphics = lines[9] == "1";
    info.SecurityLevel = SecurityLevelOf(lines[10]);
    info.MinutesLeft = MinutesOf(lines[11]);
    return info;
}

Door32Call ParseDoor32File(std::string_view contents, bool lineGiven)
{
    std::vector<std::string> lines = SplitTextLines(contents);
    Door32Call call;
    if (lines.size() < 11) {
        call.Trouble = "it has " + std::to_string(lines.size()) + " lines, not the 11 it needs";
        return call;
    }
    DropFileInfo& info = call.Info;
    info = DropInfo;
    info.LineSettings = Cut(lines[2], 35);
    info.BbsName = lines[3];
    TakeNameFromHandle(lines[6], &info);
    info.SecurityLevel = SecurityLevelOf(lines[7]);
    info.MinutesLeft = MinutesOf(lines[8]);
    info.AnsiGraphics = ParseDropNumber(lines[9]) >= 1;
    // Where SABREWAKE_COM1 says where the caller is, lines 1 and 2 do not
    // count: the call is remote, on port COM1.
    info.PortNumber = 0;
    if (lineGiven) {
        info.LocalMode = false;
        return call;
    }
    int64_t commType = -1;
    if (!TryParseWholeNumber(lines[0], &commType) || commType < 0 || commType > 2) {
        call.Trouble = "line 1, the comm type, is \"" + lines[0] + "\"; it must be 0 (local), 1 (serial) or 2 (telnet)";
        return call;
    }
    call.CommType = static_cast<int>(commType);
    info.LocalMode = commType == 0;
    call.HandleLine = lines[1];
    int64_t handle = -1;
    if (TryParseWholeNumber(lines[1], &handle) && handle >= 0 && handle <= 65535)
        call.Handle = static_cast<int>(handle);
    return call;
}

void ReadDropFile(std::string_view directory)
{
    std::string path;
    if (!DropFileOverride.empty()) {
        path = DropFileOverride;
    } else {
        // A directory holds DORINFO1.DEF or, failing that, DOOR32.SYS.
        const std::string folder = directory.empty() ? "" : CheckDirectory(directory);
        path = folder + DropFileName;
        if (!FileExists(path) && FileExists(folder + Door32FileName))
            path = folder + Door32FileName;
    }
    const bool door32 = NamesDoor32File(path);
    if (door32)
        DropFileTrouble = std::string("Unable to find ") + Door32ShownName;
    if (!FileExists(path)) {
        // A file named on the command line is named in the report.
        if (!DropFileOverride.empty())
            DropFileTrouble = "Unable to find " + (path.front() == '/' ? path : FullPath(path));
        EndCall(DropFileMissing);
    }
    const std::string contents = ReadDropFileText(path);
    if (!door32) {
        const DropFileInfo info = ParseDropFile(contents);
        if (NoName(info.UserName))
            RefuseDropFile(path, "it gives no caller's name (lines 7 and 8, the first and last name, are empty)");
        DropInfo = info;
        CallerLineSetting = Platform::PortSetting(DropInfo.PortNumber);
        OpenCallLine();
        return;
    }
    const std::string given = Platform::PortSetting(0);
    Door32Call call = ParseDoor32File(contents, !given.empty());
    if (call.Trouble.empty() && NoName(call.Info.UserName))
        call.Trouble = "it gives no caller's name (line 7, the handle, is empty)";
    if (call.Trouble.empty() && call.CommType > 0 && !Platform::DescriptorIsOpen(call.Handle))
        call.Trouble = "line 2, the comm handle, is \"" + call.HandleLine +
                       "\", not a descriptor open in the door (where the BBS starts the door on a terminal, "
                       "set SABREWAKE_COM1=stdio)";
    if (!call.Trouble.empty())
        RefuseDropFile(path, call.Trouble);
    DropInfo = call.Info;
    if (!given.empty())
        CallerLineSetting = given;
    else if (call.CommType > 0)
        CallerLineSetting = (call.CommType == 2 ? "telnet:" : "fd:") + std::to_string(call.Handle);
    // A BBS that writes comm type 2 speaks telnet with the client itself and
    // has set its modes already; offers of ours would only reach the screen.
    if (given.empty() && call.CommType == 2)
        CallerLineOffers = Platform::TelnetOffers::LeftOut;
    OpenCallLine();
}
