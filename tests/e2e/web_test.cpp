// sabrnode's web port end to end without a browser: WebSocket callers as
// the page is one (and as no page is), the real game behind them.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/node_driver.h"

namespace e2e {
using namespace kit;
namespace {

const std::vector<std::string> WebPort = {"--web-port", "0"};
const std::string BusyMessage = "Every line is busy. Please call again later.";
// The longest message the web port takes from a browser.
constexpr size_t LongestKeyMessage = 4096;

// An HTTP request for the page on a plain socket; what came back.
std::string FetchPage(const Node& node)
{
    RawCaller client(node.WebPort());
    client.Type("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(node.WebPort()) +
                "\r\nConnection: close\r\n\r\n");
    client.WaitForClose();
    return client.Received();
}

// A new browser caller who registers and enrols Flint of the Walrus.
void RegisterAndEnrol(WebCaller& caller)
{
    Register(caller, {.Browser = true});
    Enrol(caller, "Flint", "Walrus");
}

TEST(WebNode, BrowserCallerLogsOnPlaysInUtf8AndClosingDropsTheCarrier)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    Node node(dir, WebPort);
    ASSERT_NE(node.WebPort(), 0);
    {
        WebCaller caller(node.WebPort());
        ASSERT_TRUE(caller.Link().Open()) << caller.Link().Refusal();
        caller.WaitFor("Welcome to Sabrewake Node.");
        Register(caller, {.Browser = true});
        // No terminal questions: a browser shows colour and UTF-8.
        caller.WaitFor("You are registered. Welcome aboard, John." + CrLf);
        caller.WaitFor("Press <RETURN> to continue...");
        EXPECT_EQ(caller.Received().find(AnsiQuestion), std::string::npos);
        caller.Type("\r");
        caller.WaitFor(Sgr(14) + "              _ \u2554\u2550\u2550\u2550");
        caller.WaitFor(AliasPrompt);
        caller.Type("Calico\r");
        caller.WaitFor(ShipPrompt);
        caller.Type("Ranger\r");
        caller.WaitForAny(PromptsAfterEnrolment(), 30s);
        EXPECT_NE(dir.Read("node/line1/DORINFO1.DEF").find("\r\nJohn\r\nSmith\r\nInternet\r\n1\r\n10\r\n61\r\n"),
                  std::string::npos);
        // The tab closes: the browser's close frame, "going away".
        caller.Link().SendFrame(WebSocketClient::Close, "\x03\xe9");
    }
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 (web) registered");
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 (web) minutes 1 exit 1");
    EXPECT_NE(dir.Read("node/line1/sabrewake.out").find("Halt code = 1\nCarrier lost\n"), std::string::npos);
    EXPECT_EQ(AliasInSlot(dir, 0), "Calico");
    // The answers of a telnet call are not the browser's to change.
    EXPECT_EQ(dir.Read("node/sabrnode.users").find(":ansi"), std::string::npos);

    // The page and its files come from the node itself, and say so.
    const std::string page = FetchPage(node);
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("content-security-policy: default-src 'none'; script-src 'self';"), std::string::npos);
    EXPECT_NE(page.find("<script src=\"xterm.js\" defer></script>"), std::string::npos);
}

TEST(WebNode, BrowserCallersShareTheLinesWithTheBusyAnswerAndAReasonAtTheEnd)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    Node node(dir, WebPort);
    WebCaller first(node.WebPort());
    RegisterAndEnrol(first);
    {
        WebCaller second(node.WebPort());
        EXPECT_EQ(second.WaitFor(BusyMessage + CrLf), CrLf + BusyMessage + CrLf);
        EXPECT_TRUE(second.WaitForClose());
        EXPECT_EQ(second.Link().CloseCode(), 1013); // try again later
        EXPECT_EQ(second.Link().CloseReason(), BusyMessage);
    }
    {
        RawCaller telnet(node.Port());
        telnet.WaitFor(BusyMessage);
    }
    node.WaitForLog("busy: 127.0.0.1 (web) turned away, every line in use");
    // The first call goes on to its end, and the page learns why it ended.
    FinishCall(first, false);
    first.WaitFor("Thank you for calling Sabrewake Node. Goodbye.");
    EXPECT_TRUE(first.WaitForClose());
    EXPECT_EQ(first.Link().CloseCode(), 1000);
    EXPECT_EQ(first.Link().CloseReason(), "the game ended");
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 (web) minutes 1 exit 0");
}

