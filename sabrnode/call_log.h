// The node's log: one line per call, per caller turned away and per start
// and stop, in "sabrnode.log" in the node directory and on standard output.
// Once the file reaches Config.LogKib it becomes "sabrnode.log.1" (the one
// before it goes), so the log keeps at most twice that.
// Only the node process writes it; a line process hands its lines to the
// node through its channel (a socket pair, which also carries the password
// tries of wrong_passwords.h), so that a call's last line appears only once
// its line is free again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Logs "YYYY-MM-DD HH:MM:SS text".
void LogNodeEvent(std::string_view text);
// The last line of a line's call.
void LogCallEnd(std::string_view text);

// In a line process: the channel to the node, and a message on it (its
// kind, the text, a line feed).
void SendLogThrough(int descriptor);
int NodeChannel();
void SendToNode(char kind, std::string_view text);
// The node's answer to what it was just asked: one line, its line feed
// left off; false when none came by the deadline (NowMs) or the node has
// gone.
bool AwaitNodeReply(int64_t deadlineMs, std::string* reply);
// In the node process: a stamped line to the log file and standard output.
void WriteLogLine(std::string_view line);

// Log messages on the channel: a kind byte, the stamped line, a line feed.
constexpr char LogLineKind = 'L';
constexpr char CallEndKind = 'F';

// A name as the log shows it: in quotes, anything unprintable as "?".
std::string LoggedName(std::string_view name);
