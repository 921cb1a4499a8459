// The logon of a caller: first and last name, then the password (a new name
// registers with a password typed twice), then the terminal's abilities.
#pragma once

#include "sabrnode/caller_file.h"

// A caller who types fewer than LogonKeysPerMinute keys in any minute of
// the logon is cut off, so that nobody holds a line by sending a key now
// and then: a caller logging on types far faster (a password alone takes
// seven keys). No key at all for the minute is the plainer case of it.
constexpr int LogonKeysPerMinute = 5;
constexpr int LogonMinuteSeconds = 60;
// The whole logon may take no longer than this, so that nobody holds a
// line by typing slowly.
constexpr int LogonLimitSeconds = 180;
// Wrong passwords (or failed choices of a new one) before the hang-up.
constexpr int PasswordTries = 3;
// How long the logon waits for a terminal type the client agreed to tell.
constexpr int TerminalTypeWaitMs = 2000;

struct LogonResult {
    CallerEntry Caller;  // the caller as registered, with the last call's answers
    bool Ansi = true;    // the terminal shows ANSI colour
    bool Utf8 = false;   // the caller wants UTF-8 in place of code page 437
    bool Registered = false; // registered in this call
};

// The answers a terminal type suggests for a caller not seen before: the
// terminals of BBS callers ("ansi-bbs", "syncterm", "cp437" ...) show code
// page 437, every other terminal of today UTF-8; only "dumb" lacks colour.
// An empty type (the client did not tell) counts as a terminal of today.
TerminalChoice GuessTerminal(std::string_view type);

enum class LogonEnd {
    LoggedOn,
    WrongPasswords,
    Idle,
    TooFewKeys,
    TooLong,
    TriesSpacedOut, // the name's next password try is further off than the logon's end
    HungUp,
    Stopped,
    CallersFileFailed,
    RegistrationsFull, // no more new callers from the address, or in all, this hour
    LockedOut, // the sysop has locked the name out
};

// Runs the logon on the line's caller link. Without askTerminal (a browser,
// whose terminal shows colour and UTF-8) the terminal questions are left
// out and both answers are yes.
LogonEnd RunLogon(LogonResult* result, bool askTerminal);
// How the log names an end of the logon.
const char* LogonEndText(LogonEnd end);
