// Shared between the door link's own files (and its tests); not for the
// game or its data, which call door_link.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_link.h"
#include "platform/platform.h"

// ---- Drop file and call setup ---------------------------------------------------

// The directory with exactly one trailing "/", or the end with code 6.
std::string CheckDirectory(std::string_view directory);

// The drop file's twelve lines read into a DropFileInfo (no file access);
// shared by ReadDropFile and the tests.
DropFileInfo ParseDropFile(std::string_view contents);

// A DOOR32.SYS read into the call's facts (no file access): the handle is
// the caller's name, split at its first blank; emulation 1 and up is ANSI.
// Unless the line is given elsewhere (lineGiven: SABREWAKE_COM1 is set),
// the comm type of line 1 makes the call local (0), or remote on the
// descriptor of line 2, as a plain line (1) or speaking telnet (2).
struct Door32Call {
    DropFileInfo Info;
    int CommType = 0;
    std::string HandleLine; // line 2 as it stands
    int Handle = -1;        // its number; -1 when it is none
    std::string Trouble;    // what is wrong with the file; empty when nothing
};
Door32Call ParseDoor32File(std::string_view contents, bool lineGiven);

// Where the caller is, as SABREWAKE_COMn says it (empty: standard input and
// output); set by ReadDropFile for a remote call.
extern std::string CallerLineSetting;
// Whether the line's telnet starts with the door's offers: left out for a
// DOOR32.SYS of comm type 2, whose BBS has negotiated with the client.
extern Platform::TelnetOffers CallerLineOffers;
// The reason line of an end with code 5: which drop file was not found, or
// what is wrong with the one that was.
extern std::string DropFileTrouble;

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
// the carrier, a hang-up signal, a newer call's request to look whether the
// call is still its own, and a new minute for MinuteTick.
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
// The directory the run was started in, as CheckDirectory reads it before
// it leaves it for a moment: the report file SABR.ERR is there.
void SetReportDirectory(std::string_view directory);

// Lets the diagnostics held back so far out to where they belong.
void ReleaseDiagnosticsAfterLineOpened();
