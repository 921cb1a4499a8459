// sabrnode: a telnet front end that stands in for a BBS. It listens for
// callers, gives each a line of its own (a process that runs the logon and
// the game) and turns away callers who find every line busy. With a web
// port, a web front process (web_front.h) takes browser callers and hands
// each to the node as a line's caller like a telnet one.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "sabrnode/call_log.h"
#include "sabrnode/caller_address.h"
#include "sabrnode/caller_file.h"
#include "sabrnode/caller_link.h"
#include "sabrnode/line_call.h"
#include "sabrnode/node_config.h"
#include "sabrnode/signal_pipe.h"
#include "sabrnode/web_front.h"
#include "sabrnode/web_link.h"
#include "sabrnode/wrong_passwords.h"

namespace {

// The process serving a line and its channel to the node: log lines, and
// password tries, which the node answers.
struct LineProcess {
    pid_t Pid = 0;          // 0 while the line is free
    int Channel = -1;
    std::string Pending;    // bytes from the channel, not yet a whole line
    std::string FinalLine;  // the call's last line, logged once the line is free
    std::string Address;    // the caller's (caller_address.h)
    std::string Peer;       // the caller as the log shows it
};
// Every line of the node; index 0 is line 1.
std::vector<LineProcess> Lines;

// A caller turned away: the message has gone, the node waits for the
// caller to close (or for the deadline) before closing itself.
struct Turnaway {
    int Socket;
    int64_t DeadlineMs;
};
std::vector<Turnaway> Turnaways;
constexpr size_t MostTurnaways = 32;

// The telnet port.
int Listener = -1;

// The web front, when the node serves browsers: its process, the channel
// on which it hands over callers and the web port, which the node keeps
// so that a web front that died can be started again.
struct WebFrontProcess {
    pid_t Pid = 0;
    int Channel = -1;
    int Listener = -1;
    int64_t RestartAtMs = -1; // when to start it again; -1: not waiting
};
WebFrontProcess Web;
bool Stopping = false;

// Forks a child of the node with every signal held back until the child has
// its own handling of them (it then sets *before as its mask); the parent's
// mask is restored at once.
pid_t ForkChild(sigset_t* before)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, before);
    const pid_t pid = fork();
    if (pid != 0)
        sigprocmask(SIG_SETMASK, before, nullptr);
    return pid;
}

// In a child of the node: closes what only the node uses.
void CloseNodeDescriptors()
{
    for (const Turnaway& turnaway : Turnaways)
        close(turnaway.Socket);
    for (const LineProcess& line : Lines)
        if (line.Channel >= 0)
            close(line.Channel);
    for (const int descriptor : {Listener, Web.Channel, Web.Listener})
        if (descriptor >= 0)
            close(descriptor);
}

