// The one end of every call: the saves, the report for the sysop, the code.
#include <cstdint>
#include <string>
#include <vector>

#include "common/game_files.h"
#include "common/printable_name.h"

#include "platform/checked_files.h"
#include "door/door_internal.h"
#include "door/door_link.h"
#include "platform/platform.h"

namespace {

bool HandlerInstalled = false;
// The saves of the end are under way: a file error in them ends the run as
// that run-time error, whose code is the one the run ends with.
bool SavingAtEnd = false;
int CodeBeingSaved = 0;
SaveOperation SaveShipsAtEnd = nullptr;
SaveOperation SavePlayerAtEnd = nullptr;
// A newer call of the same player took over: the end saves what this one
// has not saved yet, for the newer one to go on from.
bool TakenOver = false;

// Where the sysop's diagnostics are shown besides the report file, which
// gets every one of them. Until the drop file has said what the caller's
// line is they are held back. Then they go to standard output where that
// is the local screen; where the caller is on standard output, to standard
// error only when it is surely the sysop's (a file, or a terminal other
// than the caller's), since a BBS may copy its door's standard error onto
// the caller's screen; else nowhere but the report file.
enum class Console { NotYetKnown, LocalScreen, StandardError, None };
Console Route = Console::NotYetKnown;
std::vector<std::string> HeldForConsole;
// Lines not yet in the report file: held back with the console's, or not
// written for want of room; tried again with the next line.
std::vector<std::string> OwedToReportFile;

// The report file keeps the newer half of itself once it would pass this
// size: the reports of a few hundred calls.
constexpr int64_t ReportFileLimit = 64 * 1024;
bool ReportFileBegun = false; // this run's heading is in the report file
// The directory the run was started in, which holds the report file;
// empty while it has not been read (the current directory is then that).
std::string StartDirectory;

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The line before a run's first report line: its date, time and caller.
std::string ReportHeading()
{
    const ClockReading now = ReadClock();
    std::string heading = "--- " + std::to_string(now.Year) + "-" + TwoDigits(now.Month) + "-" + TwoDigits(now.Day) +
                          " " + TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute) + ":" + TwoDigits(now.Second);
    if (!DropInfo.UserName.empty())
        heading += " " + DropInfo.UserName;
    return heading;
}

std::string ReportFilePath()
{
    return StartDirectory.empty() ? std::string(ReportFileName) : StartDirectory + "/" + ReportFileName;
}

// Appends the text to the report file, or leaves the file as it was. Past
// its limit the file keeps its newer half, from the start of a line.
int AppendText(const std::string& path, const std::string& text)
{
    Platform::OpenFile file;
    bool created = false;
    int error = Platform::OpenForUpdate(path, &file);
    if (error == 2) {
        error = Platform::CreateEmptyFile(path);
        created = error == 0;
        if (error == 0)
            error = Platform::OpenForUpdate(path, &file);
    }
    int64_t size = 0;
    if (error == 0)
        error = Platform::FileSize(file, &size);
    const bool fits = error == 0 && size + static_cast<int64_t>(text.size()) <= ReportFileLimit;
    if (fits && (error = Platform::WriteAt(file, size, text.data(), text.size())) != 0)
        Platform::TruncateFile(file, size);
    // The report need not reach the disk before the run ends: no call
    // waits on a sync for it.
    file.Writable = false;
    if (file.Descriptor >= 0 && Platform::CloseFile(&file) != 0 && error == 0)
        error = DiskWriteError;
    if (error == 0 && !fits) {
        std::string kept;
        error = Platform::ReadWholeFile(path, &kept);
        const size_t half = ReportFileLimit / 2;
        if (kept.size() > half) {
            const size_t lineEnd = kept.find('\n', kept.size() - half);
            kept.erase(0, lineEnd == std::string::npos ? kept.size() : lineEnd + 1);
        }
        if (error == 0)
            error = Platform::ReplaceWholeFile(path, kept + text);
    }
    // A report file that could not be written is not left behind empty.
    if (error != 0 && created)
        Platform::DeleteFile(path);
    return error;
}

// Writes the lines owed to the report file in the game directory, CR LF
// ended as the game's other text files. The file is the sysop's, not the
// call's: a failure here ends nothing, and the lines are tried again with
// the next one.
void WriteOwedLines()
{
    if (OwedToReportFile.empty())
        return;
    std::string text;
    if (!ReportFileBegun)
        text = ReportHeading() + "\r\n";
    for (const std::string& line : OwedToReportFile)
        text += line + "\r\n";
    if (AppendText(ReportFilePath(), text) == 0) {
        ReportFileBegun = true;
        OwedToReportFile.clear();
    }
    Platform::ForgetFileFailure();
}

void ShowOnConsole(const std::string& line)
{
    switch (Route) {
    case Console::LocalScreen:
        // A local console that went away takes nothing more, not even on
        // standard error.
        if (Platform::LocalScreenIsStandardOutput())
            Platform::WriteDiagnosticLine(line);
        break;
    case Console::StandardError: Platform::WriteErrorLine(line); break;
    default: break;
    }
}

void SetConsole(Console route)
{
    Route = route;
    for (const std::string& line : HeldForConsole)
        ShowOnConsole(line);
    HeldForConsole.clear();
}

// A run that ends before the caller's line is known cannot tell whether
// standard output is the caller's: only a standard error that is surely the
// sysop's shows its report.
void SetConsoleAtEnd()
{
    if (Route == Console::NotYetKnown)
        SetConsole(Platform::StandardErrorIsTheSysops() ? Console::StandardError : Console::None);
}

