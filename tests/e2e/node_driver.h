// Driving the real sabrnode end to end: the front end on ephemeral ports in
// a scratch game directory, and its callers: the Debian telnet client on a
// pseudo-terminal, a plain socket that shows every byte, or a WebSocket
// caller of the web port as the browser page is one. A caller is anything
// with Type, WaitFor and WaitForAny, so the steps of call_flow.h serve them
// all.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/call_driver.h"
#include "tests/node/web_socket_client.h"

namespace e2e {

inline const std::string CrLf = "\r\n";
inline const std::string Iac = "\xff";
constexpr char Will = '\xfb', Wont = '\xfc', Do = '\xfd', Dont = '\xfe';
inline std::string Telnet(char command, char option) { return Iac + command + option; }

std::string SabrnodePath();

// The front end running in the game directory on a port of its own, and on
// a web port of its own when the options ask for one ("--web-port", "0").
class Node {
public:
    explicit Node(const GameDirectory& dir, std::vector<std::string> options = {}, std::string fakeTime = "");
    ~Node();

    int Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }
    int WebPort() const { return webPort_; }
    // The processes the node has started (the web front, the lines).
    std::vector<pid_t> Children() const;
    // Waits for a line of the node's log on its standard output.
    std::string WaitForLog(std::string_view text, std::chrono::milliseconds timeout = 30s);
    std::string LogFile() const { return dir_.Read("node/sabrnode.log"); }
    int Stop();

private:
    const GameDirectory& dir_;
    std::unique_ptr<Call> process_;
    int port_ = 0;
    int webPort_ = 0;
};

// The Debian telnet client as a player runs it, on a pseudo-terminal; it
// tells the node its TERM as the terminal type.
std::unique_ptr<Call> TelnetClient(const GameDirectory& dir, const Node& node, const std::string& term = "");
// The telnet client ends when the node closes the connection; it says so
// on standard error.
void ExpectClosedByNode(Call& client);

// What a caller on a socket has received, and the waits on it.
class SocketCaller {
public:
    virtual ~SocketCaller() = default;
    virtual void Type(std::string_view bytes) = 0;
    // The bytes after the last mark up to the end of the text.
    std::string WaitFor(std::string_view text, std::chrono::milliseconds timeout = 10s);
    // Waits for whichever text comes first; its index, or -1.
    int WaitForAny(const std::vector<std::string>& texts, std::chrono::milliseconds timeout = 10s);
    // True when the node closed the connection within the time.
    bool WaitForClose(std::chrono::milliseconds timeout = 10s);
    const std::string& Received() const { return received_; }
    std::string Rest() const { return received_.substr(mark_); }

protected:
    // Takes in what comes within the timeout; sets closed_ at the end.
    virtual void Pump(std::chrono::milliseconds timeout) = 0;
    std::string received_;
    size_t mark_ = 0;
    bool closed_ = false;
};

// A caller on a plain socket that sees and sends raw bytes; given a
// terminal type, it offers to tell it and does when asked.
class RawCaller : public SocketCaller {
public:
    explicit RawCaller(int port, std::string terminalType = "");
    ~RawCaller() override { Close(); }
    void Type(std::string_view bytes) override;
    void Close();

private:
    void Pump(std::chrono::milliseconds timeout) override;
    int socket_ = -1;
    std::string terminalType_;
    size_t askedScan_ = 0; // where to look for the node's next question for the type
};

// A browser caller of the web port, as the page is one: keys as text
// messages, the screen from binary ones.
class WebCaller : public SocketCaller {
public:
    explicit WebCaller(int port, std::string origin = "") : link_(port, std::move(origin)) {}
    void Type(std::string_view keys) override;
    WebSocketClient& Link() { return link_; }

private:
    void Pump(std::chrono::milliseconds timeout) override;
    WebSocketClient link_;
};

struct Logon {
    std::string First = "John";
    std::string Last = "Smith";
    std::string Password = "doubloons";
    bool Ansi = false;
    bool Utf8 = false;
    bool StopAtQuestions = false; // leaves the terminal questions to the test
    bool Browser = false;         // a browser caller: no terminal questions
};

inline const std::string AnsiQuestion = "Does your terminal show ANSI colour? ";
inline const std::string Utf8Question = "Use UTF-8 in place of code page 437? ";

// The terminal questions, whatever their defaults, answered with a letter.
template <typename Client>
void AnswerTerminalQuestions(Client& client, const Logon& logon)
{
    if (logon.StopAtQuestions || logon.Browser)
        return;
    client.WaitFor(AnsiQuestion);
    client.Type(logon.Ansi ? "y" : "n");
    client.WaitFor(Utf8Question);
    client.Type(logon.Utf8 ? "y" : "n");
}

// A new caller's logon: names, the password twice, the terminal questions.
template <typename Client>
void Register(Client& client, const Logon& logon = {})
{
    client.WaitFor("First name: ");
    client.Type(logon.First + "\r");
    client.WaitFor("Last name: ");
    client.Type(logon.Last + "\r");
    client.WaitFor("Register as a new caller? (y/N) ");
    client.Type("y");
    client.WaitFor("Choose a password (6 to 40 characters): ");
    client.Type(logon.Password + "\r");
    client.WaitFor("Type it again: ");
    client.Type(logon.Password + "\r");
    AnswerTerminalQuestions(client, logon);
}

// A registered caller's logon.
template <typename Client>
void LogOn(Client& client, const Logon& logon = {})
{
    client.WaitFor("First name: ");
    client.Type(logon.First + "\r");
    client.WaitFor("Last name: ");
    client.Type(logon.Last + "\r");
    client.WaitFor("Password: ");
    client.Type(logon.Password + "\r");
    AnswerTerminalQuestions(client, logon);
}

// The alias of the player in the slot, as the user file holds it.
std::string AliasInSlot(const GameDirectory& dir, size_t slot);

} // namespace e2e
