// The door link as the game and its data call it: the call's facts from the
// drop file, colour output to the caller and the local screen, key and line
// input (watched for the carrier, the time limit and inactivity inside), the
// clock, file display, other programs, and the one end of every call. What
// only the door link's own files share is in door_internal.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>

#include "common/clock_reading.h"
#include "common/letter_case.h"

// ---- Drop file and call setup ---------------------------------------------------

// The facts of the call, filled once by ReadDropFile.
struct DropFileInfo {
    std::string BbsName;
    std::string SysopFirstName;
    std::string SysopLastName;
    std::string SysopName;
    bool LocalMode = true;      // "COM0": no port, no carrier, time or idle watch
    uint8_t PortNumber = 0;     // 0..3 for COM1..COM4
    std::string LineSettings;
    std::string UserFirstName;
    std::string UserLastName;
    std::string UserName;       // the caller's full name, key of the user file
    std::string UserCity;
    bool AnsiGraphics = false;  // the caller's terminal takes ANSI colour
    int16_t SecurityLevel = 0;
    int16_t MinutesLeft = 0;    // counted down by the clock watch
};

// The call's facts; owned by the door link, UserName replaced by the
// start-up in cheat mode.
extern DropFileInfo DropInfo;

// An explicit drop file for this call (the program's argument), in place of
// "dorinfo1.def" in the configured directory; read as DOOR32.SYS when that
// is its name, whatever the letter case. Empty when there is none.
extern std::string DropFileOverride;

// The door link's defaults and the platform's start-up: from here on SIGHUP
// and SIGTERM end the call as a lost carrier at its next output or wait.
void InitDoor();
// Fills DropInfo from "dorinfo1.def" in the directory (empty: the current
// one), or from "door32.sys" where there is none, or from DropFileOverride,
// and opens the caller's line; or ends the call with code 5 or 6.
void ReadDropFile(std::string_view directory);
// Only "no such file" counts as missing; any other failure to look at the
// file ends the run as a run-time error with its DOS error number.
bool FileExists(std::string_view name, std::source_location where = std::source_location::current());
bool IsDirectory(std::string_view name, std::source_location where = std::source_location::current());
// The absolute path of a name in the current directory.
std::string FullPath(std::string_view name, std::source_location where = std::source_location::current());

// The value of an environment variable the sysop may set for the door;
// empty when it is unset.
std::string DoorSetting(std::string_view name);

// ---- Terminal output and colour -------------------------------------------------

// The PC text colours: any of the sixteen as a foreground, the first eight
// (Black to LightGrey) as a background.
enum PcColor : uint8_t {
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Brown = 6,
    LightGrey = 7,
    DarkGrey = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    White = 15,
};

// The blink flag of a colour: only 1 blinks.
enum BlinkMode : uint8_t {
    Steady = 0,
    Blinking = 1,
};

// Every output takes the background, the foreground and the blink flag:
// PrintLine(Black, Yellow, Steady, "...").
void PrintLine(PcColor background, PcColor foreground, BlinkMode blink, std::string_view text);
void Print(PcColor background, PcColor foreground, BlinkMode blink, std::string_view text);
void NewLine();
// A piece of text in a foreground colour of its own.
struct ColoredText {
    PcColor Foreground;
    std::string_view Text;
};
// The pieces one after another on one background, the same bytes as a Print
// of each (a PrintLine of the last with endLine), written in one go: a line
// of several colours among thousands, as on a crowded square.
void PrintPieces(PcColor background, BlinkMode blink, std::initializer_list<ColoredText> pieces, bool endLine);
void SetColor(PcColor background, PcColor foreground, BlinkMode blink);
void PrintInt(PcColor background, PcColor foreground, BlinkMode blink, long value);
// Fixed point with two decimals: 500 shows as 500.00.
void PrintReal(PcColor background, PcColor foreground, BlinkMode blink, double value);

// ---- Keyboard and modem input, inactivity and time limit ---------------------------

