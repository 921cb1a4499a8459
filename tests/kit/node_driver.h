// Drives the real build/sabrnode: the front end on an ephemeral port of its
// own in a game directory, and callers on plain sockets that see and send
// raw bytes.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/kit/call_driver.h"

namespace kit {

// The front end running in the game directory on a port of its own.
class Node {
public:
    explicit Node(const GameDirectory& dir, std::vector<std::string> options = {}, std::string fakeTime = "");
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    int Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }
    // Waits for a line of the node's log on its standard output.
    std::string WaitForLog(std::string_view text, std::chrono::milliseconds timeout = 30s)
    {
        return process_->WaitForLocal(text, timeout);
    }
    std::string LogFile() const { return dir_.Read("node/sabrnode.log"); }
    int Stop();

private:
    const GameDirectory& dir_;
    std::unique_ptr<Call> process_;
    int port_ = 0;
};

// A caller on a plain socket to the loopback port that sees and sends raw
// bytes.
class RawCaller {
public:
    explicit RawCaller(int port);
    ~RawCaller() { Close(); }
    RawCaller(const RawCaller&) = delete;
    RawCaller& operator=(const RawCaller&) = delete;

    void Type(std::string_view bytes);
    // The bytes after the last mark up to the end of the text.
    std::string WaitFor(std::string_view text, std::chrono::milliseconds timeout = 10s);
    // Waits for whichever text comes first; its index, or -1.
    int WaitForAny(const std::vector<std::string>& texts, std::chrono::milliseconds timeout = 10s);
    const std::string& Received() const { return received_; }
    // The first text a wait looked for in vain; empty while every wait found
    // its text.
    const std::string& FirstMiss() const { return firstMiss_; }
    // True when the node closed the connection within the time.
    bool WaitForClose(std::chrono::milliseconds timeout = 10s);
    std::string Rest() const { return received_.substr(mark_); }
    void Close();

private:
    void Pump(std::chrono::milliseconds timeout);
    void Missed(std::string_view text, const std::string& report);

    int socket_ = -1;
    std::string received_;
    size_t mark_ = 0;
    bool closed_ = false;
    std::string firstMiss_;
};

} // namespace kit
