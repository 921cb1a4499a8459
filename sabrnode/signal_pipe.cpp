/*
 * Turns signals into bytes on a pipe: the handler writes them and TakeSignals reads them back in
 * the program's normal flow. StartSignalPipe has to run first, and its handlers and the pipe ends
 * are shared by the whole process.
 */
#include "sabrnode/signal_pipe.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Both ends of the pipe; the handler writes the signal number as a byte.
int PipeEnds[2] = {-1, -1};

void OnSignal(int signal)
{
    // write may change errno under the code that was interrupted.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    (void)!write(PipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

void StartSignalPipe()
{
    for (int& end : PipeEnds) {
        if (end >= 0)
            close(end);
        end = -1;
    }
    if (pipe2(PipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        PipeEnds[0] = PipeEnds[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    for (int signal : {SIGCHLD, SIGHUP, SIGTERM, SIGINT})
        sigaction(signal, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int SignalPipe() { return PipeEnds[0]; }

SignalsSeen TakeSignals()
{
    SignalsSeen seen;
    char bytes[64];
    ssize_t got;
    // The pipe is non-blocking, so the read fails once it is empty instead of waiting.
    while ((got = read(PipeEnds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (bytes[i] == SIGCHLD)
                seen.ChildEnded = true;
            else
                seen.StopRequested = true;
        }
    }
    return seen;
}

void ResetSignalsForProgram()
{
    // An ignored signal, unlike a handler, stays ignored across exec, so SIGPIPE needs this too.
    for (int signal : {SIGCHLD, SIGHUP, SIGTERM, SIGINT, SIGPIPE})
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}