// The cursor keys of the caller's terminal and of the local keyboard.
enum class CursorKey : uint8_t { None, Up, Down, Right, Left };

// One key as it was pressed: a character, or a cursor key.
struct KeyPress {
    char Character = 0; // when Cursor is None
    CursorKey Cursor = CursorKey::None;
};

// The next key or cursor key, no echo. A terminal's escape sequence is one
// key: a cursor key, or, for every other one (Home, End, Delete, the
// function keys), passed over as though it had not come; so are the local
// keyboard's other extended keys. ESC followed by anything but "[" or "O",
// or by nothing within a moment, is the Escape key, 27, and what followed
// it the next key.
KeyPress GetKeyPress();
// The next key, no echo; cursor keys are passed over as well.
char GetKey();
std::string InputLine(int maxLength, bool upperCase);
void PromptAndWait(std::string_view prompt, PcColor foreground);
void PressReturn();

// ---- Clock -----------------------------------------------------------------------------

// The local date and time now.
ClockReading ReadClock();
// A pause of the given milliseconds.
void Delay(int milliseconds);
// Seeds the random generator from the time of day.
void Randomize();

// ---- Text and ANSI file display ---------------------------------------------------

// What ShowTextFile does after every 24th line.
enum PauseMode : uint8_t {
    NoPause = 0,
    PausedPrompt = 1, // "---PAUSED---" and any key
    MorePrompt = 2,   // "More? (Y,n) ": N stops the file
};

// Shows a text file in one colour (outside Blue..White: White), pausing as
// the mode says (above MorePrompt: NoPause). Returns how many lines its last
// page showed when the file ran past one page and no pause came after that
// page (0 otherwise), so that a caller who draws more below can let the
// caller read them first.
int ShowTextFile(PcColor color, PauseMode pauseMode, std::string_view name);
void ShowAnsiFile(std::string_view name);

// ---- Other programs ----------------------------------------------------------------

// Starts the program file of that name in the current directory (found
// whatever its case), with no arguments and the terminals as they were
// before the game, and waits for it; false when it could not be started.
bool RunProgramFile(std::string_view name);

// ---- End of the call and exit reasons ------------------------------------------------

enum ExitCode : int {
    NormalEnd = 0,
    CarrierLost = 1,
    TimeLimitExceeded = 2,
    UserInactive = 3,
    DropFileMissing = 5,
    DirectoryUnusable = 6,
};

// The saves that the end of a call makes, registered by the game data so
// that the door link never calls up into it.
using SaveOperation = void (*)();
void SetEndOfCallSaves(SaveOperation saveShips, SaveOperation savePlayer);

// Whether this call still owns the player's record, registered by the game
// data once the call has claimed it: the full look (check) every minute and
// at once when the newer call's copy asks for it, and at every key a glance
// (one read) whose no the full look confirms, so that a copy that cannot be
// asked (another account, another host) still ends at its next key. When
// it says no, a newer call of the same player has taken over, and this one
// ends at once.
using OwnershipCheck = bool (*)();
void SetCallOwnershipCheck(OwnershipCheck check, OwnershipCheck glance);
// Ends the call as one taken over by a newer call of the same player: a line
// to the caller, the report, exit code 1, and the end's saves, which put
// what this call had not saved yet on the record for the newer one. Does
// nothing when the end of the call is already under way.
void EndTakenOverCall();

// From here on every end of the program passes through ExitHandler.
void InstallExitHandler();
// Ends the program with the exit code (through ExitHandler once installed).
[[noreturn]] void EndCall(int code);

// One line for the sysop, never to the caller: always to the report file
// SABR.ERR in the game directory, and to the local screen where standard
// output is that (where it is the caller's line, or before the drop file
// has said, to standard error only when it is a file or a terminal other
// than the caller's).
void Diagnostic(std::string_view line);
// One line of a run without a call (--help, --version): standard output.
void PrintConsoleLine(std::string_view line);
// A fault in the command line, before the call begins: standard error.
void PrintConsoleError(std::string_view line);
