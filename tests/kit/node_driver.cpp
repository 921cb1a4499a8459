/*
 * Starts sabrnode as a child process, learns its ports from its output and talks to it through
 * socket callers. The text waits look through received_ from mark_ on, then call Pump for up to
 * 100 ms at a time until the text, the end of the connection or the deadline comes. RawCaller and
 * WebCaller differ in how their Pump fills received_ and sets closed_. Node keeps only a reference
 * to its GameDirectory, so the directory has to outlive it.
 */
#include "tests/kit/node_driver.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/kit/failure.h"

namespace kit {

// A movable clock's file, beside the game's files.
constexpr const char* ClockFile = "node-clock";

Node::Node(const GameDirectory& dir, std::vector<std::string> options, std::string fakeTime, NodeClock clock)
    : dir_(dir)
{
    CallOptions call;
    call.How = Line::Local;
    if (clock == NodeClock::Movable) {
        // The clock file has to exist before the process below starts, as its path is handed over
        // with the call.
        SetClock(fakeTime);
        call.FakeTimeFile = dir.PathOf(ClockFile);
    } else {
        call.FakeTime = std::move(fakeTime);
    }
    // Port 0 lets the system pick a free port, so nodes running side by side don't collide; the
    // real number is read back from the output.
    call.Arguments = {"--port", "0"};
    call.Arguments.insert(call.Arguments.end(), options.begin(), options.end());
    call.Program = SabrnodePath();
    process_ = std::make_unique<Call>(dir, std::move(call));
    // The match keeps iterators into this string, so it needs a name that lives as long as the
    // match does.
    const std::string started = process_->WaitForLocal("\n");
    std::smatch match;
    if (std::regex_search(started, match, std::regex("listening on 127\\.0\\.0\\.1 port ([0-9]+)")))
        port_ = std::stoi(match[1]);
    else
        Fail("sabrnode did not start: " + started + process_->Errors());
    // No web port was asked for when this finds nothing: webPort_ stays 0 and that is no failure.
    if (std::regex_search(started, match, std::regex("the web page at http://127\\.0\\.0\\.1:([0-9]+)/")))
        webPort_ = std::stoi(match[1]);
}

Node::~Node()
{
    // After Stop() has ended the process there is nothing left to signal here.
    if (process_->Running()) {
        process_->Signal(SIGTERM);
        process_->Wait(30s);
    }
}

void Node::SetClock(const std::string& fakeTime)
{
    // Whole or not at all: a new file renamed over the old.
    const std::string path = dir_.PathOf(ClockFile);
    // The new file lies in the same directory, thus on the same file system, which rename needs to
    // replace the old one in a single step.
    WriteFile(path + ".new", fakeTime + "\n");
    std::filesystem::rename(path + ".new", path);
}

// Finds direct children only, by the parent id in each process's /proc entry; a grandchild names
// another parent and is left out.
std::vector<pid_t> Node::Children() const
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process may end during the walk. The line is then empty, rfind gives npos, npos + 1
        // wraps to 0, and the reads below fail, so the entry is skipped.
        std::getline(stat, line);
        // pid (comm) state ppid ...: the fields after the command's ")".
        std::istringstream after(line.substr(line.rfind(')') + 1));
        std::string state;
        pid_t parent = 0;
        if (after >> state >> parent && parent == process_->Pid())
            children.push_back(std::stoi(name));
    }
    return children;
}

int Node::Stop()
{
    process_->Signal(SIGTERM);
    return process_->Wait(30s);
}

void SocketCaller::Missed(std::string_view text, const std::string& report)
{
    // Later misses often follow from the first, so only the first text is kept.
    if (firstMiss_.empty())
        firstMiss_ = text;
    Fail(report);
}

std::string SocketCaller::WaitFor(std::string_view text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string part;
    // Lives across the rounds, so that the search need not begin at mark_ again after each Pump.
    size_t searched = mark_;
    for (;;) {
        // Looked for before closed_ is tested: a text that came just before the node hung up still
        // counts as found.
        if (TakeUpTo(received_, mark_, text, &part, &searched))
            return part;
        if (closed_ || std::chrono::steady_clock::now() > deadline) {
            Missed(text, "did not see \"" + std::string(text) + "\"; came:\n" + received_.substr(mark_));
            return received_.substr(mark_);
        }
        Pump(100ms);
    }
}

