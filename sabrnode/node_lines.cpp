// The node's lines: a caller given a free line and its process started, the
// line's channel read and answered, the line freed and, with the node, stopped.
#include "sabrnode/node_lines.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sabrnode/call_log.h"
#include "sabrnode/caller_link.h"
#include "sabrnode/line_call.h"
#include "sabrnode/lockouts.h"
#include "sabrnode/node_children.h"
#include "sabrnode/node_config.h"
#include "sabrnode/node_listeners.h"
#include "sabrnode/registration_limits.h"
#include "sabrnode/signal_pipe.h"
#include "sabrnode/sysop_console.h"
#include "sabrnode/wrong_passwords.h"

std::vector<LineProcess> Lines;

namespace {

// Starts the line's process for the caller and hands it the socket.
void StartLine(size_t index, int socket, const std::string& address, const std::string& peer, bool web)
{
    int channel[2];
    int local[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        LogNodeEvent("line " + std::to_string(index + 1) + " cannot start for " + peer + ": " + std::strerror(errno));
        close(socket);
        return;
    }
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, local) != 0) {
        LogNodeEvent("line " + std::to_string(index + 1) + " cannot start for " + peer + ": " + std::strerror(errno));
        close(channel[0]);
        close(channel[1]);
        close(socket);
        return;
    }
    sigset_t before;
    const pid_t pid = ForkChild(&before);
    if (pid == 0) {
        CloseNodeDescriptors();
        close(channel[0]);
        close(local[0]);
        SendLogThrough(channel[1]);
        StartSignalPipe();
        sigprocmask(SIG_SETMASK, &before, nullptr);
        RunLine(static_cast<int>(index) + 1, socket, peer, web, local[1]);
    }
    close(channel[1]);
    close(local[1]);
    close(socket);
    if (pid < 0) {
        close(channel[0]);
        close(local[0]);
        LogNodeEvent("line " + std::to_string(index + 1) + " cannot start for " + peer + ": " + std::strerror(errno));
        return;
    }
    fcntl(channel[0], F_SETFL, fcntl(channel[0], F_GETFL) | O_NONBLOCK);
    fcntl(local[0], F_SETFL, fcntl(local[0], F_GETFL) | O_NONBLOCK);
    LineProcess& line = Lines[index];
    line = LineProcess{};
    line.Pid = pid;
    line.Channel = channel[0];
    line.Address = address;
    line.Peer = peer;
    line.Web = web;
    line.Local = local[0];
    line.StartedMs = NowMs();
    line.LastOutputMs = line.StartedMs;
}

