// The web front's lifecycle in the node: its process (web_front.h) started,
// awaited, read for callers and log lines, started again after it died and
// stopped with the node.
#pragma once

#include <cstdint>

#include <sys/types.h>

// The web front, when the node serves browsers: its process, the channel
// on which it hands over callers and the web port, which the node keeps
// so that a web front that died can be started again.
struct WebFrontProcess {
    pid_t Pid = 0;
    int Channel = -1;
    int Listener = -1;
    int64_t RestartAtMs = -1; // when to start it again; -1: not waiting
};
// Set by StartWebFront, cleared by WebFrontEnded and StopWebFront; the web
// port is opened at start.
extern WebFrontProcess Web;

// Starts the web front on the web port; false when it cannot be.
bool StartWebFront();

// Waits for the web front to say it serves; false when it ended instead.
bool WaitForWebFront();

// What the web front sends: callers for a line, lines for the log.
void ReadWebChannel();

// The web front's process has ended: its last messages are taken and,
// unless the node is stopping, it is started again a second later.
void WebFrontEnded();

// The web front ends on the end of its channel, once the browsers have
// been told why their calls ended; it is killed if it takes longer.
void StopWebFront();