int SocketCaller::WaitForAny(const std::vector<std::string>& texts, std::chrono::milliseconds timeout)
{
    // The deadline is tested between pumps, so a wait can overrun it by about one 100 ms round.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const int first = TakeFirstOf(received_, mark_, texts); first >= 0)
            return first;
        if (closed_ || std::chrono::steady_clock::now() > deadline) {
            Missed(texts.empty() ? "" : texts.front(), "saw none of the prompts; came:\n" + received_.substr(mark_));
            return -1;
        }
        Pump(100ms);
    }
}

bool SocketCaller::WaitForClose(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // What arrives meanwhile is still added to received_, and mark_ stays put, so a later WaitFor
    // can find it.
    while (!closed_ && std::chrono::steady_clock::now() < deadline)
        Pump(100ms);
    return closed_;
}

RawCaller::RawCaller(int port, std::string terminalType, const std::string& from)
    : terminalType_(std::move(terminalType))
{
    socket_ = ConnectToLoopback(port, from);
    if (socket_ < 0)
        Fail("cannot connect to port " + std::to_string(port) + (from.empty() ? "" : " from " + from));
    // WILL for option 24, the terminal type. The type itself goes out in Pump, once the node asks.
    if (!terminalType_.empty())
        Type(Telnet(Will, '\x18'));
}

void RawCaller::Type(std::string_view bytes)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test program. A partial send fails too; after Close() the call does nothing.
    if (socket_ >= 0 && send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        Fail("cannot send");
}

void RawCaller::Close()
{
    if (socket_ >= 0)
        close(socket_);
    // Makes a second Close() harmless, such as the destructor's after Pump has already closed the
    // socket.
    socket_ = -1;
}

void RawCaller::Pump(std::chrono::milliseconds timeout)
{
    if (socket_ < 0) {
        closed_ = true;
        return;
    }
    pollfd check{socket_, POLLIN, 0};
    // A timeout leaves closed_ alone: silence is not the end of the connection.
    if (poll(&check, 1, static_cast<int>(timeout.count())) <= 0)
        return;
    char buffer[8192];
    const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
    if (got > 0) {
        received_.append(buffer, static_cast<size_t>(got));
        const std::string asking = Iac + "\xfa\x18\x01" + Iac + "\xf0";
        // Searches the collected bytes, not just this read, so a question split over two reads is
        // found. Each answer moves askedScan_ past its question: one of 6 bytes found at 10 moves
        // it to 16, and it isn't answered twice.
        const size_t asked = received_.find(asking, askedScan_);
        if (!terminalType_.empty() && asked != std::string::npos) {
            // The zero byte, "is" in the telnet exchange, is built apart because a zero inside the
            // literal would end the string there.
            Type(Iac + "\xfa\x18" + std::string(1, '\0') + terminalType_ + Iac + "\xf0");
            askedScan_ = asked + asking.size();
        }
    } else {
        closed_ = true; // and closes its end, as a telnet client does
        Close();
    }
}

void WebCaller::Type(std::string_view keys)
{
    if (!link_.SendText(keys))
        Fail("cannot send");
}

void WebCaller::Pump(std::chrono::milliseconds timeout)
{
    closed_ = !link_.Pump(timeout);
    // Replaces the whole text, yet mark_ stays valid because the link only ever appends. Copied
    // even when the link has just ended, so the last bytes before a close are seen.
    received_ = link_.Received();
}

std::string AliasInSlot(const GameDirectory& dir, size_t slot)
{
    const std::string users = dir.Read("SABR.usr");
    // Records are 120 bytes, with the alias's length at offset 36 and its characters from 37. Slot
    // 1 needs a file of 240 bytes, its length at 156 and its text from 157.
    if (users.size() < (slot + 1) * 120)
        return "<no record>";
    // Without the unsigned cast a length byte above 127 could turn negative, and then into a huge
    // count.
    return users.substr(slot * 120 + 37, static_cast<unsigned char>(users[slot * 120 + 36]));
}

} // namespace kit
