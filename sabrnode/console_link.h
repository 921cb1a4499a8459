// The sysop's console and the running node: a Unix socket "console" in the
// node directory (mode 0660: the node's account and its group may connect,
// no one else; no network). Both ways go frames of a kind byte, a length in
// two bytes (high first) and that many bytes, so that a web console can
// speak the same to the node as the terminal console does.
//
// The console sends commands (ConsoleCommandKind, one line of text) and,
// while attached to a line, keys (ConsoleKeysKind) that reach the game as
// the sysop's local keys. The node answers each command with one reply
// (ConsoleReplyKind: text lines, the first "ok" or "error: why"), sends an
// attached console the line's screen (ConsoleScreenKind: the screen drawn
// anew, then the game's local copy byte for byte as it comes, code page
// 437), and ConsoleDetachedKind when the attach ends (the reason).
//
// Commands: "lines" (one line per line, fields split by tabs: number,
// "free" or "call", caller, address, "telnet" or "web", minutes on, idle
// minutes, sysops watching, where the game is: the text of the cursor's
// row), "attach N", "detach", "hangup" (the attached
// line, or "hangup N"), "minutes M" (adds M, 1..255, to the attached
// line's call, or "minutes N M"); and the node's callers: "callers" (one
// line each: name, terminal, "locked out" or nothing), "remove First Last"
// (with the game's player), "lockout WHAT" and "unlock WHAT" (a name
// "First Last" or an address), "password First Last NEWPASSWORD", "sysop
// First Last" and "unsysop First Last" (the web console's sysops); and what
// the web console draws: "sea", "topten", "calls" (sysop_pictures.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr char ConsoleCommandKind = 'C';
constexpr char ConsoleKeysKind = 'K';
constexpr char ConsoleReplyKind = 'R';
constexpr char ConsoleScreenKind = 'S';
constexpr char ConsoleDetachedKind = 'D';

// The most bytes one frame carries; longer texts go in several frames.
constexpr size_t LongestConsoleFrame = 65535;

// The socket's name in the node directory.
inline constexpr const char* ConsoleSocketName = "console";

// Appends the frames of the text to out.
void AppendConsoleFrames(std::string* out, char kind, std::string_view text);

// Takes the first whole frame off the front of in; false while none is whole.
bool TakeConsoleFrame(std::string* in, char* kind, std::string* text);
