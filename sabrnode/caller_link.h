// The caller's connection in a line process: the socket and the telnet
// session on it, or for a browser caller the web front's socket
// (web_link.h), on which no protocol is spoken and the session keeps only
// the keys and the bytes waiting. A line process serves one caller, so
// there is one link.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/telnet_line.h"

struct CallerConnection {
    int Socket = -1;
    bool Web = false;      // a browser caller through the web front
    TelnetSession Telnet;  // keys from the caller, bytes for the caller
    bool Gone = false;     // the caller hung up or the socket failed
};

// This line's caller; opened by the line process, read by the logon and
// the relay.
extern CallerConnection Caller;

void OpenCallerLink(int socket, bool web);
// Sends what waits, tells a browser caller why the call ends, and closes.
void CloseCallerLink(std::string_view reason);

// Queues bytes for the caller: through telnet (0xFF doubled), or as they
// are for a browser.
void SendToCaller(std::string_view text);
// Takes in what the socket holds now; false once the caller has gone.
bool ReadFromCaller();
// Writes what the socket takes now without waiting.
void WriteToCaller();
// Writes everything that waits, for at most timeoutMs in all.
void FlushToCaller(int timeoutMs);

// Milliseconds of the monotonic clock.
int64_t NowMs();

// Reads what the caller sends, keys included, until the terminal type the
// client agreed to tell has come, the deadline (NowMs), a hang-up or a
// signal; at once when no type is coming.
void WaitForTerminalType(int64_t deadlineMs);

// What WaitForCallerKey gives instead of a key.
enum : int { KeyTimedOut = -1, KeyCallerGone = -2, KeyStopRequested = -3 };
// The caller's next key, sending what waits meanwhile; waits until the
// deadline (NowMs), the caller's hang-up or a stop signal.
int WaitForCallerKey(int64_t deadlineMs);
