// The sysop's console: connects to the node's console socket, lists the
// lines every second, and while watching a line shows its screen (code
// page 437 as the terminal shows it) and sends the sysop's keys, the
// console keys after Ctrl-] excepted.
#include "sabrnode/console_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include "platform/platform.h"
#include "sabrnode/caller_link.h"
#include "sabrnode/console_link.h"
#include "sabrnode/node_config.h"

namespace {

int Node = -1;
std::string FromNode;

bool SendFrame(char kind, std::string_view text)
{
    std::string frame;
    AppendConsoleFrames(&frame, kind, text);
    size_t done = 0;
    while (done < frame.size()) {
        const ssize_t sent = send(Node, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

// The next frame from the node, waiting up to timeoutMs (-1: as long as it
// takes); false on a timeout or once the node has gone (*gone).
bool NextFrame(char* kind, std::string* text, int timeoutMs, bool* gone)
{
    const int64_t deadline = NowMs() + timeoutMs;
    while (!TakeConsoleFrame(&FromNode, kind, text)) {
        const int left = timeoutMs < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
        pollfd check{Node, POLLIN, 0};
        if (poll(&check, 1, left) == 0)
            return false;
        char buffer[65536];
        const ssize_t got = recv(Node, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *gone = true;
            return false;
        }
        FromNode.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

bool ConnectToNode()
{
    const std::string path = Config.NodeDirectory + "/" + ConsoleSocketName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "sabrnode: the console's path %s is too long for a socket\n", path.c_str());
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Node = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Node >= 0 && connect(Node, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    const int error = errno;
    if (error == EACCES || error == EPERM)
        std::fprintf(stderr, "sabrnode: %s: %s (the console is for the node's account and its group)\n", path.c_str(),
                     std::strerror(error));
    else if (error == ENOENT || error == ECONNREFUSED)
        std::fprintf(stderr, "sabrnode: no node is running with the node directory %s\n", Config.NodeDirectory.c_str());
    else
        std::fprintf(stderr, "sabrnode: %s: %s\n", path.c_str(), std::strerror(error));
    return false;
}

// One command and its reply on standard output.
int RunOneCommand(const std::string& command)
{
    char kind = 0;
    std::string reply;
    bool gone = false;
    if (!SendFrame(ConsoleCommandKind, command) || !NextFrame(&kind, &reply, 10000, &gone) ||
        kind != ConsoleReplyKind) {
        std::fputs("sabrnode: the node did not answer\n", stderr);
        return 1;
    }
    std::fputs(reply.c_str(), reply.rfind("ok", 0) == 0 ? stdout : stderr);
    return reply.rfind("ok", 0) == 0 ? 0 : 1;
}

void Write(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<size_t>(written));
    }
}

// The lines as a table, from the reply to "lines".
std::string LinesTable(const std::string& reply, const std::string& note)
{
    std::string table = "\x1b[0m\x1b[H\x1b[2J" + Config.BbsName + ": the lines\r\n\r\n";
    table += "line  state  caller                   address          kind    on  idle  seen  at\r\n";
    size_t start = reply.find('\n') + 1;
    while (start < reply.size()) {
        const size_t end = reply.find('\n', start);
        std::vector<std::string> fields;
        size_t from = start;
        const std::string line = reply.substr(start, end - start);
        for (size_t tab; (tab = line.find('\t', from - start)) != std::string::npos; from = start + tab + 1)
            fields.push_back(line.substr(from - start, tab - (from - start)));
        fields.push_back(line.substr(from - start));
        fields.resize(9);
        char row[512];
        std::snprintf(row, sizeof row, "%4s  %-5s  %-23s  %-15s  %-6s  %3s  %4s  %4s  %s\r\n", fields[0].c_str(),
                      fields[1].c_str(), fields[2].c_str(), fields[3].c_str(), fields[4].c_str(), fields[5].c_str(),
                      fields[6].c_str(), fields[7].c_str(), Platform::LocalScreenText(fields[8].substr(0, 24)).c_str());
        table += row;
        start = end == std::string::npos ? reply.size() : end + 1;
    }
    table += "\r\nA line's number and Enter watches it; : a command (callers, remove First Last,\r\n"
             "lockout WHAT, unlock WHAT, password First Last NEW); Q quits.\r\n";
    table += "Watching: Ctrl-] d detaches, Ctrl-] h hangs the caller up, Ctrl-] + adds " +
             std::to_string(MinutesPerConsoleKey) + " minutes.\r\n";
    if (!note.empty())
        table += "\r\n" + note + "\r\n";
    return table;
}

int RunInteractive()
{
    termios saved{};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        cfmakeraw(&raw);
        raw.c_oflag |= OPOST | ONLCR;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    bool watching = false;
    bool escaped = false;
    bool gone = false;
    std::string typed;   // a line's number being typed
    std::string command; // a command after ':', being typed
    bool commanding = false;
    std::string note;
    int64_t nextList = 0;
    bool quit = false;
    while (!quit && !gone) {
        if (!watching && !commanding && NowMs() >= nextList) {
            SendFrame(ConsoleCommandKind, "lines");
            nextList = NowMs() + 1000;
        }
        pollfd checks[2] = {{STDIN_FILENO, POLLIN, 0}, {Node, POLLIN, 0}};
        poll(checks, 2, watching ? -1 : 1000);
        if (checks[1].revents) {
            char kind = 0;
            std::string text;
            while (NextFrame(&kind, &text, 0, &gone)) {
                if (kind == ConsoleScreenKind && watching)
                    Write(Platform::LocalScreenText(text));
                else if (kind == ConsoleDetachedKind) {
                    watching = false;
                    note = text;
                    nextList = 0;
                } else if (kind == ConsoleReplyKind && text.rfind("ok\n1\t", 0) == 0 && !watching && !commanding)
                    Write(LinesTable(text, note + (typed.empty() ? "" : "\r\nLine: " + typed)));
                else if (kind == ConsoleReplyKind && text.rfind("ok\n1\t", 0) != 0 && text != "ok\n" && !watching) {
                    // A command's answer stays on the screen until a key.
                    note = text.size() > 3 ? text.substr(3) : "ok";
                    for (size_t at = 0; (at = note.find('\n', at)) != std::string::npos; at += 2)
                        note.replace(at, 1, "\r\n");
                } else if (kind == ConsoleReplyKind && text.rfind("error", 0) == 0) {
                    // An attach refused, or a line that has no game: the list.
                    note = text.substr(0, text.find('\n'));
                    watching = false;
                    nextList = 0;
                }
            }
        }
        if (!(checks[0].revents & (POLLIN | POLLHUP)))
            continue;
        char keys[256];
        const ssize_t got = read(STDIN_FILENO, keys, sizeof keys);
        if (got <= 0)
            break;
        std::string forGame;
        for (ssize_t i = 0; i < got; ++i) {
            const char key = keys[i];
            if (!watching && commanding) {
                if (key == '\r' || key == '\n') {
                    commanding = false;
                    if (!command.empty())
                        SendFrame(ConsoleCommandKind, command);
                    command.clear();
                } else if (key == 127 || key == 8) {
                    if (!command.empty())
                        command.pop_back();
                } else if (key == 27 || key == 3) {
                    commanding = false;
                    command.clear();
                } else if (static_cast<uint8_t>(key) >= 32 && command.size() < 200) {
                    command.push_back(key);
                }
                Write("\r\x1b[K:" + command);
                continue;
            }
            if (!watching) {
                if (key == ':') {
                    commanding = true;
                    Write("\r\n:");
                    continue;
                }
                if (key == 'q' || key == 'Q' || key == 3) {
                    quit = true;
                    break;
                }
                if (key >= '0' && key <= '9' && typed.size() < 2)
                    typed.push_back(key);
                else if ((key == '\r' || key == '\n') && !typed.empty()) {
                    note.clear();
                    SendFrame(ConsoleCommandKind, "attach " + typed);
                    typed.clear();
                    watching = true; // until the reply says otherwise
                } else if (key == 127 || key == 8)
                    typed.clear();
                nextList = 0;
                continue;
            }
            if (escaped) {
                escaped = false;
                if (key == 'd' || key == 'D')
                    SendFrame(ConsoleCommandKind, "detach");
                else if (key == 'h' || key == 'H')
                    SendFrame(ConsoleCommandKind, "hangup");
                else if (key == '+')
                    SendFrame(ConsoleCommandKind, "minutes " + std::to_string(MinutesPerConsoleKey));
                else if (key == ConsoleEscapeKey)
                    forGame.push_back(key);
                continue;
            }
            if (key == ConsoleEscapeKey)
                escaped = true;
            else
                forGame.push_back(key);
        }
        if (!forGame.empty())
            SendFrame(ConsoleKeysKind, forGame);
    }
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    Write("\x1b[0m\r\n");
    if (gone)
        std::fputs("sabrnode: the node has stopped\n", stderr);
    return gone ? 1 : 0;
}

} // namespace

int RunConsole()
{
    Platform::StartUp(Platform::HangupSignals::Default);
    if (!ConnectToNode())
        return 1;
    if (!Config.ConsoleCommand.empty())
        return RunOneCommand(Config.ConsoleCommand);
    return RunInteractive();
}
