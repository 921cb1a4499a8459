#include "tests/kit/web_socket_client.h"

#include <cctype>
#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool SendAll(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

} // namespace

int ConnectToLoopback(int port, const std::string& from)
{
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    if (!from.empty() && (inet_pton(AF_INET, from.c_str(), &address.sin_addr) != 1 ||
                          bind(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)) {
        close(connection);
        return -1;
    }
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(connection);
        return -1;
    }
    return connection;
}

WebSocketClient::WebSocketClient(int port, WebClientOptions options)
{
    socket_ = ConnectToLoopback(port, options.From);
    if (socket_ < 0) {
        refusal_ = "cannot connect";
        return;
    }
    const int yes = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    const std::string host = options.Host.empty() ? "127.0.0.1:" + std::to_string(port) : options.Host;
    std::string& origin = options.Origin;
    if (origin.empty())
        origin = "http://" + host;
    std::string request = "GET " + options.Path + " HTTP/1.1\r\nHost: " + host +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                          "Sec-WebSocket-Protocol: " +
                          options.Protocol + "\r\n";
    if (origin != "-")
        request += "Origin: " + origin + "\r\n";
    request += options.Headers + "\r\n";
    if (!SendAll(socket_, request)) {
        refusal_ = "cannot send the request";
        return;
    }
    // The answer's head; whatever follows it is the first frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string head;
    size_t end;
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        pollfd check {socket_, POLLIN, 0};
        char buffer[4096];
        ssize_t got = 0;
        if (std::chrono::steady_clock::now() > deadline || poll(&check, 1, 1000) < 0 ||
            (check.revents && (got = recv(socket_, buffer, sizeof buffer, 0)) <= 0)) {
            refusal_ = head.empty() ? "closed without an answer" : head;
            return;
        }
        head.append(buffer, static_cast<size_t>(got));
    }
    pending_ = head.substr(end + 4);
    head.erase(end);
    std::string lower = head + "\r\n";
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    open_ = head.rfind("HTTP/1.1 101 ", 0) == 0 &&
            lower.find("sec-websocket-protocol: " + options.Protocol + "\r\n") != std::string::npos;
    if (!open_)
        refusal_ = head;
    else
        TakeFrames();
}

WebSocketClient::~WebSocketClient() { Drop(); }

void WebSocketClient::Drop()
{
    if (socket_ >= 0)
        close(socket_);
    socket_ = -1;
}

bool WebSocketClient::SendFrame(uint8_t opcode, std::string_view payload)
{
    if (socket_ < 0)
        return false;
    std::string frame(1, static_cast<char>(0x80 | opcode));
    const uint8_t mask[4] = {0x37, 0xfa, 0x21, 0x3d};
    if (payload.size() < 126) {
        frame += static_cast<char>(0x80 | payload.size());
    } else if (payload.size() < 65536) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xff);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((static_cast<uint64_t>(payload.size()) >> shift) & 0xff);
    }
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < payload.size(); ++i)
        frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    return SendAll(socket_, frame);
}

bool WebSocketClient::SendBytes(std::string_view bytes) { return socket_ >= 0 && SendAll(socket_, bytes); }

bool WebSocketClient::Pump(std::chrono::milliseconds timeout)
{
    if (socket_ < 0 || closed_)
        return false;
    pollfd check {socket_, POLLIN, 0};
    if (poll(&check, 1, static_cast<int>(timeout.count())) <= 0)
        return true;
    char buffer[65536];
    const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) {
        closed_ = true;
        return false;
    }
    pending_.append(buffer, static_cast<size_t>(got));
    return TakeFrames();
}

bool WebSocketClient::TakeFrames()
{
    for (;;) {
        if (pending_.size() < 2)
            return !closed_;
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(pending_[i]); };
        const uint8_t opcode = byte(0) & 0x0f;
        uint64_t length = byte(1) & 0x7f;
        size_t header = 2;
        if (length >= 126) {
            const size_t bytes = length == 126 ? 2 : 8;
            if (pending_.size() < 2 + bytes)
                return true;
            length = 0;
            for (size_t i = 0; i < bytes; ++i)
                length = length << 8 | byte(2 + i);
            header += bytes;
        }
        if (pending_.size() < header + length)
            return true;
        const std::string payload = pending_.substr(header, length);
        pending_.erase(0, header + length);
        if (opcode == Binary || opcode == 0) {
            received_ += payload;
        } else if (opcode == Ping) {
            SendFrame(Pong, payload);
        } else if (opcode == Close) {
            // No code in the frame reads as 1005, "no status received".
            const auto code = [&](size_t i) { return static_cast<uint8_t>(payload[i]); };
            closeCode_ = payload.size() >= 2 ? code(0) << 8 | code(1) : 1005;
            closeReason_ = payload.size() > 2 ? payload.substr(2) : "";
            SendFrame(Close, payload.substr(0, 2));
            closed_ = true;
            return false;
        }
    }
}