// A line asks to try a password for a name ("most wait:name"): the answer
// goes back at once, the line does any waiting, and a wait is logged.
void AnswerPasswordTry(size_t index, const std::string& request)
{
    const LineProcess& line = Lines[index];
    const size_t colon = request.find(':');
    if (colon == std::string::npos)
        return;
    const std::string name = request.substr(colon + 1);
    const PasswordTry given = TakePasswordTry(name, NowMs(), std::strtoll(request.c_str(), nullptr, 10));
    const std::string answer = std::string(1, given.Taken ? TryTakenKind : TryRefusedKind) +
                               std::to_string(given.WaitMs) + "\n";
    if (line.Channel >= 0)
        (void)!send(line.Channel, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (given.Taken && given.WaitMs > 0)
        LogNodeEvent("line " + std::to_string(index + 1) + " " + LoggedName(name) + " from " + line.Peer + " waits " +
                     std::to_string((given.WaitMs + 999) / 1000) +
                     " seconds to try a password: too many wrong ones for the name lately");
}

// A line asks whether its caller may register, or takes the registration:
// the answer goes back at once, and a refusal is logged.
void AnswerRegistration(size_t index, bool take)
{
    const LineProcess& line = Lines[index];
    const RegistrationLimit limit = AskRegistration(line.Address, NowMs(), take);
    const std::string answer = std::string(1, RegistrationAnswerKind) + std::to_string(static_cast<int>(limit)) + "\n";
    if (line.Channel >= 0)
        (void)!send(line.Channel, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (limit == RegistrationLimit::AddressFull)
        LogNodeEvent("line " + std::to_string(index + 1) + " from " + line.Peer + " may not register: " +
                     std::to_string(Config.RegistrationsPerAddress) + " new callers from that address this hour");
    else if (limit == RegistrationLimit::NodeFull)
        LogNodeEvent("line " + std::to_string(index + 1) + " from " + line.Peer + " may not register: " +
                     std::to_string(Config.RegistrationsPerHour) + " new callers this hour");
}

} // namespace

void ReadLineChannel(size_t index)
{
    LineProcess& line = Lines[index];
    while (line.Channel >= 0) {
        char buffer[4096];
        const ssize_t got = read(line.Channel, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            break;
        if (got <= 0) {
            close(line.Channel);
            line.Channel = -1;
            break;
        }
        line.Pending.append(buffer, static_cast<size_t>(got));
    }
    size_t end;
    while ((end = line.Pending.find('\n')) != std::string::npos) {
        const std::string message = line.Pending.substr(0, end);
        line.Pending.erase(0, end + 1);
        if (message.size() < 2)
            continue;
        const std::string text = message.substr(1);
        switch (message[0]) {
        case CallEndKind: line.FinalLine = text; break;
        case PasswordTryKind: AnswerPasswordTry(index, text); break;
        case RightPasswordKind: ForgetWrongPasswords(text); break;
        case RegistrationCheckKind: AnswerRegistration(index, false); break;
        case RegistrationTakeKind: AnswerRegistration(index, true); break;
        case GameStartedKind: line.Caller = text; break;
        default: WriteLogLine(text);
        }
    }
}

void ReadLineScreen(size_t index)
{
    LineProcess& line = Lines[index];
    while (line.Local >= 0) {
        char buffer[4096];
        const ssize_t got = read(line.Local, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        if (got <= 0) {
            close(line.Local);
            line.Local = -1;
            return;
        }
        const std::string_view bytes(buffer, static_cast<size_t>(got));
        FeedScreen(&line.Screen, bytes);
        line.LastOutputMs = NowMs();
        ShowToWatchers(index, bytes);
    }
}

void SendToLocalChannel(size_t index, std::string_view bytes)
{
    const LineProcess& line = Lines[index];
    if (line.Local < 0)
        return;
    // A game that has stopped reading its keys loses them, as a keyboard's
    // buffer would: the node never waits for it.
    (void)!send(line.Local, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void TakeCaller(int socket, const std::string& address, bool web)
{
    const std::string peer = web ? address + " (web)" : address;
    if (AddressLockedOut(address)) {
        TurnAway(socket, peer, web, "This address may not call this board.", "address locked out");
        return;
    }
    const auto free = std::find_if(Lines.begin(), Lines.end(), [](const LineProcess& line) { return line.Pid == 0; });
    if (free == Lines.end()) {
        TurnAway(socket, peer, web, "Every line is busy. Please call again later.", "every line in use");
        return;
    }
    const int limit = Config.LinesPerAddress;
    const auto held = std::count_if(Lines.begin(), Lines.end(), [&address](const LineProcess& line) {
        return line.Pid != 0 && line.Address == address;
    });
    if (limit > 0 && held >= limit) {
        const std::string lines = std::to_string(limit) + (limit == 1 ? " line" : " lines");
        TurnAway(socket, peer, web, "No more than " + lines + " at once from one address. Please call again later.",
                 lines + " in use from that address");
        return;
    }
    StartLine(static_cast<size_t>(free - Lines.begin()), socket, address, peer, web);
}

void LineEnded(pid_t pid, int status)
{
    for (size_t i = 0; i < Lines.size(); ++i) {
        LineProcess& line = Lines[i];
        if (line.Pid != pid)
            continue;
        ReadLineChannel(i);
        ReadLineScreen(i);
        if (line.Channel >= 0)
            close(line.Channel);
        if (line.Local >= 0)
            close(line.Local);
        LineFreed(i);
        const std::string final = line.FinalLine;
        line = LineProcess{};
        if (!final.empty())
            WriteLogLine(final);
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            LogNodeEvent("line " + std::to_string(i + 1) + " ended abnormally");
    }
}

void StopLines()
{
    for (const LineProcess& line : Lines) {
        if (line.Pid > 0)
            kill(line.Pid, SIGTERM);
    }
    const int64_t deadline = NowMs() + (4 * HangupStepSeconds + 10) * 1000LL;
    for (;;) {
        ReapChildren();
        std::vector<pollfd> checks = {{SignalPipe(), POLLIN, 0}};
        for (const LineProcess& line : Lines) {
            if (line.Pid > 0 && line.Channel >= 0)
                checks.push_back({line.Channel, POLLIN, 0});
        }
        bool running = false;
        for (const LineProcess& line : Lines)
            running = running || line.Pid > 0;
        const int64_t left = deadline - NowMs();
        if (!running)
            return;
        if (left <= 0)
            break;
        poll(checks.data(), checks.size(), static_cast<int>(left));
        TakeSignals();
        for (size_t i = 0; i < Lines.size(); ++i)
            ReadLineChannel(i);
    }
    for (const LineProcess& line : Lines) {
        if (line.Pid > 0)
            kill(line.Pid, SIGKILL);
    }
    for (const LineProcess& line : Lines) {
        while (line.Pid > 0 && waitpid(line.Pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}