TEST(WebNode, BadInputEndsOnlyThatCallAndTheNodeServesTheOthers)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    Node node(dir, {"--web-port", "0", "--lines", "2"});
    const struct {
        const char* What;
        uint8_t Opcode;
        std::string Payload;
        int CloseCode;
    } faults[] = {
        {"a message longer than any key", WebSocketClient::Text, std::string(5000, 'a'), 1009},
        {"a binary message", WebSocketClient::Binary, "John\r", 1003},
        {"text that is not UTF-8", WebSocketClient::Text, "Jo\xff\xfe", 1007},
    };
    for (const auto& fault : faults) {
        WebCaller caller(node.WebPort());
        caller.WaitFor("First name: ");
        caller.Link().SendFrame(fault.Opcode, fault.Payload);
        EXPECT_TRUE(caller.WaitForClose()) << fault.What;
        EXPECT_EQ(caller.Link().CloseCode(), fault.CloseCode) << fault.What;
        node.WaitForLog("\"-\" from 127.0.0.1 (web) no game: hung up at the logon");
    }
    EXPECT_NE(node.LogFile().find("web: 127.0.0.1 cut off: a message longer than any key"), std::string::npos);

    // A caller who sends and never reads: a bad name over and over, each
    // answered with a line it does not take.
    WebCaller deaf(node.WebPort());
    deaf.WaitFor("First name: ");
    std::string names;
    while (names.size() + 2 <= LongestKeyMessage)
        names += "0\r";
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(deaf.Link().SendText(names));
    // Meanwhile a browser caller, a telnet caller and the page are served.
    {
        WebCaller other(node.WebPort());
        Register(other, {.Browser = true});
        other.WaitFor("Press <RETURN> to continue...");
    }
    node.WaitForLog("line 2 \"John Smith\" from 127.0.0.1 (web) minutes 1 exit 1");
    {
        RawCaller telnet(node.Port());
        telnet.WaitFor("First name: ");
    }
    EXPECT_EQ(FetchPage(node).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    deaf.Link().Drop();
    node.WaitForLog("line 1 \"-\" from 127.0.0.1 (web) no game: hung up at the logon");
}

TEST(WebNode, OnlyThePagesOwnOriginGetsACall)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    Node node(dir, WebPort);
    for (const std::string origin : {"http://pirates.example", "http://127.0.0.1:1", "-"}) {
        WebCaller caller(node.WebPort(), {.Origin = origin});
        EXPECT_FALSE(caller.Link().Open()) << origin;
    }
    node.WaitForLog("web: 127.0.0.1 refused: a page of another site");
    WebCaller caller(node.WebPort());
    caller.WaitFor("First name: ");
}

TEST(WebNode, StoppingTheNodeTellsTheBrowserWhy)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    Node node(dir, WebPort);
    WebCaller caller(node.WebPort());
    RegisterAndEnrol(caller);
    caller.WaitForAny(PromptsAfterEnrolment(), 30s);
    EXPECT_EQ(node.Stop(), 0);
    caller.WaitFor(CrLf + "The node is closing. Goodbye." + CrLf);
    EXPECT_TRUE(caller.WaitForClose());
    EXPECT_EQ(caller.Link().CloseReason(), "the node is closing");
    EXPECT_EQ(AliasInSlot(dir, 0), "Flint");
}

TEST(WebNode, WebFrontThatDiesIsStartedAgain)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    Node node(dir, WebPort);
    const std::vector<pid_t> children = node.Children();
    ASSERT_EQ(children.size(), 1u);
    kill(children[0], SIGKILL);
    node.WaitForLog("the web front ended abnormally; it starts again in a second");
    // A browser that calls meanwhile waits at the port for the new one.
    WebCaller caller(node.WebPort());
    caller.WaitFor("First name: ");
}

} // namespace
} // namespace e2e