// The node's directories: the account's, and readable by its group, so that
// a sysop in the group may read the log and the games' reports (the callers
// file stays the account's alone).
bool MakeDirectory(const std::string& path)
{
    struct stat info {};
    if (mkdir(path.c_str(), 0750) == 0 || (errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return true;
    std::fprintf(stderr, "sabrnode: cannot make the directory %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

bool MakeNodeDirectories()
{
    if (!MakeDirectory(Config.NodeDirectory))
        return false;
    for (int line = 1; line <= Config.Lines; ++line) {
        if (!MakeDirectory(LineDirectory(line)))
            return false;
    }
    return true;
}

// The listening socket, or -1 with the reason on standard error; the
// address and port it listens on, as numbers.
int OpenListener(const std::string& address, int portNumber, std::string* host, std::string* service)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(portNumber);
    if (const int error = getaddrinfo(address.c_str(), port.c_str(), &hints, &found)) {
        std::fprintf(stderr, "sabrnode: address %s: %s\n", address.c_str(), gai_strerror(error));
        return -1;
    }
    const int listener = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(listener, found->ai_addr, found->ai_addrlen) != 0 || listen(listener, 16) != 0) {
        std::fprintf(stderr, "sabrnode: cannot listen on %s port %d: %s\n", address.c_str(), portNumber,
                     std::strerror(errno));
        freeaddrinfo(found);
        if (listener >= 0)
            close(listener);
        return -1;
    }
    freeaddrinfo(found);
    sockaddr_storage bound {};
    socklen_t length = sizeof bound;
    getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    char hostText[NI_MAXHOST] = "?";
    char serviceText[NI_MAXSERV] = "?";
    getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, hostText, sizeof hostText, serviceText,
                sizeof serviceText, NI_NUMERICHOST | NI_NUMERICSERV);
    *host = hostText;
    *service = serviceText;
    return listener;
}

std::string PeerText(const sockaddr_storage& peer, socklen_t length)
{
    char host[NI_MAXHOST] = "?";
    getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
    return host;
}

// A caller turned away with the message and, in the log, why. A browser
// caller's page shows the message on the terminal and as the reason; a
// telnet caller's connection is closed once the caller has closed it too
// (or after a deadline).
void TurnAway(int socket, const std::string& peer, bool web, const std::string& message, const std::string& why)
{
    LogNodeEvent("busy: " + peer + " turned away, " + why);
    if (web) {
        const std::string shown = std::string(1, WebOutputRecord) + "\r\n" + message + "\r\n";
        const std::string reason = std::string(1, WebBusyRecord) + message;
        for (const std::string& record : {shown, reason})
            (void)!send(socket, record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        close(socket);
        return;
    }
    const std::string shown = "\r\n" + message + "\r\n";
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
    (void)!send(socket, shown.data(), shown.size(), MSG_NOSIGNAL);
    shutdown(socket, SHUT_WR);
    if (Turnaways.size() >= MostTurnaways) {
        close(socket);
        return;
    }
    Turnaways.push_back({socket, NowMs() + 2000});
}

void StartLine(size_t index, int socket, const std::string& address, const std::string& peer, bool web)
{
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        LogNodeEvent("line " + std::to_string(index + 1) + " cannot start for " + peer + ": " + std::strerror(errno));
        close(socket);
        return;
    }
    sigset_t before;
    const pid_t pid = ForkChild(&before);
    if (pid == 0) {
        CloseNodeDescriptors();
        close(channel[0]);
        SendLogThrough(channel[1]);
        StartSignalPipe();
        sigprocmask(SIG_SETMASK, &before, nullptr);
        RunLine(static_cast<int>(index) + 1, socket, peer, web);
    }
    close(channel[1]);
    close(socket);
    if (pid < 0) {
        close(channel[0]);
        LogNodeEvent("line " + std::to_string(index + 1) + " cannot start for " + peer + ": " + std::strerror(errno));
        return;
    }
    fcntl(channel[0], F_SETFL, fcntl(channel[0], F_GETFL) | O_NONBLOCK);
    Lines[index] = LineProcess{pid, channel[0], "", "", address, peer};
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

// Takes the line process's messages: ordinary log lines are logged at
// once, the call's last one is kept for when the line is free, password
// tries are answered.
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
        default: WriteLogLine(text);
        }
    }
}

// While the system has no descriptor to spare, the node stops accepting
// for a moment rather than spin on a listener that stays readable.
int64_t AcceptPausedUntilMs = 0;

// A free line for the caller from the address, or a busy answer: every
// line in use, or as many as one address may hold in use by this one.
void TakeCaller(int socket, const std::string& address, bool web)
{
    const std::string peer = web ? address + " (web)" : address;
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

void AcceptCaller(int listener)
{
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    const int socket = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (socket < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            LogNodeEvent(std::string("cannot take a call: ") + std::strerror(errno));
            AcceptPausedUntilMs = NowMs() + 1000;
        }
        return;
    }
    const std::string text = PeerText(peer, length);
    const std::string address = CallerAddress(text);
    TakeCaller(socket, address.empty() ? text : address, false);
}

