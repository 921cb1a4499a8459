#include "tests/kit/call_driver.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/kit/failure.h"

namespace kit {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Sgr(int foreground, int background, bool blink)
{
    static const char digit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    const char bright = foreground > 7 ? '1' : '0';
    std::string s = "\x1b[";
    if (blink)
        s += std::string(1, bright) + ";5";
    else
        s += std::string("0;") + bright;
    s += ";3";
    s += digit[foreground & 7];
    s += ";4";
    s += digit[background & 7];
    s += "m";
    return s;
}

std::string SabrewakePath() { return SABREWAKE_BUILD_DIR "/sabrewake"; }
std::string SabroutPath() { return SABREWAKE_BUILD_DIR "/sabrout"; }
std::string SabrleaguePath() { return SABREWAKE_BUILD_DIR "/sabrleague"; }
std::string SabrnodePath() { return SABREWAKE_BUILD_DIR "/sabrnode"; }

bool TakeUpTo(const std::string& bytes, size_t& mark, std::string_view text, std::string* part, size_t* searched)
{
    const size_t from = searched ? std::max(mark, *searched) : mark;
    const size_t found = bytes.find(text, from);
    if (found == std::string::npos) {
        if (searched)
            *searched = std::max(from, bytes.size() >= text.size() ? bytes.size() - text.size() + 1 : 0);
        return false;
    }
    *part = bytes.substr(mark, found + text.size() - mark);
    mark = found + text.size();
    return true;
}

int TakeFirstOf(const std::string& bytes, size_t& mark, const std::vector<std::string>& texts)
{
    int first = -1;
    size_t firstAt = std::string::npos;
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t found = bytes.find(texts[i], mark);
        if (found < firstAt) {
            firstAt = found;
            first = static_cast<int>(i);
        }
    }
    if (first >= 0)
        mark = firstAt + texts[static_cast<size_t>(first)].size();
    return first;
}

namespace {

// libfaketime from Debian's faketime package, wherever the multiarch
// directory puts it.
std::string FaketimeLibrary()
{
    for (const auto& entry : fs::directory_iterator("/usr/lib")) {
        const fs::path candidate = entry.path() / "faketime" / "libfaketime.so.1";
        std::error_code ignored;
        if (fs::exists(candidate, ignored))
            return candidate.string();
    }
    Fail("libfaketime is not installed");
    return "";
}

// The sanitizers' settings of the test run go on to the program (they mean
// nothing to a build without sanitizers). Under libfaketime's preload,
// AddressSanitizer must not insist on being the first library and must not
// hand memory back to the system from its clock-driven thread.
void AddSanitizerOptions(std::vector<std::string>* environment, bool fakeTime)
{
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const char* inherited = std::getenv(name);
        std::string value = inherited ? inherited : "";
        if (fakeTime && std::string_view(name) == "ASAN_OPTIONS")
            value += (value.empty() ? "" : ":") + std::string("allocator_release_to_os_interval_ms=-1:verify_asan_link_order=0");
        if (!value.empty())
            environment->push_back(std::string(name) + "=" + value);
    }
}

void SetNonBlocking(int descriptor) { fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK); }

