#include "tests/kit/node_driver.h"

#include <csignal>
#include <regex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/kit/failure.h"

namespace kit {

Node::Node(const GameDirectory& dir, std::vector<std::string> options, std::string fakeTime) : dir_(dir)
{
    CallOptions call;
    call.How = Line::Local;
    call.FakeTime = std::move(fakeTime);
    call.Arguments = {"--port", "0"};
    call.Arguments.insert(call.Arguments.end(), options.begin(), options.end());
    call.Program = SabrnodePath();
    process_ = std::make_unique<Call>(dir, std::move(call));
    const std::string started = process_->WaitForLocal(" line");
    std::smatch match;
    if (std::regex_search(started, match, std::regex("listening on 127\\.0\\.0\\.1 port ([0-9]+)")))
        port_ = std::stoi(match[1]);
    else
        Fail("sabrnode did not start: " + started + process_->Errors());
}

Node::~Node()
{
    if (process_->Running()) {
        process_->Signal(SIGTERM);
        process_->Wait(30s);
    }
}

int Node::Stop()
{
    process_->Signal(SIGTERM);
    return process_->Wait(30s);
}

RawCaller::RawCaller(int port)
{
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail("cannot connect to port " + std::to_string(port));
}

void RawCaller::Type(std::string_view bytes)
{
    if (socket_ >= 0 && send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        Fail("cannot send");
}

void RawCaller::Missed(std::string_view text, const std::string& report)
{
    if (firstMiss_.empty())
        firstMiss_ = text;
    Fail(report);
}

std::string RawCaller::WaitFor(std::string_view text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string part;
    size_t searched = mark_;
    for (;;) {
        if (TakeUpTo(received_, mark_, text, &part, &searched))
            return part;
        if (closed_ || std::chrono::steady_clock::now() > deadline) {
            Missed(text, "did not see \"" + std::string(text) + "\"; came:\n" + received_.substr(mark_));
            return received_.substr(mark_);
        }
        Pump(100ms);
    }
}

int RawCaller::WaitForAny(const std::vector<std::string>& texts, std::chrono::milliseconds timeout)
{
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

bool RawCaller::WaitForClose(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_ && socket_ >= 0 && std::chrono::steady_clock::now() < deadline)
        Pump(100ms);
    return closed_;
}

void RawCaller::Close()
{
    if (socket_ >= 0)
        close(socket_);
    socket_ = -1;
}

void RawCaller::Pump(std::chrono::milliseconds timeout)
{
    pollfd check{socket_, POLLIN, 0};
    if (poll(&check, 1, static_cast<int>(timeout.count())) <= 0)
        return;
    char buffer[8192];
    const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
    if (got > 0) {
        received_.append(buffer, static_cast<size_t>(got));
    } else {
        closed_ = true; // and closes its end, as a telnet client does
        Close();
    }
}

} // namespace kit
