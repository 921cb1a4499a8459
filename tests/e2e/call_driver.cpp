/*
 * Runs the program under test as a child process and lets a test play the person at the other end
 * of the line. The Call constructor sets up the line, the pipes, the environment and the child.
 * From then on Pump does the reading, sorts what arrives into caller, local and error texts, and
 * notices when the child ends. The waiting methods call Pump in a loop and search those texts from
 * a mark that moves past each match, so output is collected while a test waits or polls, not in
 * the background.
 */
#include "tests/e2e/call_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace e2e {

namespace fs = std::filesystem;

GameDirectory::GameDirectory()
{
    std::string pattern = (fs::temp_directory_path() / "sabrewake-test-XXXXXX").string();
    // mkdtemp fills in the six X's in the buffer it is given and creates the directory, so the
    // pattern must be a writable string.
    if (!mkdtemp(pattern.data()))
        ADD_FAILURE() << "cannot make a scratch directory";
    path_ = pattern;
}

GameDirectory::~GameDirectory()
{
    std::error_code ignored;
    // If a test has taken write permission off the directory, nothing in it could be deleted, so
    // the owner's rights come back first. Both calls report through an error_code, because an
    // exception leaving a destructor would end the whole test run.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void GameDirectory::Write(std::string_view name, std::string_view contents) const
{
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// A file that is missing or cannot be opened reads as an empty string, just like an empty file;
// Exists tells them apart.
std::string GameDirectory::Read(std::string_view name) const
{
    std::ifstream in(PathOf(name), std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

bool GameDirectory::Exists(std::string_view name) const { return fs::exists(PathOf(name)); }

void GameDirectory::Remove(std::string_view name) const { fs::remove(PathOf(name)); }

std::vector<std::string> GameDirectory::Files() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> GameDirectory::Snapshot() const
{
    std::map<std::string, std::string> files;
    for (const std::string& name : Files())
        files[name] = fs::is_regular_file(PathOf(name)) ? Read(name) : "<not a file>";
    return files;
}

std::string DropFile(const DropFileFields& f)
{
    const std::string lines[12] = {"Test BBS", "Sysop", "Person", f.Port, "38400 BAUD,N,8,1", "",
                                   f.FirstName, f.LastName, "Springfield", f.Graphics, f.Security,
                                   f.Minutes};
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Colours from 8 to 15 are the bright forms of 0 to 7. The digit table puts the number in ANSI
// order, swapping 1 with 4 and 3 with 6. Sgr(14) has bright 1 and digit[6], which is 3, and so
// gives ESC[0;1;33;40m. With blink the leading 0 is left out: ESC[1;5;33;40m. A background loses
// its bright bit.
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
    ADD_FAILURE() << "libfaketime is not installed";
    return "";
}

// The sanitizers' settings of the test run go on to the program (they mean
// nothing to a build without sanitizers). Under libfaketime's preload,
// AddressSanitizer must not insist on being the first library and must not
// hand memory back to the system from its clock-driven thread.
void AddSanitizerOptions(std::vector<std::string>* environment, bool fakeTime)
{
    // The child's environment is built from nothing, so these are copied by name. The colon
    // separates the added options from an inherited value; a variable that stays empty is left
    // out.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const char* inherited = std::getenv(name);
        std::string value = inherited ? inherited : "";
        if (fakeTime && std::string_view(name) == "ASAN_OPTIONS")
            value += (value.empty() ? "" : ":") + std::string("allocator_release_to_os_interval_ms=-1:verify_asan_link_order=0");
        if (!value.empty())
            environment->push_back(std::string(name) + "=" + value);
    }
}

void SetNonBlocking(int descriptor)
{
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
}

// write may take fewer bytes than asked, so done counts what has gone out. When a non-blocking
// descriptor is full, poll waits up to 100 ms for room before the next try. Another error, such as
// EPIPE, fails the test and drops the remaining keys.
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
            ADD_FAILURE() << "cannot type: " << std::strerror(errno);
            return;
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

Call::Call(const GameDirectory& directory, CallOptions options) : options_(std::move(options))
{
    // Keys typed to a program that has ended fail (EPIPE) instead of ending
    // the test.
    signal(SIGPIPE, SIG_IGN);
    int keyboardPipe[2] = {-1, -1};
    int screenPipe[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    std::string slaveName;
    int socketEnds[2] = {-1, -1};
    const bool socketLine = options_.How == Line::Socket || options_.How == Line::Telnet;

    if (socketLine) {
        // Close-on-exec keeps the test's descriptors out of the program, apart from the copies the
        // child makes on purpose. A game that inherited the write end of its own keyboard pipe
        // would not see the end of its input.
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socketEnds);
        master_ = socketEnds[0];
        SetNonBlocking(master_);
    } else if (options_.How != Line::Local) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master_);
        unlockpt(master_);
        slaveName = ptsname(master_);
        // While this side is held open, the master does not report a hangup just because no
        // program has the terminal open. O_NOCTTY keeps it from becoming the test's own
        // controlling terminal.
        heldSlave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        SetNonBlocking(master_);
    }
    if (options_.How != Line::Stdio) {
        pipe2(keyboardPipe, O_CLOEXEC);
        pipe2(screenPipe, O_CLOEXEC);
    }
    pipe2(errorPipe, O_CLOEXEC);

    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "LANG=C"};
    const bool portGiven = options_.Environment.count("SABREWAKE_COM1") > 0;
    if (options_.How == Line::Device && !portGiven)
        environment.push_back("SABREWAKE_COM1=" + slaveName);
    if (options_.How == Line::Stdio && !portGiven)
        environment.push_back("SABREWAKE_COM1=stdio");
    if (options_.How == Line::Socket && !portGiven)
        environment.push_back("SABREWAKE_COM1=fd:3");
    if (options_.How == Line::Telnet && !portGiven)
        environment.push_back("SABREWAKE_COM1=telnet:3");
    if (!options_.FakeTime.empty()) {
        environment.push_back("LD_PRELOAD=" + FaketimeLibrary());
        environment.push_back("FAKETIME=" + options_.FakeTime);
        environment.push_back("FAKETIME_DONT_RESET=1");
    }
    AddSanitizerOptions(&environment, !options_.FakeTime.empty());
    for (const auto& [name, value] : options_.Environment)
        environment.push_back(name + "=" + value);
    const std::string program = options_.Program.empty() ? SabrewakePath() : options_.Program;
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), options_.Arguments.begin(), options_.Arguments.end());

    child_ = fork();
    if (child_ == 0) {
        // A new session starts without a controlling terminal, which is what allows the slave
        // opened below to become one on the stdio line.
        setsid();
        if (options_.FileSizeLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(options_.FileSizeLimit),
                               static_cast<rlim_t>(options_.FileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (chdir(directory.Path().c_str()) != 0)
            _exit(126);
        if (options_.How == Line::Stdio) {
            const int slave = open(slaveName.c_str(), O_RDWR); // becomes the controlling terminal
            dup2(slave, 0);
            dup2(slave, 1);
        } else {
            dup2(keyboardPipe[0], 0);
            dup2(screenPipe[1], 1);
        }
        dup2(errorPipe[1], 2);
        if (socketLine) {
            // dup2 clears close-on-exec on the copy but does nothing when both numbers are equal.
            // A socket end that already is descriptor 3 therefore needs its flag cleared by hand,
            // or it would be closed at execve.
            if (socketEnds[1] == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(socketEnds[1], 3);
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
        // _exit skips the exit handlers and buffered output copied from the test process. Wait
        // then returns 127 for a program that could not be started, or 126 for a directory that
        // could not be entered.
        _exit(127);
    }
    if (options_.How != Line::Stdio) {
        // The parent gives up its copies of the child's ends. If it kept the write end of the
        // screen pipe, reading would not reach end of file after the program had gone, and screen_
        // would stay open.
        close(keyboardPipe[0]);
        close(screenPipe[1]);
        keyboard_ = keyboardPipe[1];
        screen_ = screenPipe[0];
        SetNonBlocking(screen_);
    }
    close(errorPipe[1]);
    if (socketLine)
        close(socketEnds[1]);
    errorPipe_ = errorPipe[0];
    SetNonBlocking(errorPipe_);
}

Call::~Call()
{
    // waitpid after the kill collects the child, so no zombie is left. One that has already been
    // collected is skipped.
    if (!ended_ && child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    for (int descriptor : {master_, heldSlave_, keyboard_, screen_, errorPipe_})
        if (descriptor >= 0)
            close(descriptor);
}

std::string& Call::StreamFor(int descriptor)
{
    if (descriptor == master_)
        return caller_;
    if (descriptor == screen_)
        return local_;
    return errors_;
}

// One round waits up to the timeout, reads at most 8192 bytes from each ready descriptor and then
// checks on the child. Output written between the read and the check is still unread when ended_
// turns true, which is why the waiting methods pump again after the child has ended.
void Call::Pump(std::chrono::milliseconds timeout)
{
    std::vector<pollfd> checks;
    for (int descriptor : {master_, screen_, errorPipe_})
        if (descriptor >= 0)
            checks.push_back(pollfd{descriptor, POLLIN, 0});
    if (checks.empty())
        usleep(static_cast<useconds_t>(timeout.count() * 1000));
    else
        poll(checks.data(), checks.size(), static_cast<int>(timeout.count()));
    for (const pollfd& check : checks) {
        // A pipe whose writer has gone can report POLLHUP while it still holds unread bytes. So a
        // hangup leads to a read as well, and the pipe is closed once read reports its end.
        if (!(check.revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[8192];
        const ssize_t got = read(check.fd, buffer, sizeof buffer);
        if (got > 0) {
            StreamFor(check.fd).append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            if (check.fd != master_) { // a pipe at its end
                close(check.fd);
                if (check.fd == screen_)
                    screen_ = -1;
                else
                    errorPipe_ = -1;
            } else if (ended_) {
                // The game has gone and the terminal has nothing more.
            }
        }
    }
    if (!ended_ && child_ > 0) {
        int status = 0;
        if (waitpid(child_, &status, WNOHANG) == child_) {
            ended_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
}

void Call::Type(std::string_view keys)
{
    if (options_.How == Line::Local)
        TypeLocally(keys);
    else if (master_ >= 0)
        WriteAllTo(master_, keys);
}

void Call::TypeLocally(std::string_view keys)
{
    if (keyboard_ >= 0)
        WriteAllTo(keyboard_, keys);
}

void Call::CloseLocalKeyboard()
{
    if (keyboard_ >= 0)
        close(keyboard_);
    keyboard_ = -1;
}

std::string Call::WaitFor(std::string_view text, std::chrono::milliseconds timeout)
{
    std::string& stream = options_.How == Line::Local ? local_ : caller_;
    size_t& mark = options_.How == Line::Local ? localMark_ : callerMark_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // With the mark at 10 and a text of 4 characters found at 25, the result is the 19
        // characters from 10 to 28 and the mark moves to 29.
        const size_t found = stream.find(text, mark);
        if (found != std::string::npos) {
            std::string part = stream.substr(mark, found + text.size() - mark);
            mark = found + text.size();
            return part;
        }
        // The screen pipe of a local call reports its end, so the wait goes on until it has
        // closed. Pump does not close the master, so on the other lines the child's exit is
        // enough, and the extra Pump below collects the last output.
        const bool drained = ended_ && (options_.How == Line::Local ? screen_ < 0 : true);
        if (std::chrono::steady_clock::now() > deadline || (drained && ended_)) {
            if (ended_)
                Pump(50ms); // what was still in flight
            if (stream.find(text, mark) != std::string::npos)
                continue;
            ADD_FAILURE() << "did not see \"" << text << "\"; after the last mark came:\n"
                          << stream.substr(mark) << "\n(local errors: " << errors_ << ")";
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
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int first = -1;
        size_t firstAt = std::string::npos;
        for (size_t i = 0; i < texts.size(); ++i) {
            const size_t found = stream.find(texts[i], mark);
            // A missing text gives npos, the largest size_t, so it cannot beat a real position.
            // With matches at 40 and 12 the one at 12 wins, wherever it stands in the list; at
            // equal positions the lower index stays.
            if (found < firstAt) {
                firstAt = found;
                first = static_cast<int>(i);
            }
        }
        if (first >= 0) {
            mark = firstAt + texts[static_cast<size_t>(first)].size();
            return first;
        }
        if (std::chrono::steady_clock::now() > deadline || ended_) {
            if (ended_ && std::chrono::steady_clock::now() <= deadline) {
                Pump(50ms); // what was still in flight
                bool more = false;
                for (const std::string& text : texts)
                    more = more || stream.find(text, mark) != std::string::npos;
                if (more)
                    continue;
            }
            std::string wanted;
            for (const std::string& text : texts)
                wanted += " \"" + text + "\"";
            ADD_FAILURE() << "saw none of" << wanted << "; after the last mark came:\n" << stream.substr(mark);
            mark = stream.size();
            return -1;
        }
        Pump(20ms);
    }
}

std::string Call::WaitForLocal(std::string_view text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t found = local_.find(text, localMark_);
        if (found != std::string::npos) {
            std::string part = local_.substr(localMark_, found + text.size() - localMark_);
            localMark_ = found + text.size();
            return part;
        }
        // The child's exit is not enough to give up, because output may remain in the pipe until
        // screen_ has closed. On a failure localMark_ stays put, unlike in WaitFor, so a later
        // wait searches the same output again.
        if (std::chrono::steady_clock::now() > deadline || (ended_ && screen_ < 0)) {
            ADD_FAILURE() << "did not see \"" << text << "\" locally; came:\n" << local_.substr(localMark_);
            return local_.substr(localMark_);
        }
        Pump(20ms);
    }
}

void Call::Hangup()
{
    // Output that has already arrived is collected first, as it cannot be read once the master is
    // closed.
    Pump(0ms);
    if (heldSlave_ >= 0)
        close(heldSlave_);
    heldSlave_ = -1;
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

void Call::Signal(int signal)
{
    // Once the child has been collected, its process number may be given to another process, so no
    // signal is sent then.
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
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Once the game has gone, the terminal no longer needs holding open.
    while (!ended_) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the game did not end; the caller saw:\n" << caller_.substr(callerMark_)
                          << "\nlocally:\n" << local_.substr(localMark_);
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
            ended_ = true;
            return -1;
        }
        Pump(20ms);
    }
    if (heldSlave_ >= 0) {
        close(heldSlave_);
        heldSlave_ = -1;
    }
    // Drain what is still in flight.
    for (int i = 0; i < 50 && (screen_ >= 0 || errorPipe_ >= 0 || master_ >= 0); ++i) {
        const size_t before = caller_.size() + local_.size() + errors_.size();
        Pump(10ms);
        if (caller_.size() + local_.size() + errors_.size() == before && screen_ < 0 && errorPipe_ < 0)
            break;
    }
    // In the sanitizer build a report fails the test, whatever the exit code.
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
        if (errors_.find(report) != std::string::npos)
            ADD_FAILURE() << "the program's sanitizer report:\n" << errors_;
    }
    return exitCode_;
}

} // namespace e2e