void WriteAllTo(int descriptor, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                pollfd p{descriptor, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            // Keys for a program that has already ended (a test may type
            // ahead to a call that ends at once) are lost, as a caller's are.
            if (errno == EPIPE || errno == ECONNRESET)
                return;
            Fail(std::string("cannot type: ") + std::strerror(errno));
            return;
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

Call::Call(const std::string& directory, CallOptions options) : options_(std::move(options))
{
    // Keys typed to a program that has ended fail (EPIPE) instead of ending
    // the test.
    signal(SIGPIPE, SIG_IGN);
    int keyboardPipe[2] = {-1, -1};
    int screenPipe[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    std::string slaveName;
    int socketEnds[2] = {-1, -1};
    int channelEnds[2] = {-1, -1};
    if (options_.LocalChannel && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channelEnds) != 0)
        Fail("cannot make the local channel");
    const bool socketLine = options_.How == Line::Socket || options_.How == Line::Telnet;

    if (socketLine) {
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socketEnds);
        master_ = socketEnds[0];
        SetNonBlocking(master_);
    } else if (options_.How != Line::Local) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master_);
        unlockpt(master_);
        // ptsname_r: drivers on several threads at once each get their own
        // terminal's name (ptsname's buffer is shared).
        char name[128] = "";
        ptsname_r(master_, name, sizeof name);
        slaveName = name;
        heldSlave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        SetNonBlocking(master_);
    }
    if (options_.How != Line::Stdio && (pipe2(keyboardPipe, O_CLOEXEC) != 0 || pipe2(screenPipe, O_CLOEXEC) != 0))
        Fail("cannot make the keyboard and screen pipes");
    using ErrorStream = CallOptions::ErrorStream;
    int errorFile = -1; // standard error as a file or a terminal, when asked
    if (options_.ErrorsTo == ErrorStream::File) {
        errorsFileDirectory_ = std::make_unique<GameDirectory>();
        errorFile = open(errorsFileDirectory_->PathOf("errors").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                         0644);
    } else if (options_.ErrorsTo == ErrorStream::Terminal) {
        errorPipe[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(errorPipe[0]);
        unlockpt(errorPipe[0]);
        char name[128] = "";
        ptsname_r(errorPipe[0], name, sizeof name);
        errorFile = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode{};
        tcgetattr(errorFile, &mode);
        cfmakeraw(&mode);
        tcsetattr(errorFile, TCSANOW, &mode);
    } else if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        Fail("cannot make the standard error pipe");
    }
    if (options_.ErrorsTo != ErrorStream::Pipe && errorFile < 0)
        Fail("cannot open standard error as a file or a terminal");

    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "LANG=C"};
    const bool portGiven = options_.Environment.count("SABREWAKE_COM1") > 0 || !options_.PortVariable;
    if (options_.How == Line::Device && !portGiven)
        environment.push_back("SABREWAKE_COM1=" + slaveName);
    if (options_.How == Line::Stdio && !portGiven)
        environment.push_back("SABREWAKE_COM1=stdio");
    if (options_.How == Line::Socket && !portGiven)
        environment.push_back("SABREWAKE_COM1=fd:3");
    if (options_.How == Line::Telnet && !portGiven)
        environment.push_back("SABREWAKE_COM1=telnet:3");
    if (options_.LocalChannel)
        environment.push_back("SABREWAKE_LOCAL=fd:4");
    const bool fakeTime = !options_.FakeTime.empty() || !options_.FakeTimeFile.empty();
    if (fakeTime) {
        environment.push_back("LD_PRELOAD=" + FaketimeLibrary());
        environment.push_back("FAKETIME_DONT_RESET=1");
    }
    if (!options_.FakeTime.empty()) {
        environment.push_back("FAKETIME=" + options_.FakeTime);
    } else if (fakeTime) {
        environment.push_back("FAKETIME_TIMESTAMP_FILE=" + options_.FakeTimeFile);
        environment.push_back("FAKETIME_NO_CACHE=1");
    }
    AddSanitizerOptions(&environment, fakeTime);
    for (const auto& [name, value] : options_.Environment)
        environment.push_back(name + "=" + value);
    const std::string program = options_.Program.empty() ? SabrewakePath() : options_.Program;
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), options_.Arguments.begin(), options_.Arguments.end());

    started_ = Clock::now();
    lastArrival_ = started_;
    child_ = fork();
    if (child_ == 0) {
        setsid();
        if (options_.FileSizeLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(options_.FileSizeLimit),
                               static_cast<rlim_t>(options_.FileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options_.Account >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options_.Account)) != 0 ||
                                      setuid(static_cast<uid_t>(options_.Account)) != 0))
            _exit(125);
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        if (options_.How == Line::Stdio) {
            const int slave = open(slaveName.c_str(), O_RDWR); // becomes the controlling terminal
            dup2(slave, 0);
            dup2(slave, 1);
        } else {
            dup2(keyboardPipe[0], 0);
            dup2(screenPipe[1], 1);
        }
        if (options_.ErrorsOnLine)
            dup2(socketLine ? socketEnds[1] : 0, 2);
        else
            dup2(errorFile >= 0 ? errorFile : errorPipe[1], 2);
        if (socketLine) {
            if (socketEnds[1] == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(socketEnds[1], 3);
        }
        if (options_.LocalChannel) {
            if (channelEnds[1] == 4)
                fcntl(4, F_SETFD, 0);
            else
                dup2(channelEnds[1], 4);
        }
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (options_.How != Line::Stdio) {
        close(keyboardPipe[0]);
        close(screenPipe[1]);
        keyboard_ = keyboardPipe[1];
        screen_ = screenPipe[0];
        SetNonBlocking(screen_);
    }
    if (errorPipe[1] >= 0)
        close(errorPipe[1]);
    if (errorFile >= 0)
        close(errorFile);
    if (socketLine)
        close(socketEnds[1]);
    if (options_.LocalChannel) {
        close(channelEnds[1]);
        channel_ = channelEnds[0];
        SetNonBlocking(channel_);
    }
    errorPipe_ = errorPipe[0];
    if (errorPipe_ >= 0)
        SetNonBlocking(errorPipe_);
}

