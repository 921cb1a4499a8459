// The one end of every call: the report for the sysop, the saves, the code.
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
SaveOperation SaveShipsAtEnd = nullptr;
SaveOperation SavePlayerAtEnd = nullptr;
// A newer call of the same player took over: the end saves what this one
// has not saved yet, for the newer one to go on from.
bool TakenOver = false;

// Where the sysop's diagnostics go. Until the drop file has said whether
// standard output is the caller's line they are held back; from then on
// the platform sends them to the local screen, or to standard error when
// there is none, or, when standard error is the caller's line too, to the
// report file. A run that ends before the line is known cannot tell, so
// it gives them and its report to standard error.
enum class DiagnosticRoute { HeldBack, ByTheLine, ReportFile, StandardError };
DiagnosticRoute Route = DiagnosticRoute::HeldBack;
std::vector<std::string> PendingDiagnostics;

// The report file keeps the newer half of itself once it would pass this
// size: the reports of a few hundred calls.
constexpr int64_t ReportFileLimit = 64 * 1024;
bool ReportFileBegun = false; // this run's heading is in the report file

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The line before a run's first report line: its date, time and caller.
std::string ReportHeading()
{
    const ClockReading now = ReadClock();
    return "--- " + std::to_string(now.Year) + "-" + TwoDigits(now.Month) + "-" + TwoDigits(now.Day) + " " +
           TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute) + ":" + TwoDigits(now.Second) + " " + DropInfo.UserName;
}

// Appends one line to the report file in the game directory, CR LF ended
// as the game's other text files. The file is the sysop's, not the call's:
// a failure here loses the line and ends nothing.
void AppendToReportFile(std::string_view line)
{
    std::string text;
    if (!ReportFileBegun) {
        ReportFileBegun = true;
        text = ReportHeading() + "\r\n";
    }
    text.append(line);
    text += "\r\n";
    Platform::OpenFile file;
    if (Platform::CreateEmptyFile(ReportFileName) != 0 || Platform::OpenForUpdate(ReportFileName, &file) != 0)
        return;
    int64_t size = 0;
    const bool fits = Platform::FileSize(file, &size) == 0 &&
                      size + static_cast<int64_t>(text.size()) <= ReportFileLimit;
    if (fits)
        Platform::WriteAt(file, size, text.data(), text.size());
    Platform::CloseFile(&file);
    if (fits)
        return;
    // Too long: the newer half stays, from the start of a line.
    std::string kept;
    Platform::ReadWholeFile(ReportFileName, &kept);
    const size_t half = ReportFileLimit / 2;
    if (kept.size() > half) {
        const size_t lineEnd = kept.find('\n', kept.size() - half);
        kept.erase(0, lineEnd == std::string::npos ? kept.size() : lineEnd + 1);
    }
    Platform::ReplaceWholeFile(ReportFileName, kept + text);
}

void WriteDiagnostic(std::string_view line)
{
    switch (Route) {
    case DiagnosticRoute::StandardError: Platform::WriteErrorLine(line); break;
    case DiagnosticRoute::ReportFile: AppendToReportFile(line); break;
    default: Platform::WriteDiagnosticLine(line); break;
    }
}

void ReleaseDiagnostics(DiagnosticRoute route)
{
    Route = route;
    for (const std::string& line : PendingDiagnostics)
        WriteDiagnostic(line);
    PendingDiagnostics.clear();
}

// At the end of the run: whatever is still held back comes out first.
void ReleaseDiagnosticsAtEnd()
{
    if (Route == DiagnosticRoute::HeldBack)
        ReleaseDiagnostics(DiagnosticRoute::StandardError);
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
    ReleaseDiagnosticsAtEnd();
    Diagnostic("Program terminated");
    if (!runTimeError) {
        Diagnostic("Halt code = " + std::to_string(code));
        ReportExitReason(code);
    } else {
        Diagnostic("Run-time error occurred");
        Diagnostic("Exitcode = " + std::to_string(code));
        Diagnostic("Address of error:");
        Diagnostic("  Segment: 0");
        Diagnostic("  Offset:  " + std::to_string(sourceLine));
    }
    Platform::ExitProcess(code);
}

} // namespace

void Diagnostic(std::string_view text)
{
    // A name, a path or a drop file's line quoted in a diagnostic keeps only
    // its printable characters: no escape sequence reaches the sysop.
    const std::string line = PrintableName(text);
    if (Route == DiagnosticRoute::HeldBack)
        PendingDiagnostics.push_back(line);
    else
        WriteDiagnostic(line);
}

void PrintConsoleLine(std::string_view line) { Platform::WriteDiagnosticLine(line); }

void ReleaseDiagnosticsAfterLineOpened()
{
    ReleaseDiagnostics(Platform::DiagnosticsReachCaller() ? DiagnosticRoute::ReportFile : DiagnosticRoute::ByTheLine);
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
    ReleaseDiagnosticsAtEnd();
    Platform::ExitProcess(code);
}

void RunTimeError(int errorNumber, int sourceLine)
{
    if (HandlerInstalled)
        ExitHandler(errorNumber, true, sourceLine);
    ReleaseDiagnosticsAtEnd();
    Diagnostic("Runtime error " + std::to_string(errorNumber) + " at line " + std::to_string(sourceLine) + ".");
    Platform::ExitProcess(errorNumber);
}

void ReportExitReason(int code)
{
    // A call taken over ends as a lost carrier, but that is not its reason.
    if (TakenOver)
        Diagnostic("Taken over by a newer call of the same player; its moves saved for it");
    switch (TakenOver ? NormalEnd : code) {
    case CarrierLost:
        Diagnostic("Carrier lost");
        break;
    case TimeLimitExceeded:
        Diagnostic("Time limit exceeded");
        break;
    case UserInactive:
        Diagnostic("User inactive for 5+ minutes");
        break;
    case DropFileMissing:
        Diagnostic(DropFileTrouble);
        Diagnostic("Consult your BBS documentation regarding this file.");
        break;
    default:
        break;
    }
    if (!TakenOver) // which has saved already
        SaveAtEnd();
}
