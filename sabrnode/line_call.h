// One line's call, run in a process of its own: the logon, the drop file,
// the game on a pseudo-terminal, the bytes relayed both ways, the watch
// over a game that does not end, and the call's line in the log.
#pragma once

#include <string>

// Seconds between the steps that end a game after its carrier dropped:
// the hang-up itself, then SIGHUP, SIGTERM and SIGKILL.
constexpr int HangupStepSeconds = 3;
// A game still running this long after its minutes ran out is hung.
constexpr int CallGraceMinutes = 2;

// Serves the caller on the socket on the line (1..Lines) and ends the
// process; web: a browser caller's socket from the web front; local: the
// game's local channel (SABREWAKE_LOCAL), whose other end the node holds.
[[noreturn]] void RunLine(int line, int socket, const std::string& peer, bool web, int local);

// On the line's channel to the node: the game has started for the caller
// named (line to node); the sysop hangs the caller up, and adds minutes to
// the call (node to line).
constexpr char GameStartedKind = 'G';
constexpr char SysopHangupKind = 'H';
constexpr char SysopMinutesKind = 'A';
// The descriptor the game finds its local channel on.
constexpr int LocalChannelDescriptor = 3;

// The drop file of a call, twelve lines ended by CR LF.
std::string DropFileText(const std::string& firstName, const std::string& lastName, bool ansi);
