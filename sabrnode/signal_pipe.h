// Signals as bytes on a pipe, so that one poll() waits for sockets,
// terminals and signals alike: SIGCHLD (a child ended) and SIGHUP, SIGTERM,
// SIGINT (the node is told to stop).
#pragma once

// Makes the pipe afresh (a forked line process calls it again) and installs
// the handlers; SIGPIPE is ignored.
void StartSignalPipe();
// The end to poll for reading.
int SignalPipe();

struct SignalsSeen {
    bool ChildEnded = false;
    bool StopRequested = false;
};
// Empties the pipe and says what came since the last call.
SignalsSeen TakeSignals();

// Default handling and no blocked signals, for a program about to start.
void ResetSignalsForProgram();
