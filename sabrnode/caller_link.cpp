/*
 * Moves bytes between the caller's socket and the two queues in Caller.Telnet: Keys, received and
 * not yet used, and ToPeer, waiting to be sent. Telnet callers pass through the telnet session
 * both ways, while web callers' bytes go to and from the queues directly. Sending only queues;
 * WriteToCaller does the writing, and the waits call it first so that prompts go out.
 * OpenCallerLink must come first, since the loops rely on a non-blocking socket. Failures set
 * Caller.Gone, which ends the loops.
 */
#include "sabrnode/caller_link.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include "sabrnode/signal_pipe.h"
#include "sabrnode/web_link.h"

CallerConnection Caller;

namespace {

// Stops reading from the socket once this much waits for the game, and at
// the logon while this much waits for a caller who does not read.
constexpr size_t KeyBacklog = 65536;

// Leaves the descriptor open; CloseCallerLink closes it later.
void Hangup() { Caller.Gone = true; }

// One record to the web front: the kind, then the text; its size, or -1.
ssize_t SendRecord(char kind, std::string_view text)
{
    iovec parts[2] = {{&kind, 1}, {const_cast<char*>(text.data()), text.size()}};
    msghdr record {};
    record.msg_iov = parts;
    record.msg_iovlen = 2;
    // With MSG_NOSIGNAL a closed peer gives EPIPE here instead of a SIGPIPE that could end the
    // process.
    return sendmsg(Caller.Socket, &record, MSG_NOSIGNAL);
}

// One wait for the caller's bytes, sending what waits meanwhile; false when
// the deadline passed or a signal came (its byte stays in the pipe).
bool AwaitCaller(int64_t deadlineMs)
{
    WriteToCaller();
    const int64_t left = deadlineMs - NowMs();
    if (left <= 0 || Caller.Gone)
        return false;
    const size_t waiting = Caller.Telnet.ToPeer.size();
    pollfd checks[2] = {
        {Caller.Socket, static_cast<short>((waiting < KeyBacklog ? POLLIN : 0) | (waiting ? POLLOUT : 0)), 0},
        {SignalPipe(), POLLIN, 0},
    };
    // A timeout or an interrupted poll counts as true: the next round measures the deadline again
    // and finds a signal's byte still in the pipe.
    if (poll(checks, 2, static_cast<int>(left)) <= 0)
        return true;
    if (checks[0].revents & (POLLIN | POLLHUP | POLLERR))
        ReadFromCaller();
    return !(checks[1].revents & POLLIN);
}

} // namespace

int64_t NowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void OpenCallerLink(int socket, bool web)
{
    Caller.Socket = socket;
    Caller.Web = web;
    Caller.Gone = false;
    // ReadFromCaller and WriteToCaller loop until EAGAIN, so a blocking socket would hang the line
    // there.
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
    if (!web)
        StartTelnet(&Caller.Telnet, {.OfferCharacterMode = true,
                                     .OfferBinary = true,
                                     .AskTerminalType = true,
                                     .LoneLineFeedIsReturn = true});
}

void CloseCallerLink(std::string_view reason)
{
    // A second call, as when RelayCall has closed the link before EndLine, finds Socket at -1 and
    // sends nothing.
    if (Caller.Socket >= 0 && !Caller.Gone) {
        FlushToCaller(5000);
        if (Caller.Web && !Caller.Gone)
            SendRecord(WebEndRecord, reason.empty() ? "the call ended" : reason);
        shutdown(Caller.Socket, SHUT_WR);
        // What the caller still sends is read and dropped until it closes
        // too, so that a reset does not take the last words with it.
        const int64_t until = NowMs() + 2000;
        for (int64_t left; (left = until - NowMs()) > 0;) {
            pollfd check {Caller.Socket, POLLIN, 0};
            if (poll(&check, 1, static_cast<int>(left)) <= 0)
                break;
            char buffer[4096];
            const ssize_t got = recv(Caller.Socket, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
    }
    if (Caller.Socket >= 0)
        close(Caller.Socket);
    Caller.Socket = -1;
    Caller.Gone = true;
    StopTelnet(&Caller.Telnet);
}

void SendToCaller(std::string_view text)
{
    if (Caller.Gone)
        return;
    if (Caller.Web)
        Caller.Telnet.ToPeer.append(text);
    else
        TelnetSend(&Caller.Telnet, text);
}

bool ReadFromCaller()
{
    // The limit is tested before each read, so Keys can pass it by one buffer: 65535 waiting plus
    // 4096 read makes 69631 for a web caller.
    while (!Caller.Gone && Caller.Telnet.Keys.size() < KeyBacklog) {
        uint8_t buffer[4096];
        const ssize_t got = recv(Caller.Socket, buffer, sizeof buffer, 0);
        if (got > 0 && Caller.Web) {
            Caller.Telnet.Keys.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
            continue;
        }
        if (got > 0) {
            TelnetReceive(&Caller.Telnet, buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Reached on an orderly close (0) or a lasting error.
        Hangup();
    }
    return !Caller.Gone;
}

void WriteToCaller()
{
    std::string& out = Caller.Telnet.ToPeer;
    while (!Caller.Gone && !out.empty()) {
        const size_t size = Caller.Web ? std::min(out.size(), WebRecordText) : out.size();
        const ssize_t sent = Caller.Web ? SendRecord(WebOutputRecord, std::string_view(out.data(), size))
                                        : send(Caller.Socket, out.data(), size, MSG_NOSIGNAL);
        if (sent > 0) {
            // A record's sent size counts the kind byte too: 10 bytes of text return 11, yet only
            // 10 leave the queue.
            out.erase(0, Caller.Web ? size : static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        Hangup();
    }
    if (Caller.Gone)
        out.clear();
}

void FlushToCaller(int timeoutMs)
{
    const int64_t deadline = NowMs() + timeoutMs;
    WriteToCaller();
    while (!Caller.Gone && !Caller.Telnet.ToPeer.empty()) {
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return;
        pollfd check {Caller.Socket, POLLOUT, 0};
        // The result is not needed, as WriteToCaller discovers a failure and the loop tests the
        // deadline again.
        poll(&check, 1, static_cast<int>(left));
        WriteToCaller();
    }
}

void WaitForTerminalType(int64_t deadlineMs)
{
    // Keys that arrive meanwhile stay queued for WaitForCallerKey.
    while (Caller.Telnet.TypeState == TerminalTypeState::Coming && AwaitCaller(deadlineMs)) {
    }
}

int WaitForCallerKey(int64_t deadlineMs)
{
    for (;;) {
        WriteToCaller();
        // Queued keys come before a hang-up, stop or passed deadline, so typed-ahead input is
        // still delivered.
        if (!Caller.Telnet.Keys.empty()) {
            // Unsigned, so that byte 0xFF gives 255 and not -1, which is KeyTimedOut.
            const auto key = static_cast<unsigned char>(Caller.Telnet.Keys.front());
            Caller.Telnet.Keys.erase(0, 1);
            return key;
        }
        if (Caller.Gone)
            return KeyCallerGone;
        if (TakeSignals().StopRequested)
            return KeyStopRequested;
        if (NowMs() >= deadlineMs)
            return KeyTimedOut;
        AwaitCaller(deadlineMs);
    }
}
