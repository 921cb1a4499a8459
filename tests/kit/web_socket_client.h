// A small WebSocket client for the tests and the benchmark of sabrnode's web
// port, written out here so that a test can send what no browser would: a
// frame of any size or kind, or nothing read at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// A TCP connection to the port on 127.0.0.1 from the loopback address
// given (127.0.0.2, ..., so that the node sees callers of other addresses;
// empty: the system's choice); -1 when it cannot be made.
int ConnectToLoopback(int port, const std::string& from = "");

// Who a WebSocket client is to the node.
struct WebClientOptions {
    std::string Origin;  // the page's; empty: the node's own page, "-": none
    std::string From;    // the loopback address it calls from (ConnectToLoopback)
    std::string Headers; // lines a reverse proxy adds ("X-Forwarded-For: ...\r\n")
    std::string Host;    // the Host header; empty: the node's own address and port
    std::string Path = "/call";
    std::string Protocol = "sabrewake"; // the WebSocket's protocol asked for
};

class WebSocketClient {
public:
    // The opcodes of RFC 6455.
    enum : uint8_t { Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

    // Connects to the port on 127.0.0.1 and asks for the protocol (the game's);
    // Open() says whether the node took it, Refusal() what came instead.
    explicit WebSocketClient(int port, WebClientOptions options = {});
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    bool Open() const { return open_; }
    const std::string& Refusal() const { return refusal_; }

    // One frame, masked as from a browser; false when it could not be sent.
    bool SendFrame(uint8_t opcode, std::string_view payload);
    bool SendText(std::string_view text) { return SendFrame(Text, text); }
    // Bytes as they are, for frames that no browser would send.
    bool SendBytes(std::string_view bytes);

    // Reads what the node sends for up to the timeout: binary messages are
    // added to Received(), pings answered; a close frame ends the link.
    // False once the link has ended.
    bool Pump(std::chrono::milliseconds timeout);

    const std::string& Received() const { return received_; }
    bool Closed() const { return closed_; }
    int CloseCode() const { return closeCode_; }
    const std::string& CloseReason() const { return closeReason_; }
    // Closes the socket without a close frame, as a tab that vanishes.
    void Drop();

private:
    bool TakeFrames();

    int socket_ = -1;
    bool open_ = false;
    bool closed_ = false;
    std::string refusal_;
    std::string pending_;  // bytes read, not yet a whole frame
    std::string received_;
    int closeCode_ = 0;
    std::string closeReason_;
};
