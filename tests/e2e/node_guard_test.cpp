// sabrnode against hostile callers end to end: new callers' registrations
// limited by address and in all, the web port answering only its own host
// names and the call's path, a frame of absurd length, and a log that
// cannot grow without bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/node_driver.h"

namespace e2e {
using namespace kit;
namespace {

const std::string AddressFull =
    "No more new callers from your address just now; please try again in an hour, or ask the sysop. Goodbye.";
const std::string NodeFull = "The node takes no more new callers just now; please try again in an hour. Goodbye.";

// A new name from the address: registered (the logon then hangs up at the
// terminal questions), or the refusal the node gave instead of the question.
std::string TryToRegister(const Node& node, const std::string& first, const std::string& from)
{
    RawCaller caller(node.Port(), "", from);
    EnterNames(caller, {.First = first});
    const std::vector<std::string> answers = {"Register as a new caller? (y/N) ", AddressFull, NodeFull};
    const size_t answer = caller.WaitForAny(answers);
    if (answer != 0) {
        EXPECT_TRUE(caller.WaitForClose());
        return answers[answer];
    }
    caller.Type("y");
    caller.WaitFor("Choose a password (6 to 40 characters): ");
    caller.Type("doubloons\r");
    caller.WaitFor("Type it again: ");
    caller.Type("doubloons\r");
    caller.WaitFor(AnsiQuestion);
    return "registered";
}

size_t CallersIn(const GameDirectory& dir)
{
    const std::string callers = dir.Read("node/sabrnode.users");
    return static_cast<size_t>(std::count(callers.begin(), callers.end(), '\n'));
}

TEST(NodeGuard, RegistrationsAreLimitedByAddressAndInAllForAnHour)
{
    GameDirectory dir;
    Node node(dir, {"--lines", "4", "--registrations-per-address", "2", "--registrations-per-hour", "3"}, "+0",
              NodeClock::Movable);
    EXPECT_EQ(TryToRegister(node, "Anne", "127.0.0.1"), "registered");
    EXPECT_EQ(TryToRegister(node, "Mary", "127.0.0.1"), "registered");
    EXPECT_EQ(TryToRegister(node, "Jack", "127.0.0.1"), AddressFull);
    // On whichever line is free: the line of the last caller may not be
    // free again yet.
    node.WaitForLog(" from 127.0.0.1 may not register: 2 new callers from that address this hour");
    node.WaitForLog("\"Jack Smith\" from 127.0.0.1 no game: no more new callers this hour");
    EXPECT_EQ(TryToRegister(node, "Jack", "127.0.0.2"), "registered");
    EXPECT_EQ(TryToRegister(node, "Ned", "127.0.0.3"), NodeFull);
    node.WaitForLog("from 127.0.0.3 may not register: 3 new callers this hour");
    EXPECT_EQ(CallersIn(dir), 3u);
    // A registered caller still logs on, whatever the limits.
    {
        RawCaller caller(node.Port(), "", "127.0.0.1");
        EnterNames(caller, {.First = "Anne"});
        caller.WaitFor("Password: ");
    }
    // An hour on, the address and the node take new callers again.
    node.SetClock("+3601");
    EXPECT_EQ(TryToRegister(node, "Ned", "127.0.0.1"), "registered");
    EXPECT_EQ(CallersIn(dir), 4u);
    EXPECT_NE(dir.Read("node/sabrnode.users").find("Ned:Smith:$"), std::string::npos);
}

TEST(NodeGuard, NoLimitWhereTheSettingIsNought)
{
    GameDirectory dir;
    dir.Write("node.cfg", "registrations-per-address = 0\nregistrations-per-hour = 0\n");
    Node node(dir, {"--lines", "4", "--config", "node.cfg"});
    for (const std::string first : {"Anne", "Mary", "Jack", "Ned", "Tom", "Kate", "Will"})
        EXPECT_EQ(TryToRegister(node, first, "127.0.0.1"), "registered") << first;
    EXPECT_EQ(CallersIn(dir), 7u);
}

// The web port's answer to a WebSocket with this Host and path: the logon,
// or the refusal.
bool WebCallTaken(const Node& node, const std::string& host, const std::string& path = "/call")
{
    WebClientOptions options;
    options.Host = host;
    options.Origin = "http://" + host;
    options.Path = path;
    WebCaller caller(node.WebPort(), options);
    if (!caller.Link().Open())
        return false;
    caller.WaitFor("First name: ");
    return true;
}

std::string FetchPage(const Node& node, const std::string& host)
{
    RawCaller client(node.WebPort());
    client.Type("GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    client.WaitForClose();
    return client.Received();
}

TEST(NodeGuard, TheWebPortAnswersOnlyItsOwnHostNamesAndTheCallsPath)
{
    GameDirectory dir;
    // One call after another from one address: none waits for the line of
    // the one before to be free.
    Node node(dir, {"--web-port", "0", "--lines", "4", "--lines-per-address", "0", "--web-host",
                    "pirates.example,Sea.Example."});
    const std::string port = ":" + std::to_string(node.WebPort());
    const struct {
        std::string Host;
        bool Taken;
    } cases[] = {
        {"127.0.0.1" + port, true},
        {"localhost" + port, true},
        {"[::1]" + port, true},
        {"pirates.example" + port, true},
        {"sea.example", true},
        // A page whose own name was made to lead here: same origin, wrong host.
        {"rebound.example" + port, false},
        {"pirates.example.rebound.example" + port, false},
        {"pirates.example:80x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebCallTaken(node, c.Host), c.Taken) << c.Host;
    node.WaitForLog("web: 127.0.0.1 refused: a Host that is not this node's (see --web-host)");
    EXPECT_FALSE(WebCallTaken(node, "127.0.0.1" + port, "/"));
    EXPECT_FALSE(WebCallTaken(node, "127.0.0.1" + port, "/call/more"));
    EXPECT_TRUE(WebCallTaken(node, "127.0.0.1" + port, "/call?from=page"));
    node.WaitForLog("web: 127.0.0.1 refused: a WebSocket on another path than /call");
    EXPECT_EQ(FetchPage(node, "127.0.0.1" + port).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(FetchPage(node, "rebound.example" + port).rfind("HTTP/1.1 403 ", 0), 0u);
}

TEST(NodeGuard, AFrameOfAnAbsurdLengthEndsOnlyThatCall)
{
    GameDirectory dir;
    Node node(dir, {"--web-port", "0", "--lines", "2"});
    const struct {
        const char* What;
        std::string Bytes;
    } frames[] = {
        // A masked text frame that says it is 2^63 - 1 bytes long.
        {"an absurd length", std::string("\x81\xff\x7f\xff\xff\xff\xff\xff\xff\xff\x37\xfa\x21\x3dJohn", 18)},
    };
    for (const auto& frame : frames) {
        WebCaller caller(node.WebPort());
        caller.WaitFor("First name: ");
        caller.Link().SendBytes(frame.Bytes);
        EXPECT_TRUE(caller.WaitForClose()) << frame.What;
        EXPECT_NE(caller.Link().CloseCode(), 1000) << frame.What;
        node.WaitForLog("\"-\" from 127.0.0.1 (web) no game: hung up at the logon");
    }
    WebCaller caller(node.WebPort());
    caller.WaitFor("First name: ");
}

TEST(NodeGuard, TheLogIsRotatedAtItsSizeAndNoLineIsLost)
{
    GameDirectory dir;
    Node node(dir, {"--log-kib", "1"});
    for (int i = 0; i < 40; ++i) {
        {
            RawCaller caller(node.Port());
            caller.WaitFor("First name: ");
        }
        node.WaitForLog("line 1 \"-\" from 127.0.0.1 no game: hung up at the logon");
    }
    const std::string current = dir.Read("node/sabrnode.log");
    const std::string before = dir.Read("node/sabrnode.log.1");
    EXPECT_LT(current.size(), 1024u + 100u);
    EXPECT_GE(before.size(), 1024u);
    EXPECT_LT(before.size(), 1024u + 100u);
    // The newest lines are whole, and the rotation lost none of them: the
    // two files hold the last calls one after the other.
    const std::string both = before + current;
    const std::string hangUp = "no game: hung up at the logon\n";
    size_t calls = 0;
    for (size_t at = 0; (at = both.find(hangUp, at)) != std::string::npos; at += hangUp.size())
        ++calls;
    EXPECT_GE(calls, 20u);
    EXPECT_EQ(current.back(), '\n');
    EXPECT_EQ(before.back(), '\n');
}

} // namespace
} // namespace e2e
