#include "sabrnode/line_call.h"

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "common/game_files.h"
#include "platform/platform.h"
#include "sabrnode/call_log.h"
#include "sabrnode/caller_link.h"
#include "sabrnode/logon.h"
#include "sabrnode/node_config.h"
#include "sabrnode/signal_pipe.h"

extern char** environ;

namespace {

// Stops reading from the game once this much waits for the caller.
constexpr size_t OutputBacklog = 65536;

// The game of this line's call.
struct GameProcess {
    pid_t Pid = -1;
    int Master = -1;         // our side of the game's pseudo-terminal
    bool TerminalEnded = false; // the game's side of it has closed
    bool Ended = false;
    int Status = 0;          // from waitpid once ended
    int64_t StartedMs = 0;
};
GameProcess Game;

// The line's end of the game's local channel, until the game has it.
int LocalChannel = -1;

std::vector<std::string> GameEnvironment(bool utf8)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "SABREWAKE_", 10) != 0)
            environment.emplace_back(*entry);
    }
    environment.emplace_back("SABREWAKE_COM1=stdio");
    environment.emplace_back("SABREWAKE_LOCAL=fd:" + std::to_string(LocalChannelDescriptor));
    if (utf8)
        environment.emplace_back("SABREWAKE_CHARSET=utf8");
    return environment;
}

