// The door link: the call's facts from the drop file, colour output to the
// caller and the local screen, key and line input with the carrier, time
// and inactivity watch, file display, and the one end of every call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// "dorinfo1.def" in the configured directory; empty when there is none.
extern std::string DropFileOverride;

void InitDoor();
// Fills DropInfo from "dorinfo1.def" in the directory (empty: the current
// one) and opens the caller's line, or ends the call with code 5 or 6.
void ReadDropFile(std::string_view directory);
// The directory with exactly one trailing "/", or the end with code 6.
std::string CheckDirectory(std::string_view directory);
bool FileExists(std::string_view name);
bool IsDirectory(std::string_view name);
std::string UpperString(std::string_view text);
// A key with a to z turned to upper case, for the questions that take
// either case.
char UpperKey(char key);

// The drop file's twelve lines read into a DropFileInfo (no file access);
// shared by ReadDropFile and the tests.
DropFileInfo ParseDropFile(std::string_view contents);

// ---- Terminal output and colour -------------------------------------------------

struct ColorTriple {
    uint8_t Background;
    uint8_t Foreground;
    uint8_t Blink;
};

// The colour last used by PrintLine/Print; starts white on black, steady.
extern ColorTriple CurrentColor;

void PrintLine(uint8_t background, uint8_t foreground, uint8_t blink, std::string_view text);
void Print(uint8_t background, uint8_t foreground, uint8_t blink, std::string_view text);
void NewLine();
void SetColor(uint8_t background, uint8_t foreground, uint8_t blink);
void EraseChar();
void PrintInt(uint8_t background, uint8_t foreground, uint8_t blink, long value);
// Fixed point with two decimals: 500 shows as 500.00.
void PrintReal(uint8_t background, uint8_t foreground, uint8_t blink, double value);
void PrintComma(uint8_t foreground);
void SendSerialChar(uint8_t byte);
bool TransmitterEmpty();

// The SGR sequence SetColor sends for a colour.
std::string SgrSequence(uint8_t background, uint8_t foreground, uint8_t blink);
// The text PrintReal shows for a value.
std::string FormatReal(double value);

// ---- Keyboard and modem input, inactivity and time limit ---------------------------

// Minute of the day seen at the last clock check.
extern uint16_t LastMinute;
// What IdleCountdown starts from at each wait for a key.
extern uint8_t InactivityLimit;

char GetKey();
std::string InputLine(int maxLength, bool upperCase);
void PromptAndWait(std::string_view prompt, uint8_t foreground);
void PressReturn();
std::string ProperCase(std::string_view text);
void CheckCall();
void MinuteTick();
bool CarrierDetected();
bool SerialCharReady();
uint8_t ReceiveSerialChar();

// A pause of the given milliseconds.
void Delay(int milliseconds);
// Seeds the random generator from the time of day.
void Randomize();

// Starts the program file of that name in the current directory (found
// whatever its case), with no arguments and the terminals as they were
// before the game, and waits for it; false when it could not be started.
bool RunProgramFile(std::string_view name);

// ---- Text and ANSI file display ---------------------------------------------------

void ShowTextFile(uint8_t color, uint8_t pauseMode, std::string_view name);
void ShowAnsiFile(std::string_view name);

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

// From here on every end of the program passes through ExitHandler.
void InstallExitHandler();
// Ends the program with the exit code (through ExitHandler once installed).
[[noreturn]] void EndCall(int code);
// Ends the program as a run-time error: the error report, nothing saved.
[[noreturn]] void RunTimeError(int errorNumber, int sourceLine);
void ReportExitReason(int code);

// One line for the sysop on the local screen (standard error when the
// caller's line is standard output, or when the run ends before the drop
// file has said what the line is), never to the caller.
void Diagnostic(std::string_view line);
// One line of a run without a call (--help, --version): standard output.
void PrintConsoleLine(std::string_view line);
