// The sysop's consoles on the node's Unix socket: who may connect is
// decided by the socket's mode (0660) and the node directory's; each
// console lists the lines, watches one (its screen drawn at once from the
// line's kept screen, then the game's bytes as they come), types into it,
// hangs its caller up or adds minutes. Every attach, hang-up and added
// minute is in the node's log with the sysop's account name.
#include "sabrnode/sysop_console.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/letter_case.h"
#include "platform/platform.h"
#include "sabrnode/call_log.h"
#include "sabrnode/caller_admin.h"
#include "sabrnode/caller_link.h"
#include "sabrnode/console_link.h"
#include "sabrnode/line_call.h"
#include "sabrnode/lockouts.h"
#include "sabrnode/node_config.h"
#include "sabrnode/node_lines.h"
#include "sabrnode/sysop_pictures.h"

namespace {

// A console connected to the node.
struct Console {
    int Socket = -1;
    std::string Sysop; // the account's name, as the log shows it
    std::string In;    // bytes not yet a whole frame
    std::string Out;   // frames not yet sent
    int Watching = -1; // the line's index while attached
};

int Listener = -1;
std::vector<Console> Consoles;
std::string SocketPath;

// A console this far behind is cut off rather than held in memory.
constexpr size_t LongestBacklog = 1 << 20;
// The most minutes one request adds, as the local channel carries them.
constexpr int MostMinutesAtOnce = 255;

std::string SysopOf(int socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return "(unknown account)";
    if (const passwd* account = getpwuid(peer.uid))
        return account->pw_name;
    return "uid " + std::to_string(peer.uid);
}

std::string LineName(size_t index) { return "line " + std::to_string(index + 1); }

void Reply(Console& console, const std::string& text) { AppendConsoleFrames(&console.Out, ConsoleReplyKind, text); }

void Detach(Console& console, const std::string& reason, bool logged)
{
    if (console.Watching < 0)
        return;
    if (logged)
        LogNodeEvent(LineName(static_cast<size_t>(console.Watching)) + " the sysop " + console.Sysop +
                     " stopped watching");
    AppendConsoleFrames(&console.Out, ConsoleDetachedKind, reason);
    console.Watching = -1;
}

// Where the call is, as cheaply as it can be known: the text of the row
// the cursor is on (mostly the prompt the game waits at), at most 40
// characters.
std::string WhereInTheGame(const LineScreen& screen)
{
    std::string row;
    for (int column = 0; column < LineScreen::Columns; ++column)
        row.push_back(static_cast<char>(screen.Cells[static_cast<size_t>(screen.Row * LineScreen::Columns + column)].Character));
    const size_t first = row.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    row = row.substr(first, row.find_last_not_of(' ') + 1 - first);
    return row.substr(0, 40);
}

std::string LinesList()
{
    const int64_t now = NowMs();
    std::string list = "ok\n";
    for (size_t i = 0; i < Lines.size(); ++i) {
        const LineProcess& line = Lines[i];
        int watchers = 0;
        for (const Console& console : Consoles)
            watchers += console.Watching == static_cast<int>(i);
        const std::string state = line.Pid == 0 ? "free" : line.Caller.empty() ? "logon" : "call";
        list += std::to_string(i + 1) + "\t" + state + "\t" + line.Caller + "\t" + line.Address + "\t" +
                (line.Pid == 0 ? ""
                 : line.Web    ? "web"
                               : "telnet") +
                "\t" + (line.Pid == 0 ? "" : std::to_string((now - line.StartedMs) / 60000)) + "\t" +
                (line.Pid == 0 ? "" : std::to_string((now - line.LastOutputMs) / 60000)) + "\t" +
                std::to_string(watchers) + "\t" + (line.Caller.empty() ? "" : WhereInTheGame(line.Screen)) + "\n";
    }
    return list;
}

// The line a command names ("N"), or the one the console watches; -1 with
// the reply sent when there is none with a game running.
int LineOfCommand(Console& console, const std::string& number)
{
    int index = console.Watching;
    if (!number.empty()) {
        char* end = nullptr;
        const long given = std::strtol(number.c_str(), &end, 10);
        index = *end == '\0' && given >= 1 && given <= static_cast<long>(Lines.size()) ? static_cast<int>(given - 1)
                                                                                       : -2;
    }
    if (index == -2) {
        Reply(console, "error: no line " + number + "\n");
        return -1;
    }
    if (index < 0) {
        Reply(console, "error: no line given and none attached\n");
        return -1;
    }
    const LineProcess& line = Lines[static_cast<size_t>(index)];
    if (line.Pid == 0 || line.Caller.empty() || line.Local < 0) {
        Reply(console, "error: " + LineName(static_cast<size_t>(index)) + " has no game running\n");
        return -1;
    }
    return index;
}

void Attach(Console& console, const std::string& number)
{
    if (number.empty()) {
        Reply(console, "error: attach needs a line\n");
        return;
    }
    const int index = LineOfCommand(console, number);
    if (index < 0)
        return;
    if (console.Watching == index) {
        Reply(console, "ok\n");
        return;
    }
    Detach(console, "attached to another line", true);
    const LineProcess& line = Lines[static_cast<size_t>(index)];
    console.Watching = index;
    LogNodeEvent(LineName(static_cast<size_t>(index)) + " " + LoggedName(line.Caller) + " watched by the sysop " +
                 console.Sysop);
    Reply(console, "ok\n");
    AppendConsoleFrames(&console.Out, ConsoleScreenKind, ScreenReplay(line.Screen));
}

void HangUp(Console& console, const std::string& number)
{
    const int index = LineOfCommand(console, number);
    if (index < 0)
        return;
    const LineProcess& line = Lines[static_cast<size_t>(index)];
    const std::string request = std::string(1, SysopHangupKind) + "\n";
    (void)!send(line.Channel, request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    LogNodeEvent(LineName(static_cast<size_t>(index)) + " " + LoggedName(line.Caller) + " hung up by the sysop " +
                 console.Sysop);
    Reply(console, "ok\n");
}

void AddMinutes(Console& console, const std::string& arguments)
{
    const size_t blank = arguments.find(' ');
    const std::string number = blank == std::string::npos ? "" : arguments.substr(0, blank);
    const std::string amount = blank == std::string::npos ? arguments : arguments.substr(blank + 1);
    char* end = nullptr;
    const long minutes = std::strtol(amount.c_str(), &end, 10);
    if (amount.empty() || *end != '\0' || minutes < 1 || minutes > MostMinutesAtOnce) {
        Reply(console, "error: minutes are 1 to " + std::to_string(MostMinutesAtOnce) + "\n");
        return;
    }
    const int index = LineOfCommand(console, number);
    if (index < 0)
        return;
    const LineProcess& line = Lines[static_cast<size_t>(index)];
    const char request[3] = {static_cast<char>(Platform::LocalChannelEscape),
                             static_cast<char>(Platform::AddMinutesRequest), static_cast<char>(minutes)};
    SendToLocalChannel(static_cast<size_t>(index), std::string_view(request, 3));
    const std::string extend = std::string(1, SysopMinutesKind) + std::to_string(minutes) + "\n";
    (void)!send(line.Channel, extend.data(), extend.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    LogNodeEvent(LineName(static_cast<size_t>(index)) + " " + LoggedName(line.Caller) + " given " +
                 std::to_string(minutes) + " more minutes by the sysop " + console.Sysop);
    Reply(console, "ok\n");
}

// The callers' commands: the result as a reply, logged when it changed
// something. A caller on a line is not removed (the game's player is held
// by the call).
void CallerCommand(Console& console, const std::string& verb, const std::string& rest)
{
    std::string message;
    bool done = false;
    if (verb == "callers") {
        done = ListCallers(&message);
        for (const std::string& line : ReadLockouts())
            if (line.rfind("address ", 0) == 0)
                message += line.substr(8) + "\t-\tlocked out\n";
        Reply(console, done ? "ok\n" + message : "error: cannot read the callers\n");
        return;
    }
    if (verb == "remove") {
        const bool onLine = std::any_of(Lines.begin(), Lines.end(), [&rest](const LineProcess& line) {
            return line.Pid != 0 && SameTextAnyCase(line.Caller, rest);
        });
        if (onLine)
            message = rest + " is in a call: nothing removed";
        else
            done = RemoveCaller(rest, &message);
    } else if (verb == "lockout" || verb == "unlock") {
        done = ChangeLockout(rest, verb == "lockout", &message);
    } else if (verb == "sysop" || verb == "unsysop") {
        done = ChangeSysopMark(rest, verb == "sysop", &message);
    } else if (verb == "password") {
        const size_t blank = rest.rfind(' ');
        done = blank != std::string::npos && ResetPassword(rest.substr(0, blank), rest.substr(blank + 1), &message);
        if (blank == std::string::npos)
            message = "password needs a name and the new password";
    }
    if (done)
        LogNodeEvent("the sysop " + console.Sysop + ": " +
                     (verb == "password" ? rest.substr(0, rest.rfind(' ')) + " has a new password" : message));
    Reply(console, (done ? "ok\n" : "error: ") + message + "\n");
}

void RunCommand(Console& console, const std::string& command)
{
    const size_t blank = command.find(' ');
    const std::string verb = command.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : command.substr(blank + 1);
    if (verb == "lines")
        Reply(console, LinesList());
    else if (verb == "attach")
        Attach(console, rest);
    else if (verb == "detach") {
        Detach(console, "detached", true);
        Reply(console, "ok\n");
    } else if (verb == "hangup")
        HangUp(console, rest);
    else if (verb == "sea")
        Reply(console, SeaChart());
    else if (verb == "topten")
        Reply(console, TopTenList());
    else if (verb == "calls")
        Reply(console, CallCounts(time(nullptr)));
    else if (verb == "minutes")
        AddMinutes(console, rest);
    else if (verb == "callers" || verb == "remove" || verb == "lockout" || verb == "unlock" || verb == "password" ||
             verb == "sysop" || verb == "unsysop")
        CallerCommand(console, verb, rest);
    else
        Reply(console, "error: unknown command \"" + verb + "\"\n");
}

// The sysop's keys, for the game as local keys: a 255 among them is a key,
// not a request of the local channel.
void TypeKeys(const Console& console, const std::string& keys)
{
    if (console.Watching < 0)
        return;
    std::string bytes;
    for (const char key : keys) {
        bytes.push_back(key);
        if (static_cast<uint8_t>(key) == Platform::LocalChannelEscape)
            bytes.push_back(key);
    }
    SendToLocalChannel(static_cast<size_t>(console.Watching), bytes);
}

void CloseConsole(Console& console)
{
    if (console.Watching >= 0)
        LogNodeEvent(LineName(static_cast<size_t>(console.Watching)) + " the sysop " + console.Sysop +
                     " stopped watching");
    close(console.Socket);
    console.Socket = -1;
}

void ReadConsole(Console& console)
{
    char buffer[4096];
    const ssize_t got = recv(console.Socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        CloseConsole(console);
        return;
    }
    console.In.append(buffer, static_cast<size_t>(got));
    char kind = 0;
    std::string text;
    while (console.Socket >= 0 && TakeConsoleFrame(&console.In, &kind, &text)) {
        if (kind == ConsoleCommandKind)
            RunCommand(console, text);
        else if (kind == ConsoleKeysKind)
            TypeKeys(console, text);
    }
}

void WriteConsole(Console& console)
{
    while (console.Socket >= 0 && !console.Out.empty()) {
        const ssize_t sent = send(console.Socket, console.Out.data(), console.Out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            console.Out.erase(0, static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        CloseConsole(console);
    }
}

} // namespace

bool OpenConsoleSocket()
{
    SocketPath = Config.NodeDirectory + "/" + ConsoleSocketName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (SocketPath.size() >= sizeof address.sun_path) {
        LogNodeEvent("no console: the path " + SocketPath + " is too long for a socket");
        SocketPath.clear();
        return false;
    }
    std::memcpy(address.sun_path, SocketPath.c_str(), SocketPath.size() + 1);
    Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // A socket left by a node that did not stop is replaced; the mode is
    // set before anyone can connect, whatever the umask.
    unlink(SocketPath.c_str());
    const mode_t before = umask(0117);
    const bool bound = Listener >= 0 &&
                       bind(Listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(before);
    if (!bound || chmod(SocketPath.c_str(), 0660) != 0 || listen(Listener, 8) != 0) {
        LogNodeEvent("no console: " + SocketPath + ": " + std::strerror(errno));
        if (Listener >= 0)
            close(Listener);
        Listener = -1;
        SocketPath.clear();
        return false;
    }
    return true;
}

void StopConsoles()
{
    for (Console& console : Consoles) {
        if (console.Socket < 0)
            continue;
        Detach(console, "the node is stopping", true);
        WriteConsole(console);
        if (console.Socket >= 0)
            close(console.Socket);
    }
    Consoles.clear();
    if (Listener >= 0)
        close(Listener);
    Listener = -1;
    if (!SocketPath.empty())
        unlink(SocketPath.c_str());
}

void CloseConsoles()
{
    for (const Console& console : Consoles)
        if (console.Socket >= 0)
            close(console.Socket);
    if (Listener >= 0)
        close(Listener);
}

void AddConsolePolls(std::vector<pollfd>* checks)
{
    checks->push_back({Listener, POLLIN, 0});
    for (const Console& console : Consoles)
        checks->push_back({console.Socket, static_cast<short>(POLLIN | (console.Out.empty() ? 0 : POLLOUT)), 0});
}

void TendConsoles(const std::vector<pollfd>& checks, size_t first)
{
    // The consoles first, as they were polled; new ones after.
    for (size_t i = 0; i < Consoles.size() && first + 1 + i < checks.size(); ++i) {
        Console& console = Consoles[i];
        const short events = checks[first + 1 + i].revents;
        if (console.Socket < 0 || checks[first + 1 + i].fd != console.Socket || !events)
            continue;
        if (events & (POLLIN | POLLHUP | POLLERR))
            ReadConsole(console);
        WriteConsole(console);
    }
    for (Console& console : Consoles)
        if (console.Socket >= 0 && !console.Out.empty())
            WriteConsole(console);
    std::erase_if(Consoles, [](const Console& console) { return console.Socket < 0; });
    if (Listener >= 0 && (checks[first].revents & POLLIN)) {
        for (;;) {
            const int socket = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (socket < 0)
                break;
            Consoles.push_back(Console{socket, SysopOf(socket), "", "", -1});
        }
    }
}

void AddWebConsole(int socket, const std::string& sysop)
{
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
        close(socket);
        return;
    }
    Consoles.push_back(Console{socket, sysop + " (web)", "", "", -1});
}

void ShowToWatchers(size_t line, std::string_view bytes)
{
    for (Console& console : Consoles) {
        if (console.Socket < 0 || console.Watching != static_cast<int>(line))
            continue;
        if (console.Out.size() > LongestBacklog) {
            CloseConsole(console); // a console that stopped reading
            continue;
        }
        AppendConsoleFrames(&console.Out, ConsoleScreenKind, bytes);
    }
}

void LineFreed(size_t line)
{
    for (Console& console : Consoles)
        if (console.Socket >= 0 && console.Watching == static_cast<int>(line)) {
            console.Watching = -1;
            AppendConsoleFrames(&console.Out, ConsoleDetachedKind, "the call on " + LineName(line) + " has ended");
        }
}