// Writes the drop file, opens the pseudo-terminal and starts the game on
// it as its standard input and output; false with a reason for the log.
bool StartGame(int line, const LogonResult& logon, std::string* reason)
{
    const std::string directory = LineDirectory(line);
    mkdir(directory.c_str(), 0750);
    const std::string dropFile = directory + "/" + DropFileWrittenName;
    const std::string dropText = DropFileText(logon.Caller.FirstName, logon.Caller.LastName, logon.Ansi);
    if (const int error = Platform::ReplaceWholeFile(dropFile, dropText)) {
        *reason = "cannot write " + dropFile + ": error " + std::to_string(error);
        return false;
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        *reason = std::string("no pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0)
            close(master);
        return false;
    }
    const std::string slaveName = ptsname(master);
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const std::string errorsPath = directory + "/sabrewake.out";
    const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (slave < 0 || errors < 0) {
        *reason = "cannot open " + (slave < 0 ? slaveName : errorsPath) + ": " + std::strerror(errno);
        for (int descriptor : {master, slave, errors})
            if (descriptor >= 0)
                close(descriptor);
        return false;
    }
    // Raw from the start, so that keys typed ahead are neither echoed nor
    // held for a line.
    termios mode {};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    const winsize size {24, 80, 0, 0};
    ioctl(slave, TIOCSWINSZ, &size);

    std::vector<std::string> environment = GameEnvironment(logon.Utf8);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = Config.Game;
    std::string argument = dropFile;
    char* argv[] = {program.data(), argument.data(), nullptr};

    Game = GameProcess{};
    Game.StartedMs = NowMs();
    Game.Pid = fork();
    if (Game.Pid == 0) {
        // The game leads a session of its own with the terminal as its
        // controlling one, so that the hang-up reaches it.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        if (LocalChannel == LocalChannelDescriptor)
            fcntl(LocalChannel, F_SETFD, 0);
        else
            dup2(LocalChannel, LocalChannelDescriptor);
        ResetSignalsForProgram();
        if (chdir(Config.GameDirectory.c_str()) == 0)
            execve(program.c_str(), argv, envp.data());
        const std::string message = "sabrnode: cannot start " + program + ": " + std::strerror(errno) + "\n";
        (void)!write(STDERR_FILENO, message.data(), message.size());
        _exit(127);
    }
    close(slave);
    close(errors);
    close(LocalChannel); // the game's and the node's now
    LocalChannel = -1;
    if (Game.Pid < 0) {
        *reason = std::string("cannot start the game: ") + std::strerror(errno);
        close(master);
        return false;
    }
    Game.Master = master;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

// Takes what the game has written and hands it to the caller; false once
// nothing more waits.
bool ReadFromGame()
{
    while (Game.Master >= 0 && !Game.TerminalEnded) {
        if (Caller.Telnet.ToPeer.size() >= OutputBacklog)
            return true;
        char buffer[4096];
        const ssize_t got = read(Game.Master, buffer, sizeof buffer);
        if (got > 0) {
            SendToCaller(std::string_view(buffer, static_cast<size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return false;
        Game.TerminalEnded = true; // EIO: nothing holds the game's side open
    }
    return false;
}

// Hands the caller's keys to the game as far as its terminal takes them.
void WriteToGame()
{
    std::string& keys = Caller.Telnet.Keys;
    while (Game.Master >= 0 && !Game.TerminalEnded && !keys.empty()) {
        const ssize_t written = write(Game.Master, keys.data(), keys.size());
        if (written > 0) {
            keys.erase(0, static_cast<size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN)
            return;
        Game.TerminalEnded = true;
    }
}

// The carrier drops: the game's terminal hangs up, which the game sees at
// once (and the kernel sends it SIGHUP as the terminal's session leader).
void DropCarrier()
{
    if (Game.Master >= 0)
        close(Game.Master);
    Game.Master = -1;
}

void CheckGameEnded()
{
    if (Game.Ended)
        return;
    int status = 0;
    pid_t done;
    while ((done = waitpid(Game.Pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (done == Game.Pid) {
        Game.Ended = true;
        Game.Status = status;
    }
}

// The node's requests for the call: the sysop hangs the caller up (the game
// takes SIGHUP as a hang-up: it saves and ends with code 1), or adds
// minutes, which move the watch over a game that does not end as well.
void TakeNodeRequests(int64_t* callLimit)
{
    static std::string pending;
    char buffer[512];
    ssize_t got;
    while ((got = recv(NodeChannel(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
        pending.append(buffer, static_cast<size_t>(got));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        const std::string request = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (request.empty())
            continue;
        if (request[0] == SysopHangupKind && !Game.Ended)
            kill(Game.Pid, SIGHUP);
        else if (request[0] == SysopMinutesKind)
            *callLimit += std::strtoll(request.c_str() + 1, nullptr, 10) * 60000LL;
    }
}

// Relays until the game has ended. After the caller hangs up, or the node
// stops, or the call runs far over its minutes, the carrier drops; a game
// that still runs then gets SIGHUP, SIGTERM and SIGKILL, a few seconds
// apart, so that the line is never lost to it.
void RelayCall()
{
    int64_t callLimit = Game.StartedMs + (Config.MinutesPerCall + CallGraceMinutes) * 60000LL;
    int64_t droppedAt = -1;
    int signalsSent = 0;
    bool nodeChannelOpen = NodeChannel() >= 0;
    while (!Game.Ended) {
        if (Caller.Gone && droppedAt < 0) {
            DropCarrier();
            droppedAt = NowMs();
        }
        if (droppedAt >= 0) {
            static const int Signals[] = {SIGHUP, SIGTERM, SIGKILL};
            while (signalsSent < 3 && NowMs() >= droppedAt + (signalsSent + 1) * HangupStepSeconds * 1000LL)
                kill(-Game.Pid, Signals[signalsSent++]);
        } else if (NowMs() >= callLimit) {
            SendToCaller("\r\nThe call is far over its time. Goodbye.\r\n");
            CloseCallerLink("the call was far over its time");
            continue;
        }

        int64_t wake = droppedAt >= 0 ? droppedAt + (signalsSent + 1) * HangupStepSeconds * 1000LL : callLimit;
        if (droppedAt >= 0 && signalsSent >= 3)
            wake = -1;
        // A descriptor left out of this round (nothing to do on it) is
        // polled as -1, which poll skips.
        short callerEvents = 0;
        if (Caller.Telnet.Keys.size() < OutputBacklog)
            callerEvents |= POLLIN;
        if (!Caller.Telnet.ToPeer.empty())
            callerEvents |= POLLOUT;
        short gameEvents = 0;
        if (Caller.Telnet.ToPeer.size() < OutputBacklog)
            gameEvents |= POLLIN;
        if (!Caller.Telnet.Keys.empty())
            gameEvents |= POLLOUT;
        pollfd checks[4] = {
            {SignalPipe(), POLLIN, 0},
            {Caller.Gone || callerEvents == 0 ? -1 : Caller.Socket, callerEvents, 0},
            {Game.Master < 0 || Game.TerminalEnded || gameEvents == 0 ? -1 : Game.Master, gameEvents, 0},
            {nodeChannelOpen ? NodeChannel() : -1, POLLIN, 0},
        };
        const int timeout = wake < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, wake - NowMs()));
        if (poll(checks, 4, timeout) < 0)
            continue; // a signal; its byte is in the pipe
        if (checks[3].revents & POLLIN)
            TakeNodeRequests(&callLimit);
        if (checks[3].revents & (POLLHUP | POLLERR | POLLNVAL))
            nodeChannelOpen = false;

        if (checks[0].revents & POLLIN) {
            const SignalsSeen seen = TakeSignals();
            if (seen.StopRequested && !Caller.Gone) {
                SendToCaller("\r\nThe node is closing. Goodbye.\r\n");
                CloseCallerLink("the node is closing");
            }
            if (seen.ChildEnded)
                CheckGameEnded();
        }
        if (checks[1].fd >= 0 && checks[1].revents) {
            if (checks[1].revents & (POLLIN | POLLHUP | POLLERR))
                ReadFromCaller();
            WriteToCaller();
        }
        if (checks[2].fd >= 0 && checks[2].revents) {
            if (checks[2].revents & (POLLIN | POLLHUP | POLLERR))
                ReadFromGame();
            WriteToGame();
            WriteToCaller();
        }
        if (!Caller.Gone) {
            WriteToGame();
            WriteToCaller();
        }
    }
    // What the game wrote last, before it ended.
    while (ReadFromGame() && !Caller.Gone)
        FlushToCaller(5000);
    DropCarrier();
}

std::string EndText(int status)
{
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "ended";
}

// Why the game ended, as a browser caller's page shows it.
std::string EndReason(int status)
{
    if (!WIFEXITED(status))
        return "the game was stopped";
    switch (WEXITSTATUS(status)) {
    case 0:
        return "the game ended";
    case 2:
        return "the time for the call ran out";
    case 3:
        return "no key for too long";
    default:
        return "the game ended with exit code " + std::to_string(WEXITSTATUS(status));
    }
}

// What the caller is told of a game that ended by itself, before the
// goodbye, where it was not the caller's own doing: the game ended for no
// key, or failed. Empty for a game the caller quit, a carrier lost (the
// caller has gone, or the node said why already) and the end for time,
// which the game tells the caller itself.
std::string EndNotice(int status)
{
    if (!WIFEXITED(status))
        return "The game was stopped.\r\n";
    switch (WEXITSTATUS(status)) {
    case 0:
    case 1:
    case 2: return "";
    case 3:
        return "The call was ended: no key for several minutes.\r\n";
    default:
        return "The game stopped with an error (code " + std::to_string(WEXITSTATUS(status)) +
               "); please tell the sysop.\r\n";
    }
}

// Ends the call with the reason a browser caller is shown, and the line
// process with the call's line in the log.
[[noreturn]] void EndLine(std::string_view reason, const std::string& logLine)
{
    CloseCallerLink(reason);
    LogCallEnd(logLine);
    _exit(0);
}

} // namespace

std::string DropFileText(const std::string& firstName, const std::string& lastName, bool ansi)
{
    const std::string& sysop = Config.SysopName;
    const size_t blank = sysop.find(' ');
    const std::string lines[12] = {
        Config.BbsName,
        sysop.substr(0, blank),
        blank == std::string::npos ? "" : sysop.substr(blank + 1),
        "COM1",
        "115200 BAUD,N,8,1",
        " 0",
        firstName,
        lastName,
        "Internet",
        ansi ? "1" : "0",
        std::to_string(Config.SecurityLevel),
        // The game takes a minute at its first look at the clock, as under
        // any BBS: one more, so that the call has its minutes.
        std::to_string(Config.MinutesPerCall + 1),
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

void RunLine(int line, int socket, const std::string& peer, bool web, int local)
{
    LocalChannel = local;
    // A node that dies leaves no line process behind.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    const std::string where = "line " + std::to_string(line);
    OpenCallerLink(socket, web);

    LogonResult logon;
    const LogonEnd end = RunLogon(&logon, !web);
    if (end != LogonEnd::LoggedOn) {
        if (end == LogonEnd::Idle)
            SendToCaller("\r\nNo key for 60 seconds. Goodbye.\r\n");
        else if (end == LogonEnd::TooFewKeys)
            SendToCaller("\r\nFewer than 5 keys in a minute. Goodbye.\r\n");
        else if (end == LogonEnd::TooLong)
            SendToCaller("\r\nThe logon took too long. Goodbye.\r\n");
        else if (end == LogonEnd::Stopped)
            SendToCaller("\r\nThe node is closing. Goodbye.\r\n");
        const std::string name = logon.Caller.FirstName.empty() ? "\"-\"" : LoggedName(FullName(logon.Caller));
        EndLine(end == LogonEnd::Stopped ? "the node is closing" : LogonEndText(end),
                where + " " + name + " from " + peer + " no game: " + LogonEndText(end));
    }
    const std::string caller = LoggedName(FullName(logon.Caller)) + " from " + peer;
    if (logon.Registered)
        LogNodeEvent(where + " " + caller + " registered");
    const TerminalChoice& before = logon.Caller.Terminal;
    if (!web && (!before.Known || before.Ansi != logon.Ansi || before.Utf8 != logon.Utf8) &&
        !RememberTerminal(CallersFilePath(), logon.Caller, TerminalChoice{true, logon.Ansi, logon.Utf8}))
        LogNodeEvent(where + " " + caller + " answers not kept: cannot rewrite " + CallersFilePath());

    // Once per call: a window the client says is narrower than the screen.
    if (Caller.Telnet.Columns > 0 && Caller.Telnet.Columns < 80)
        SendToCaller("\r\nYour window is " + std::to_string(Caller.Telnet.Columns) +
                     " columns wide; the game is drawn for 80 columns and 25 lines, so widen it if you can.\r\n");
    SendToCaller("\r\n");
    std::string reason;
    if (!StartGame(line, logon, &reason)) {
        SendToCaller("The game cannot be started just now; please tell the sysop.\r\n");
        EndLine("the game cannot be started", where + " " + caller + " no game: " + reason);
    }
    SendToNode(GameStartedKind, FullName(logon.Caller));
    RelayCall();
    SendToCaller("\r\n" + EndNotice(Game.Status) + "Thank you for calling " + Config.BbsName + ". Goodbye.\r\n");
    const int64_t minutes = (NowMs() - Game.StartedMs + 59999) / 60000;
    EndLine(EndReason(Game.Status),
            where + " " + caller + " minutes " + std::to_string(minutes) + " " + EndText(Game.Status));
}
