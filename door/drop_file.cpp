// The drop file and the call's setup.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/game_files.h"
#include "common/number_entry.h"

#include "door/checked_files.h"
#include "door/door_internal.h"
#include "door/door_link.h"
#include "door/platform.h"

DropFileInfo DropInfo;
std::string DropFileOverride;

namespace {

std::string Cut(std::string_view text, size_t width) { return std::string(text.substr(0, width)); }

// "first last", or "first" alone when the last name is empty, cut to 35.
std::string JoinName(const std::string& first, const std::string& last)
{
    if (last.empty())
        return Cut(first, 35);
    return Cut(first + " " + last, 35);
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
    // A file error from the first step on takes the door's error path, so
    // that the diagnostics held back so far come out before its report.
    SetFileErrorHandler(RunTimeError);
}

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
    info.SysopFirstName = Cut(lines[1], 35);
    info.SysopLastName = Cut(lines[2], 35);
    info.SysopName = JoinName(info.SysopFirstName, info.SysopLastName);
    const std::string& port = lines[3];
    if (port == "COM0") {
        info.LocalMode = true;
    } else if (port == "COM1" || port == "COM2" || port == "COM3" || port == "COM4") {
        info.LocalMode = false;
        info.PortNumber = static_cast<uint8_t>(port[3] - '1');
    }
    info.LineSettings = Cut(lines[4], 35);
    info.UserFirstName = Cut(lines[6], 35);
    info.UserLastName = Cut(lines[7], 35);
    info.UserName = JoinName(info.UserFirstName, info.UserLastName);
    info.UserCity = lines[8];
    info.AnsiGraphics = lines[9] == "1";
    // A security level beyond the signed 16-bit range grants nothing; minutes
    // beyond it are as many as the count holds.
    const int64_t security = ParseDropNumber(lines[10]);
    info.SecurityLevel = security >= INT16_MIN && security <= INT16_MAX ? static_cast<int16_t>(security) : 0;
    info.MinutesLeft = static_cast<int16_t>(std::clamp<int64_t>(ParseDropNumber(lines[11]), INT16_MIN, INT16_MAX));
    return info;
}

void ReadDropFile(std::string_view directory)
{
    std::string path;
    if (!DropFileOverride.empty())
        path = DropFileOverride;
    else if (directory.empty())
        path = DropFileName;
    else
        path = CheckDirectory(directory) + DropFileName;
    if (!FileExists(path))
        EndCall(DropFileMissing);
    DropInfo = ParseDropFile(ReadWholeFile(path));
    OpenCallLine();
}
