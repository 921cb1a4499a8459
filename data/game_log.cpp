#include "data/game_log.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/game_files.h"
#include "data/player_record.h"
#include "platform/checked_files.h"
#include "door/door_link.h"
#include "platform/file_locks.h"
#include "data/game_config.h"

namespace {

constexpr size_t LogLines = 100;
constexpr size_t LogWidth = 80;

std::string TwoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string FormatLogLine(std::string_view text)
{
    const ClockReading now = ReadClock();
    if (text == "DATE") {
        return "**** Log entries for " + TwoDigits(now.Month) + "/" + TwoDigits(now.Day) + "/" +
               std::to_string(now.Year) + " ****";
    }
    const std::string time = TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute);
    if (!text.empty() && text[0] == '*')
        return time + " - NEW PLAYER => " + CurrentPlayer.Alias.Get() + " of The " + CurrentPlayer.ShipName.Get();
    return time + " - " + CurrentPlayer.Alias.Get() + " " + std::string(text);
}

} // namespace

void LogEvent(std::string_view text)
{
    const std::string line = FormatLogLine(text.substr(0, 255)).substr(0, LogWidth);
    const LockedStep step(GameLock::Log);
    if (!FileExists(LogFileName))
        CreateEmptyFile(LogFileName);
    std::vector<std::string> lines = ReadTextLines(LogFileName, LogWidth);
    // Keep the newest 99 so that there are 100 with the new one.
    if (lines.size() >= LogLines)
        lines.erase(lines.begin(), lines.end() - (LogLines - 1));
    lines.push_back(line);
    WriteTextLines(LogFileName, lines);
}

void LogEvent(std::string_view text, StepJournal* step)
{
    const std::string line = FormatLogLine(text.substr(0, 255)).substr(0, LogWidth);
    step->Hold(GameLock::Log);
    std::vector<std::string> lines;
    if (const std::string* pending = step->Pending(LogFileName))
        lines = SplitTextLines(*pending, LogWidth);
    else if (FileExists(LogFileName))
        lines = ReadTextLines(LogFileName, LogWidth);
    if (lines.size() >= LogLines)
        lines.erase(lines.begin(), lines.end() - (LogLines - 1));
    lines.push_back(line);
    std::string contents;
    for (const std::string& kept : lines)
        contents += kept + "\r\n";
    step->WholeFile(LogFileName, std::move(contents));
}

void ShowShipsLog()
{
    const std::string rule = "  " + std::string(76, '=');
    PrintLine(Black, Yellow, Steady, rule);
    PrintLine(Black, White, Steady, "                                    SHIP'S LOG");
    PrintLine(Black, Yellow, Steady, rule);
    ShowTextFile(LightCyan, MorePrompt, LogFileShownName);
    NewLine();
    PrintLine(Black, Yellow, Steady, MakerCredit);
    NewLine();
    PressReturn();
}
