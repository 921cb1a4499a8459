// The clock, the waits for input and the pauses, and the hang-up signals
// that cut them short.
#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace Platform {

volatile sig_atomic_t HangupSignal = 0;

namespace {

// Set by another copy's AskToCheckCall, cleared when it is taken.
volatile sig_atomic_t CheckCallSignal = 0;

void OnHangupSignal(int signal)
{
    if (!HangupSignal)
        HangupSignal = signal;
}

void OnCheckCallSignal(int) { CheckCallSignal = 1; }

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
        action.sa_handler = OnCheckCallSignal;
        sigaction(CheckCallSignalNumber, &action, nullptr);
        sigset_t check;
        sigemptyset(&check);
        sigaddset(&check, CheckCallSignalNumber);
        sigprocmask(SIG_UNBLOCK, &check, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit fails the write like a full disk does.
    signal(SIGXFSZ, SIG_IGN);
}

void WaitForInput(int timeoutMs)
{
    FlushOutput();
    if (HangupSignal || CheckCallSignal)
        return;
    pollfd checks[2];
    nfds_t count = 0;
    if (Line.Carrier && Line.Input.Empty())
        checks[count++] = pollfd{Line.ReadDescriptor, POLLIN, 0};
    if (Keyboard.Open && !Keyboard.Ended && Keyboard.Keys.empty())
        checks[count++] = pollfd{Keyboard.Descriptor, POLLIN, 0};
    if ((Line.Carrier && !Line.Input.Empty()) || !Keyboard.Keys.empty())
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

bool CallCheckAsked()
{
    if (!CheckCallSignal)
        return false;
    CheckCallSignal = 0;
    return true;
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

namespace {

// The minute of the day last read from the wall clock, and the span of the
// coarse clock within which it surely still holds.
struct MinuteSeen {
    int MinuteOfDay = -1;
    int64_t From = 0;  // coarse nanoseconds: the minute's first
    int64_t Until = 0; // and the last that is surely still in it
};
MinuteSeen Seen;

// The coarse clock lags the wall clock by a tick or two (and that many
// times its speed-up under a sped-up faketime): within this much of a
// minute's end the wall clock itself is read.
constexpr int64_t CoarseLagNs = 2'000'000'000;

int64_t Nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

} // namespace

int ReadMinuteOfDay()
{
    // The coarse clock costs a few nanoseconds; the wall clock and the local
    // time are read only when it says the minute may have ended, or that the
    // clock was set back.
    timespec coarse{};
    clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    const int64_t now = Nanoseconds(coarse);
    if (now >= Seen.From && now < Seen.Until)
        return Seen.MinuteOfDay;
    timespec precise{};
    clock_gettime(CLOCK_REALTIME, &precise);
    const int64_t exact = Nanoseconds(precise);
    if (Seen.MinuteOfDay >= 0 && exact >= Seen.From && exact < Seen.Until + CoarseLagNs)
        return Seen.MinuteOfDay;
    tm local{};
    const time_t seconds = precise.tv_sec;
    localtime_r(&seconds, &local);
    Seen.MinuteOfDay = local.tm_hour * 60 + local.tm_min;
    Seen.From = (int64_t{seconds} - local.tm_sec) * 1'000'000'000;
    Seen.Until = Seen.From + 60'000'000'000 - CoarseLagNs;
    return Seen.MinuteOfDay;
}

} // namespace Platform
