// How a browser caller's call travels between sabrnode's processes. The
// web front (a process of its own, see web_front.h) speaks HTTP and
// WebSocket to the browser; for each caller it makes a pair of
// SOCK_SEQPACKET sockets, keeps one end and hands the other to the node,
// which gives it to a line process as that caller's line.
//
// On a caller's line each record is one message: from the web front, the
// caller's keys as the browser sent them; from the line, a kind byte and
// its text (below).
#pragma once

#include <cstddef>
#include <string>

// Records from the line to the web front.
constexpr char WebOutputRecord = 'D'; // bytes for the browser terminal
constexpr char WebEndRecord = 'E';    // the call is over; the reason shown with it
constexpr char WebBusyRecord = 'B';   // no line is free for the caller; the message shown

// The most text in one record, its kind byte aside.
constexpr size_t WebRecordText = 4096;

// Messages from the web front to the node, on the channel made at start
// (and the one answer back, WebTryAnswerMessage).
constexpr char WebReadyMessage = 'R';  // the web front serves; the address it shows
constexpr char WebCallerMessage = 'C'; // a caller: the peer's address, the line's socket attached
constexpr char WebLogMessage = 'L';    // a line for the node's log
constexpr char WebSysopMessage = 'S';  // a sysop's web console: the name, its console socket attached
// A sysop's logon on the web port asks the node for a password try as a
// line does (wrong_passwords.h): "number\tFirst Last"; the node answers
// "number\twait in milliseconds" (WebTryAnswerMessage, from the node to
// the web front), and is told of a right password (the name).
constexpr char WebPasswordTryMessage = 'P';
constexpr char WebRightPasswordMessage = 'G';
constexpr char WebTryAnswerMessage = 'W';

// Sends a message with a descriptor attached (or -1 for none); false when
// the channel did not take it.
bool SendChannelMessage(int channel, char kind, const std::string& text, int descriptor);
// The next message of the channel: its kind and text, and the descriptor
// attached or -1. False when nothing waits or the channel has ended
// (*ended then true).
bool ReceiveChannelMessage(int channel, char* kind, std::string* text, int* descriptor, bool* ended);
