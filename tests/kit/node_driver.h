// Drives the real build/sabrnode: the front end on ephemeral ports of its
// own in a game directory (the telnet port, and the web port when the
// options ask for one: "--web-port", "0"), and its callers on sockets: a
// plain one that sees and sends raw bytes, and a WebSocket one as the
// browser page is. A caller is anything with Type, WaitFor and WaitForAny,
// so the steps of call_flow.h and the logons below serve them all.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "tests/kit/call_driver.h"
#include "tests/kit/web_socket_client.h"

namespace kit {

inline const std::string CrLf = "\r\n";
inline const std::string Iac = "\xff";
constexpr char Will = '\xfb', Wont = '\xfc', Do = '\xfd', Dont = '\xfe';
inline std::string Telnet(char command, char option) { return Iac + command + option; }

// Whether sabrnode was built with its web page (its npm packages were there
// at configure); a test of the web port begins with
// SKIP_WITHOUT_WEB_PAGE(), which skips it, with the reason, where not.
constexpr bool WebPageBuilt = SABREWAKE_WEB_PAGE;
#define SKIP_WITHOUT_WEB_PAGE()                                                                                        \
    if (!kit::WebPageBuilt)                                                                                            \
    GTEST_SKIP() << "sabrnode was built without its web page: xterm.js was missing at configure "                      \
                    "(scripts/install-deps.sh installs it)"

// How the node's faketime setting is given: once at the start, or in a
// file that SetClock rewrites while the node runs.
enum class NodeClock { Fixed, Movable };

// The front end running in the game directory on a port of its own.
class Node {
public:
    explicit Node(const GameDirectory& dir, std::vector<std::string> options = {}, std::string fakeTime = "",
                  NodeClock clock = NodeClock::Fixed);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // A movable clock's new faketime setting ("+660 x10": eleven minutes
    // on), which the node and its lines read at their next clock reading.
    void SetClock(const std::string& fakeTime);

    int Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }
    // The web port; 0 when the node serves no browsers.
    int WebPort() const { return webPort_; }
    // Waits for a line of the node's log on its standard output.
    std::string WaitForLog(std::string_view text, std::chrono::milliseconds timeout = 30s)
    {
        return process_->WaitForLocal(text, timeout);
    }
    std::string LogFile() const { return dir_.Read("node/sabrnode.log"); }
    // The processes the node has started: its web front, its lines.
    std::vector<pid_t> Children() const;
    int Stop();

private:
    const GameDirectory& dir_;
    std::unique_ptr<Call> process_;
    int port_ = 0;
    int webPort_ = 0;
};

// What a caller on a socket has received, and the waits on it.
class SocketCaller {
public:
    virtual ~SocketCaller() = default;
    virtual void Type(std::string_view bytes) = 0;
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

protected:
    // Takes in what comes within the timeout; sets closed_ at the end.
    virtual void Pump(std::chrono::milliseconds timeout) = 0;
    std::string received_;
    size_t mark_ = 0;
    bool closed_ = false;

private:
    void Missed(std::string_view text, const std::string& report);
    std::string firstMiss_;
};

// A caller on a plain socket to the loopback port that sees and sends raw
// bytes; given a terminal type, it offers to tell it and does when asked.
// It calls from the loopback address given (ConnectToLoopback).
class RawCaller : public SocketCaller {
public:
    explicit RawCaller(int port, std::string terminalType = "", const std::string& from = "");
    ~RawCaller() override { Close(); }
    RawCaller(const RawCaller&) = delete;
    RawCaller& operator=(const RawCaller&) = delete;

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
    explicit WebCaller(int port, WebClientOptions options = {}) : link_(port, std::move(options)) {}
    void Type(std::string_view keys) override;
    WebSocketClient& Link() { return link_; }

private:
    void Pump(std::chrono::milliseconds timeout) override;
    WebSocketClient link_;
};

// A caller's logon at the node.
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
template <typename Client> void AnswerTerminalQuestions(Client& client, const Logon& logon)
{
    if (logon.StopAtQuestions || logon.Browser)
        return;
    client.WaitFor(AnsiQuestion);
    client.Type(logon.Ansi ? "y" : "n");
    client.WaitFor(Utf8Question);
    client.Type(logon.Utf8 ? "y" : "n");
}

// The names at their prompts.
template <typename Client> void EnterNames(Client& client, const Logon& logon)
{
    client.WaitFor("First name: ");
    client.Type(logon.First + "\r");
    client.WaitFor("Last name: ");
    client.Type(logon.Last + "\r");
}

// A new caller's logon: names, the password twice, the terminal questions.
template <typename Client> void Register(Client& client, const Logon& logon = {})
{
    EnterNames(client, logon);
    client.WaitFor("Register as a new caller? (y/N) ");
    client.Type("y");
    client.WaitFor("Choose a password (6 to 40 characters): ");
    client.Type(logon.Password + "\r");
    client.WaitFor("Type it again: ");
    client.Type(logon.Password + "\r");
    AnswerTerminalQuestions(client, logon);
}

// A registered caller's logon.
template <typename Client> void LogOn(Client& client, const Logon& logon = {})
{
    EnterNames(client, logon);
    client.WaitFor("Password: ");
    client.Type(logon.Password + "\r");
    AnswerTerminalQuestions(client, logon);
}

// The alias of the player in the slot, as the user file holds it.
std::string AliasInSlot(const GameDirectory& dir, size_t slot);

} // namespace kit