// Starts the web front on the web port; false when it cannot be.
bool StartWebFront()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    sigset_t before;
    const pid_t pid = ForkChild(&before);
    if (pid == 0) {
        const int listener = Web.Listener;
        Web.Listener = -1;
        CloseNodeDescriptors();
        close(ends[0]);
        // It ends with the node, and a stop of the node by Ctrl-C or
        // SIGHUP reaches it only once the lines have said goodbye (the
        // node then closes its channel).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        ResetSignalsForProgram();
        signal(SIGINT, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        signal(SIGPIPE, SIG_IGN);
        RunWebFront(listener, ends[1]);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    Web.Pid = pid;
    Web.Channel = ends[0];
    Web.RestartAtMs = -1;
    return true;
}

// Waits for the web front to say it serves; false when it ended instead.
bool WaitForWebFront()
{
    const int64_t deadline = NowMs() + 10000;
    for (int64_t left; (left = deadline - NowMs()) > 0;) {
        pollfd check {Web.Channel, POLLIN, 0};
        if (poll(&check, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            return false;
        char kind;
        std::string text;
        int descriptor;
        bool ended;
        while (ReceiveChannelMessage(Web.Channel, &kind, &text, &descriptor, &ended)) {
            if (descriptor >= 0)
                close(descriptor);
            if (kind == WebLogMessage)
                LogNodeEvent(text);
            if (kind == WebReadyMessage)
                return true;
        }
        if (ended)
            return false;
    }
    return false;
}

// What the web front sends: callers for a line, lines for the log.
void ReadWebChannel()
{
    char kind;
    std::string text;
    int descriptor;
    bool ended = false;
    while (Web.Channel >= 0 && ReceiveChannelMessage(Web.Channel, &kind, &text, &descriptor, &ended)) {
        if (kind == WebCallerMessage && descriptor >= 0) {
            TakeCaller(descriptor, text, true);
            continue;
        }
        if (descriptor >= 0)
            close(descriptor);
        if (kind == WebLogMessage)
            LogNodeEvent(text);
    }
    // A web front that has gone; it is reaped and started again.
    if (Web.Channel >= 0 && ended) {
        close(Web.Channel);
        Web.Channel = -1;
    }
}

// The web front ends on the end of its channel, once the browsers have
// been told why their calls ended; it is killed if it takes longer.
void StopWebFront()
{
    if (Web.Channel >= 0)
        close(Web.Channel);
    const int64_t deadline = NowMs() + 5000;
    while (Web.Pid > 0) {
        pid_t done;
        while ((done = waitpid(Web.Pid, nullptr, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (done != 0)
            break;
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            kill(Web.Pid, SIGKILL);
            while (waitpid(Web.Pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        pollfd check {SignalPipe(), POLLIN, 0};
        poll(&check, 1, static_cast<int>(left));
        TakeSignals();
    }
    Web = WebFrontProcess{};
}

// Frees the lines whose processes have ended and logs their calls' last
// lines; a web front that ended is started again a second later.
void ReapLines()
{
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        if (pid == Web.Pid) {
            ReadWebChannel();
            if (Web.Channel >= 0)
                close(Web.Channel);
            Web.Channel = -1;
            Web.Pid = 0;
            if (!Stopping) {
                LogNodeEvent("the web front ended abnormally; it starts again in a second");
                Web.RestartAtMs = NowMs() + 1000;
            }
            continue;
        }
        for (size_t i = 0; i < Lines.size(); ++i) {
            LineProcess& line = Lines[i];
            if (line.Pid != pid)
                continue;
            ReadLineChannel(i);
            if (line.Channel >= 0)
                close(line.Channel);
            const std::string final = line.FinalLine;
            line = LineProcess{};
            if (!final.empty())
                WriteLogLine(final);
            else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                LogNodeEvent("line " + std::to_string(i + 1) + " ended abnormally");
        }
    }
}

// Reads what a turned-away caller still sends; closes at its end or the deadline.
void TendTurnaways(const std::vector<pollfd>& checks, size_t first)
{
    const int64_t now = NowMs();
    for (size_t i = Turnaways.size(); i-- > 0;) {
        bool done = now >= Turnaways[i].DeadlineMs;
        if (!done && first + i < checks.size() && checks[first + i].revents) {
            char buffer[1024];
            const ssize_t got = recv(Turnaways[i].Socket, buffer, sizeof buffer, 0);
            done = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
        }
        if (done) {
            close(Turnaways[i].Socket);
            Turnaways.erase(Turnaways.begin() + static_cast<long>(i));
        }
    }
}

// Tells every line process to end its call and waits for them; those that
// do not end within the time it takes a game to be stopped are killed.
void StopLines()
{
    for (const LineProcess& line : Lines) {
        if (line.Pid > 0)
            kill(line.Pid, SIGTERM);
    }
    const int64_t deadline = NowMs() + (4 * HangupStepSeconds + 10) * 1000LL;
    for (;;) {
        ReapLines();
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

// The earlier of two poll timeouts, -1 being none.
int EarlierTimeout(int timeout, int64_t untilMs)
{
    const auto left = static_cast<int>(std::max<int64_t>(0, untilMs - NowMs()));
    return timeout < 0 ? left : std::min(timeout, left);
}

int ServeCallers()
{
    for (;;) {
        const bool accepting = NowMs() >= AcceptPausedUntilMs;
        std::vector<pollfd> checks = {{SignalPipe(), POLLIN, 0},
                                      {accepting ? Listener : -1, POLLIN, 0},
                                      {Web.Channel, POLLIN, 0}};
        int timeout = accepting ? -1 : EarlierTimeout(-1, AcceptPausedUntilMs);
        if (Web.RestartAtMs >= 0)
            timeout = EarlierTimeout(timeout, Web.RestartAtMs);
        for (const LineProcess& line : Lines)
            checks.push_back({line.Channel, POLLIN, 0}); // a negative descriptor is skipped
        const size_t firstTurnaway = checks.size();
        for (const Turnaway& turnaway : Turnaways) {
            checks.push_back({turnaway.Socket, POLLIN, 0});
            timeout = EarlierTimeout(timeout, turnaway.DeadlineMs);
        }
        if (poll(checks.data(), checks.size(), timeout) < 0 && errno != EINTR)
            return 1;
        if (checks[0].revents & POLLIN) {
            const SignalsSeen seen = TakeSignals();
            if (seen.ChildEnded)
                ReapLines();
            if (seen.StopRequested) {
                // The web front stays until the lines have told their
                // browsers that the node is closing.
                Stopping = true;
                close(Listener);
                LogNodeEvent("stopping");
                StopLines();
                StopWebFront();
                for (const Turnaway& turnaway : Turnaways)
                    close(turnaway.Socket);
                LogNodeEvent("stopped");
                return 0;
            }
        }
        for (size_t i = 0; i < Lines.size(); ++i) {
            if (checks[3 + i].revents && Lines[i].Channel == checks[3 + i].fd)
                ReadLineChannel(i);
        }
        TendTurnaways(checks, firstTurnaway);
        if (checks[1].revents & POLLIN)
            AcceptCaller(Listener);
        if (checks[2].revents && checks[2].fd == Web.Channel)
            ReadWebChannel();
        if (Web.RestartAtMs >= 0 && NowMs() >= Web.RestartAtMs && !StartWebFront())
            Web.RestartAtMs = NowMs() + 1000;
    }
}

// One line of a password from the console, not echoed when it is a terminal.
bool ReadConsolePassword(const char* prompt, std::string* password)
{
    const bool terminal = isatty(STDIN_FILENO);
    termios before {};
    if (terminal) {
        std::fputs(prompt, stderr);
        tcgetattr(STDIN_FILENO, &before);
        termios quiet = before;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    password->clear();
    char c;
    bool ended = false;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n') {
            ended = true;
            break;
        }
        if (c != '\r')
            password->push_back(c);
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        std::fputs("\n", stderr);
    }
    return ended || !password->empty();
}

// --add-caller: the sysop registers a caller from the console, also one
// whose name a player of the game already holds.
int AddCallerFromConsole()
{
    CallerEntry entry;
    const std::string& name = Config.AddCaller;
    const size_t blank = name.find(' ');
    entry.FirstName = name.substr(0, blank);
    entry.LastName = blank == std::string::npos ? "" : name.substr(blank + 1);
    if (!ValidNamePart(entry.FirstName) || !ValidNamePart(entry.LastName)) {
        std::fprintf(stderr, "sabrnode: \"%s\" is not a first and a last name: each starts with a letter and "
                             "holds only letters and ' - . (at most 17)\n", name.c_str());
        return 2;
    }
    CallerEntry existing;
    if (FindCaller(CallersFilePath(), entry.FirstName, entry.LastName, &existing) == Lookup::Found) {
        std::fprintf(stderr, "sabrnode: %s is already registered\n", FullName(entry).c_str());
        return 1;
    }
    std::string first;
    std::string second;
    if (!ReadConsolePassword("Password: ", &first) || !ReadConsolePassword("Again: ", &second)) {
        std::fputs("sabrnode: no password given\n", stderr);
        return 1;
    }
    const bool same = first == second;
    const bool fits = first.size() >= ShortestPassword && first.size() <= LongestPassword;
    if (same && fits)
        entry.PasswordHash = HashPassword(first);
    explicit_bzero(first.data(), first.size());
    explicit_bzero(second.data(), second.size());
    if (!same || !fits) {
        std::fputs(!same ? "sabrnode: the two passwords differ\n" : "sabrnode: a password has 6 to 40 characters\n",
                   stderr);
        return 1;
    }
    const Registration result = RegisterCaller(CallersFilePath(), entry);
    if (result != Registration::Registered) {
        std::fprintf(stderr, "sabrnode: %s\n", result == Registration::NameTaken
                                                   ? "that name is already registered"
                                                   : ("cannot write " + CallersFilePath()).c_str());
        return 1;
    }
    std::printf("%s registered.\n", FullName(entry).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    switch (ReadNodeConfig(argc, argv)) {
    case ConfigResult::Exit:
        return 0;
    case ConfigResult::Error:
        return 2;
    case ConfigResult::Run:
        break;
    }
    if (!MakeNodeDirectories())
        return 1;
    if (!Config.AddCaller.empty())
        return AddCallerFromConsole();

    setvbuf(stdout, nullptr, _IOLBF, 0);
    StartSignalPipe();
    std::string host;
    std::string port;
    Listener = OpenListener(Config.Address, Config.Port, &host, &port);
    if (Listener < 0)
        return 1;
    Lines.assign(static_cast<size_t>(Config.Lines), LineProcess{});
    std::string listening = "sabrnode 1.01 listening on " + host + " port " + port + " with " +
                            std::to_string(Config.Lines) + (Config.Lines == 1 ? " line" : " lines");
    if (Config.WebPort >= 0) {
        std::string webHost;
        std::string webPort;
        Web.Listener = OpenListener(Config.WebAddress, Config.WebPort, &webHost, &webPort);
        if (Web.Listener < 0)
            return 1;
        fcntl(Web.Listener, F_SETFL, fcntl(Web.Listener, F_GETFL) | O_NONBLOCK);
        if (!StartWebFront() || !WaitForWebFront()) {
            std::fputs("sabrnode: the web front did not start\n", stderr);
            StopWebFront();
            return 1;
        }
        if (webHost.find(':') != std::string::npos)
            webHost = "[" + webHost + "]";
        listening += ", the web page at http://" + webHost + ":" + webPort + "/";
    }
    LogNodeEvent(listening);
    return ServeCallers();
}
