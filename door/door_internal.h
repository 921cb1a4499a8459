// Shared between the door link's own files (and its tests); not for the
// game or its data, which call door_link.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_link.h"

// ---- Drop file and call setup ---------------------------------------------------

// The directory with exactly one trailing "/", or the end with code 6.
std::string CheckDirectory(std::string_view directory);

// The drop file's twelve lines read into a DropFileInfo (no file access);
// shared by ReadDropFile and the tests.
DropFileInfo ParseDropFile(std::string_view contents);

// Opens the caller's line (a remote call) and the local keyboard once the
// drop file has said what the call is, and lets diagnostics out.
void OpenCallLine();

// ---- Terminal output and colour -------------------------------------------------

struct ColorTriple {
    PcColor Background;
    PcColor Foreground;
    BlinkMode Blink;
};

// The colour last used by PrintLine/Print; starts white on black, steady.
extern ColorTriple CurrentColor;

// Takes back the last character shown: backspace, blank, backspace.
void EraseChar();
// One byte to the caller's line; a failing write shows as a lost carrier
// at the next check.
void SendSerialChar(uint8_t byte);

// The SGR sequence SetColor sends for a colour.
std::string SgrSequence(PcColor background, PcColor foreground, BlinkMode blink);
// The text PrintReal shows for a value.
std::string FormatReal(double value);

// ---- Keyboard and modem input, inactivity and time limit ---------------------------

// Minute of the day seen at the last clock check.
extern uint16_t LastMinute;
// What IdleCountdown starts from at each wait for a key.
extern uint8_t InactivityLimit;

// The one watch over a remote call, from inside every output and input:
// the carrier, a hang-up signal, and a new minute for MinuteTick.
void CheckCall();
// A minute of the call gone: the time limit, and the idle countdown while
// a key is awaited.
void MinuteTick();
bool CarrierDetected();
bool SerialCharReady();
uint8_t ReceiveSerialChar();

// Ends the call as a lost carrier once SIGHUP or SIGTERM has come.
void WatchHangupSignal();

// ---- End of the call and exit reasons ------------------------------------------------

// Ends the program as a run-time error: the error report, nothing saved.
[[noreturn]] void RunTimeError(int errorNumber, int sourceLine);
// The end-of-call report's reason line for the exit code, then the saves.
void ReportExitReason(int code);

// Lets the diagnostics held back so far out to where they belong.
void ReleaseDiagnosticsAfterLineOpened();