// The sysop's line on a failed file operation: the file, what was done to
// it and what the system said. Empty when the failure names none.
std::string FailedOperationLine()
{
    const Platform::FileFailure failure = Platform::LastFileFailure();
    if (failure.Error == 0)
        return "";
    std::string path = failure.Path;
    if (path == ".")
        Platform::GetCurrentDirectory(&path);
    else if (!path.empty() && path.front() != '/')
        Platform::FullPath(failure.Path, &path);
    std::string line = "Cannot " + failure.Operation + (path.empty() ? "" : " " + path) + ": " + failure.Words;
    if (SavingAtEnd)
        line += " (saving at the end of a call that ended with code " + std::to_string(CodeBeingSaved) + ")";
    return line;
}

// The end of every run: the report on the console and in the report file,
// after the room that this run's unfinished temporary files hold has been
// given back, so that a full disk still takes the report.
[[noreturn]] void EndRun(const std::vector<std::string>& report, int code)
{
    SetConsoleAtEnd();
    Platform::RemoveUnfinishedReplacements();
    for (const std::string& text : report) {
        const std::string line = PrintableName(text);
        ShowOnConsole(line);
        OwedToReportFile.push_back(line);
    }
    WriteOwedLines();
    Platform::ExitProcess(code);
}

// The reason lines of a report, by the exit code.
std::vector<std::string> ReasonLines(int code)
{
    // A call taken over ends as a lost carrier, but that is not its reason.
    if (TakenOver)
        return {"Taken over by a newer call of the same player; its moves saved for it"};
    switch (code) {
    case CarrierLost: return {"Carrier lost"};
    case TimeLimitExceeded: return {"Time limit exceeded"};
    case UserInactive: return {"User inactive for 5+ minutes"};
    case DropFileMissing: return {DropFileTrouble, "Consult your BBS documentation regarding this file."};
    default: return {};
    }
}

// The saves of the end of the call: the ship table, then the player.
void SaveAtEnd()
{
    if (SaveShipsAtEnd)
        SaveShipsAtEnd();
    if (SavePlayerAtEnd)
        SavePlayerAtEnd();
}

[[noreturn]] void ExitHandler(int code, bool runTimeError, int sourceLine)
{
    HandlerInstalled = false; // an error in here takes the default handling
    std::vector<std::string> report = {"Program terminated"};
    if (!runTimeError) {
        // The saves come before the report, so that a save that fails makes
        // the report the run-time error's, with the code the run ends with.
        if (!TakenOver) { // which has saved already
            SavingAtEnd = true;
            CodeBeingSaved = code;
            SaveAtEnd();
            SavingAtEnd = false;
        }
        report.push_back("Halt code = " + std::to_string(code));
        for (const std::string& line : ReasonLines(code))
            report.push_back(line);
    } else {
        for (const std::string& line : {std::string("Run-time error occurred"), "Exitcode = " + std::to_string(code),
                                        std::string("Address of error:"), std::string("  Segment: 0"),
                                        "  Offset:  " + std::to_string(sourceLine)})
            report.push_back(line);
        if (const std::string failed = FailedOperationLine(); !failed.empty())
            report.push_back(failed);
    }
    EndRun(report, code);
}

} // namespace

void Diagnostic(std::string_view text)
{
    // A name, a path or a drop file's line quoted in a diagnostic keeps only
    // its printable characters: no escape sequence reaches the sysop.
    const std::string line = PrintableName(text);
    OwedToReportFile.push_back(line);
    if (Route == Console::NotYetKnown) {
        HeldForConsole.push_back(line);
        return;
    }
    ShowOnConsole(line);
    WriteOwedLines();
}

void PrintConsoleLine(std::string_view line) { Platform::WriteDiagnosticLine(line); }

void PrintConsoleError(std::string_view line) { Platform::WriteErrorLine(PrintableName(line)); }

void ReleaseDiagnosticsAfterLineOpened()
{
    if (Platform::LocalScreenIsStandardOutput())
        SetConsole(Console::LocalScreen);
    else
        SetConsole(Platform::StandardErrorIsTheSysops() ? Console::StandardError : Console::None);
    WriteOwedLines();
}

void SetReportDirectory(std::string_view directory)
{
    if (StartDirectory.empty())
        StartDirectory = directory;
}

void SetEndOfCallSaves(SaveOperation saveShips, SaveOperation savePlayer)
{
    SaveShipsAtEnd = saveShips;
    SavePlayerAtEnd = savePlayer;
}

void InstallExitHandler()
{
    HandlerInstalled = true;
    SetFileErrorHandler(RunTimeError);
}

void EndTakenOverCall()
{
    if (!HandlerInstalled || TakenOver)
        return;
    TakenOver = true;
    // Saved before a word goes to the caller: a line that takes nothing
    // more keeps neither the moves nor the newer call waiting for them.
    SaveAtEnd();
    NewLine();
    PrintLine(Black, Yellow, Steady, "You have come aboard on another line, mate. This one casts off!");
    EndCall(CarrierLost);
}

void EndCall(int code)
{
    if (HandlerInstalled)
        ExitHandler(code, false, 0);
    EndRun({}, code);
}

void RunTimeError(int errorNumber, int sourceLine)
{
    if (HandlerInstalled || SavingAtEnd)
        ExitHandler(errorNumber, true, sourceLine);
    std::vector<std::string> report = {"Runtime error " + std::to_string(errorNumber) + " at line " +
                                       std::to_string(sourceLine) + "."};
    if (const std::string failed = FailedOperationLine(); !failed.empty())
        report.push_back(failed);
    EndRun(report, errorNumber);
}
