// The node's lines: the process serving each line's call and its channel to
// the node; a caller given a free line, a line freed as its process ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <sys/types.h>

// The process serving a line and its channel to the node: log lines, and
// password tries, which the node answers.
struct LineProcess {
    pid_t Pid = 0;          // 0 while the line is free
    int Channel = -1;
    std::string Pending;    // bytes from the channel, not yet a whole line
    std::string FinalLine;  // the call's last line, logged once the line is free
    std::string Address;    // the caller's (caller_address.h)
    std::string Peer;       // the caller as the log shows it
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

// Frees the line whose process has ended (status as waitpid gives it) and
// logs its call's last line, or that the line ended abnormally.
void LineEnded(pid_t pid, int status);

// Tells every line process to end its call and waits for them; those that
// do not end within the time it takes a game to be stopped are killed.
void StopLines();
