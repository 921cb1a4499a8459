// The one end of every call: the report for the sysop, the saves, the code.
#include <string>
#include <vector>

#include "door/checked_files.h"
#include "door/door_internal.h"
#include "door/door_link.h"
#include "door/platform.h"

namespace {

bool HandlerInstalled = false;
SaveOperation SaveShipsAtEnd = nullptr;
SaveOperation SavePlayerAtEnd = nullptr;
// A newer call of the same player took over: the end saves nothing.
bool TakenOver = false;

// Where the sysop's diagnostics go. Until the drop file has said whether
// standard output is the caller's line they are held back; from then on
// the platform sends them to the local screen, or to standard error when
// there is none. A run that ends before the line is known cannot tell, so
// it gives them and its report to standard error, never to the caller.
enum class DiagnosticRoute { HeldBack, ByTheLine, StandardError };
DiagnosticRoute Route = DiagnosticRoute::HeldBack;
std::vector<std::string> PendingDiagnostics;

void WriteDiagnostic(std::string_view line)
{
    if (Route == DiagnosticRoute::StandardError)
        Platform::WriteErrorLine(line);
    else
        Platform::WriteDiagnosticLine(line);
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

void Diagnostic(std::string_view line)
{
    if (Route == DiagnosticRoute::HeldBack)
        PendingDiagnostics.emplace_back(line);
    else
        WriteDiagnostic(line);
}

void PrintConsoleLine(std::string_view line) { Platform::WriteDiagnosticLine(line); }

void ReleaseDiagnosticsAfterLineOpened() { ReleaseDiagnostics(DiagnosticRoute::ByTheLine); }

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
    NewLine();
    PrintLine(0, 14, 0, "You have come aboard on another line, mate. This one casts off!");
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
    if (TakenOver) {
        Diagnostic("Taken over by a newer call of the same player; nothing saved");
        return;
    }
    switch (code) {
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
        Diagnostic("Unable to find DORINFO1.DEF");
        Diagnostic("Consult your BBS documentation regarding this file.");
        break;
    default:
        break;
    }
    if (SaveShipsAtEnd)
        SaveShipsAtEnd();
    if (SavePlayerAtEnd)
        SavePlayerAtEnd();
}
