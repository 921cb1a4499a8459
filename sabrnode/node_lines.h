// The node's lines: the process serving each line's call and its channel to
// the node; the game's local channel and the screen kept from it; a caller
// given a free line, a line freed as its process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "sabrnode/line_screen.h"

// The process serving a line and its channel to the node: log lines, and
// password tries, which the node answers. The game's local channel
// (SABREWAKE_LOCAL) comes to the node itself: its screen, the sysop's keys.
struct LineProcess {
    pid_t Pid = 0;          // 0 while the line is free
    int Channel = -1;
    std::string Pending;    // bytes from the channel, not yet a whole line
    std::string FinalLine;  // the call's last line, logged once the line is free
    std::string Address;    // the caller's (caller_address.h)
    std::string Peer;       // the caller as the log shows it
    bool Web = false;       // a browser caller
    int Local = -1;         // the node's end of the game's local channel
    std::string Caller;     // the caller's name once the game has started; empty before
    int64_t StartedMs = 0;  // when the caller came (NowMs)
    int64_t LastOutputMs = 0; // when the game last wrote to its screen
    LineScreen Screen;        // the last screenful
};
// Every line of the node; index 0 is line 1. Sized at start; a line is
// taken by TakeCaller and freed by LineEnded.
extern std::vector<LineProcess> Lines;

// A free line for the caller from the address, or a busy answer: every
// line in use, or as many as one address may hold in use by this one.
void TakeCaller(int socket, const std::string& address, bool web);

// Takes the line process's messages: ordinary log lines are logged at
// once, the call's last one is kept for when the line is free, password
// tries are answered.
void ReadLineChannel(size_t index);

// Takes what the game wrote to its local channel: the line's screen, and
// the sysops watching it.
void ReadLineScreen(size_t index);
// The sysop's keys for the game, 255 doubled; a request of the local
// channel (Platform::LocalChannelRequest) goes as it is.
void SendToLocalChannel(size_t index, std::string_view bytes);

// Frees the line whose process has ended (status as waitpid gives it) and
// logs its call's last line, or that the line ended abnormally.
void LineEnded(pid_t pid, int status);

// Tells every line process to end its call and waits for them; those that
// do not end within the time it takes a game to be stopped are killed.
void StopLines();
