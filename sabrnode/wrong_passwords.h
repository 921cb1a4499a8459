// Wrong passwords by name, across every line and call: after five tries for
// a name within ten minutes that were not right, each further try for it
// waits, twice as long as the one before, and tries on several lines at
// once wait in turn, so that nobody can guess a password faster however
// many lines and calls they use. The node process keeps the tries in
// memory; a line process asks it over its channel (call_log.h) for a try
// before it checks a password, and tells it when one was right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Tries for a name within the window before its tries are spaced out.
constexpr int TriesBeforeDelay = 5;
constexpr int64_t TryWindowMs = 10 * 60 * 1000;
// The first wait, doubled for each try after it up to the longest, which
// stays below the three minutes of a logon so that a caller can sit it out.
constexpr int64_t FirstDelayMs = 5 * 1000;
constexpr int64_t LongestDelayMs = 160 * 1000;
// Names kept at most, so that a flood of names cannot exhaust the node.
constexpr size_t MostWatchedNames = 4096;

// In the node: a try for the name (letter case aside) asked for at nowMs by
// a line that can wait at most mostWaitMs. The wait before the password may
// be checked; the try is taken (and counts as a wrong one until
// ForgetWrongPasswords) only where the line can wait that long.
struct PasswordTry {
    int64_t WaitMs = 0;
    bool Taken = true;
};
PasswordTry TakePasswordTry(std::string_view name, int64_t nowMs, int64_t mostWaitMs);
// A right password: the name's tries are forgotten.
void ForgetWrongPasswords(std::string_view name);
// How many names the node keeps tries of now.
size_t WatchedNames();

// Channel messages: a line asks for a try ("most wait:name") and tells a
// right password (the name); the node answers a try with its wait in
// milliseconds, as taken or as refused.
constexpr char PasswordTryKind = 'P';
constexpr char RightPasswordKind = 'R';
constexpr char TryTakenKind = 'W';
constexpr char TryRefusedKind = 'N';

// In a line process: asks the node for a try for the name that waits no
// later than the deadline (NowMs); false when no answer came by then or the
// node has gone.
bool AskForPasswordTry(std::string_view name, int64_t deadlineMs, PasswordTry* answer);
void TellRightPassword(std::string_view name);
