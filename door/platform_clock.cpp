// The clock, the waits for input and the pauses, and the hang-up signals
// that cut them short.
#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "door/platform.h"
#include "door/platform_internal.h"

namespace Platform {

volatile sig_atomic_t HangupSignal = 0;

namespace {

void OnHangupSignal(int signal)
{
    if (!HangupSignal)
        HangupSignal = signal;
}

} // namespace

void StartSignals(HangupSignals hangup)
{
    if (hangup != HangupSignals::Default) {
        struct sigaction action {};
        action.sa_handler = OnHangupSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: a wait returns at once
        sigaction(SIGHUP, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        if (hangup == HangupSignals::WatchedWithInterrupt)
            sigaction(SIGINT, &action, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit fails the write like a full disk does.
    signal(SIGXFSZ, SIG_IGN);
}

void WaitForInput(int timeoutMs)
{
    FlushOutput();
    if (HangupSignal)
        return;
    pollfd checks[2];
    nfds_t count = 0;
    if (Line.Carrier && Line.Input.empty())
        checks[count++] = pollfd{Line.ReadDescriptor, POLLIN, 0};
    if (Keyboard.Open && !Keyboard.Ended && Keyboard.Keys.empty())
        checks[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
    if ((Line.Carrier && !Line.Input.empty()) || !Keyboard.Keys.empty())
        return;
    poll(checks, count, timeoutMs);
}

void PauseMilliseconds(int milliseconds)
{
    FlushOutput();
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR && !HangupSignal) {
    }
}

bool HangupRequested() { return HangupSignal != 0; }
int HangupSignalNumber() { return HangupSignal; }

std::string HangupSignalName()
{
    switch (HangupSignal) {
    case SIGHUP: return "SIGHUP";
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "signal " + std::to_string(HangupSignal);
    }
}

ClockReading ReadClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                        local.tm_hour,        local.tm_min,     local.tm_sec,
                        static_cast<int>(now.tv_nsec / 10000000L)};
}

} // namespace Platform