Call::~Call()
{
    if (!ended_ && child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    for (int descriptor : {master_, heldSlave_, keyboard_, screen_, errorPipe_, channel_})
        if (descriptor >= 0)
            close(descriptor);
}

std::string& Call::StreamFor(int descriptor)
{
    if (descriptor == master_)
        return caller_;
    if (descriptor == channel_)
        return local_;
    if (descriptor == screen_)
        return options_.LocalChannel ? standardOutput_ : local_;
    return errors_;
}

void Call::Reap(int options)
{
    int status = 0;
    if (wait4(child_, &status, options, &usage_) == child_) {
        ended_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

void Call::Pump(std::chrono::milliseconds timeout)
{
    std::vector<pollfd> checks;
    for (int descriptor : {master_, screen_, errorPipe_, channel_})
        if (descriptor >= 0)
            checks.push_back(pollfd{descriptor, POLLIN, 0});
    if (checks.empty())
        usleep(static_cast<useconds_t>(timeout.count() * 1000));
    else
        poll(checks.data(), checks.size(), static_cast<int>(timeout.count()));
    const auto now = Clock::now();
    const std::string& watched = options_.How == Line::Local ? local_ : caller_;
    for (const pollfd& check : checks) {
        if (!(check.revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[65536];
        const ssize_t got = read(check.fd, buffer, sizeof buffer);
        if (got > 0) {
            std::string& stream = StreamFor(check.fd);
            stream.append(buffer, static_cast<size_t>(got));
            if (&stream == &watched)
                lastArrival_ = now;
        } else if ((got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) && check.fd != master_) {
            // A pipe at its end. The terminal stays open without its game.
            close(check.fd);
            if (check.fd == screen_)
                screen_ = -1;
            else if (check.fd == channel_)
                channel_ = -1;
            else
                errorPipe_ = -1;
        }
    }
    if (errorsFileDirectory_)
        errors_ = errorsFileDirectory_->Read("errors");
    if (!ended_ && child_ > 0)
        Reap(WNOHANG);
}

void Call::Type(std::string_view keys)
{
    if (options_.How == Line::Local)
        TypeLocally(keys);
    else if (master_ >= 0)
        WriteAllTo(master_, keys);
}

void Call::Flood(size_t bytes, char key)
{
    const std::string chunk(65536, key);
    while (bytes > 0 && master_ >= 0) {
        const ssize_t sent = write(master_, chunk.data(), std::min(bytes, chunk.size()));
        if (sent > 0) {
            bytes -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR) {
            Fail(std::string("cannot type: ") + std::strerror(errno));
            return;
        }
        pollfd room{master_, POLLOUT, 0};
        poll(&room, 1, 10);
        Pump(0ms);
    }
}

void Call::TypeLocally(std::string_view keys)
{
    const int keyboard = options_.LocalChannel ? channel_ : keyboard_;
    if (keyboard >= 0)
        WriteAllTo(keyboard, keys);
}

void Call::CloseLocalKeyboard()
{
    int& keyboard = options_.LocalChannel ? channel_ : keyboard_;
    if (keyboard >= 0)
        close(keyboard);
    keyboard = -1;
}

void Call::Missed(std::string_view text, const std::string& report)
{
    if (firstMiss_.empty())
        firstMiss_ = text;
    Fail(report);
}

std::string Call::WaitFor(std::string_view text, std::chrono::milliseconds timeout)
{
    std::string& stream = options_.How == Line::Local ? local_ : caller_;
    size_t& mark = options_.How == Line::Local ? localMark_ : callerMark_;
    const auto deadline = Clock::now() + timeout;
    std::string part;
    size_t searched = mark;
    for (;;) {
        if (TakeUpTo(stream, mark, text, &part, &searched))
            return part;
        const bool drained = ended_ && (options_.How == Line::Local ? LocalSource() < 0 : true);
        if (Clock::now() > deadline || drained) {
            if (ended_)
                Pump(50ms); // what was still in flight
            if (TakeUpTo(stream, mark, text, &part, &searched))
                return part;
            Missed(text, "did not see \"" + std::string(text) + "\"; after the last mark came:\n" +
                             stream.substr(mark) + "\n(local errors: " + errors_ + ")");
            std::string rest = stream.substr(mark);
            mark = stream.size();
            return rest;
        }
        Pump(20ms);
    }
}

int Call::WaitForAny(const std::vector<std::string>& texts, std::chrono::milliseconds timeout)
{
    std::string& stream = options_.How == Line::Local ? local_ : caller_;
    size_t& mark = options_.How == Line::Local ? localMark_ : callerMark_;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (const int first = TakeFirstOf(stream, mark, texts); first >= 0)
            return first;
        if (Clock::now() > deadline || ended_) {
            if (ended_ && Clock::now() <= deadline) {
                Pump(50ms); // what was still in flight
                if (const int late = TakeFirstOf(stream, mark, texts); late >= 0)
                    return late;
            }
            std::string wanted;
            for (const std::string& text : texts)
                wanted += " \"" + text + "\"";
            Missed(texts.empty() ? "" : texts.front(),
                   "saw none of" + wanted + "; after the last mark came:\n" + stream.substr(mark));
            mark = stream.size();
            return -1;
        }
        Pump(20ms);
    }
}

std::string Call::WaitForLocal(std::string_view text, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::string part;
    for (;;) {
        if (TakeUpTo(local_, localMark_, text, &part))
            return part;
        if (Clock::now() > deadline || (ended_ && LocalSource() < 0)) {
            Missed(text, "did not see \"" + std::string(text) + "\" locally; came:\n" + local_.substr(localMark_));
            return local_.substr(localMark_);
        }
        Pump(20ms);
    }
}

void Call::Drain(std::chrono::milliseconds time)
{
    const auto until = Clock::now() + time;
    for (auto left = until - Clock::now(); left > 0s; left = until - Clock::now())
        Pump(std::chrono::duration_cast<std::chrono::milliseconds>(left) + 1ms);
}

void Call::Hangup()
{
    Pump(0ms);
    if (heldSlave_ >= 0)
        close(heldSlave_);
    heldSlave_ = -1;
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

void Call::Leave()
{
    if (options_.How == Line::Local)
        CloseLocalKeyboard();
    else
        Hangup();
}

void Call::WaitUntilRead(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int unread = 0; // what the socket still holds for the game
        if (master_ < 0 || ioctl(master_, TIOCOUTQ, &unread) != 0 || unread == 0)
            return;
        if (std::chrono::steady_clock::now() > deadline) {
            Fail("the game left " + std::to_string(unread) + " bytes unread");
            return;
        }
        Pump(20ms);
    }
}

void Call::Signal(int signal)
{
    if (child_ > 0 && !ended_)
        kill(child_, signal);
}

bool Call::Running()
{
    Pump(0ms);
    return !ended_;
}

int Call::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!ended_) {
        if (Clock::now() > deadline) {
            Fail("the program did not end; the caller saw:\n" + caller_.substr(callerMark_) + "\nlocally:\n" +
                 local_.substr(localMark_));
            kill(child_, SIGKILL);
            Reap(0);
            ended_ = true;
            return -1;
        }
        Pump(20ms);
    }
    // Once the game has gone, the terminal no longer needs holding open.
    if (heldSlave_ >= 0) {
        close(heldSlave_);
        heldSlave_ = -1;
    }
    // Drain what is still in flight.
    for (int i = 0; i < 50 && (screen_ >= 0 || errorPipe_ >= 0 || master_ >= 0 || channel_ >= 0); ++i) {
        const size_t before = caller_.size() + local_.size() + errors_.size() + standardOutput_.size();
        Pump(10ms);
        if (caller_.size() + local_.size() + errors_.size() + standardOutput_.size() == before && screen_ < 0 &&
            errorPipe_ < 0 && channel_ < 0)
            break;
    }
    // In the sanitizer build a report fails the test, whatever the exit code.
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
        if (errors_.find(report) != std::string::npos)
            Fail("the program's sanitizer report:\n" + errors_);
    }
    return exitCode_;
}

} // namespace kit
