// The sysop's web console without a browser: who may log on (a registered
// caller marked as sysop, with the caller's password), the session cookie
// it gets, and the sysop's pages and console WebSocket refused to everyone
// else; through the TLS proxy the cookie is Secure. The console's
// WebSocket speaks the node's console protocol.
#include <gtest/gtest.h>

#include <regex>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"
#include "tests/kit/node_driver.h"

namespace e2e {
using namespace kit;
namespace {

const std::string SysopPassword = "plunder-1720";
const std::string CallerPassword = "cutlass-1721";

// A sabrnode command of the sysop's in the game directory; its output.
std::string NodeCommand(const GameDirectory& dir, std::vector<std::string> arguments, const std::string& input = "")
{
    Call command(dir, {.How = Line::Local, .Arguments = std::move(arguments), .Program = SabrnodePath()});
    if (!input.empty())
        command.TypeLocally(input);
    EXPECT_EQ(command.Wait(), 0) << command.Errors();
    return command.Local();
}

// Anne Bonny, marked as sysop, and Mary Read, a caller who is not.
void RegisterSysopAndCaller(const GameDirectory& dir)
{
    NodeCommand(dir, {"--add-caller", "Anne Bonny"}, SysopPassword + "\n" + SysopPassword + "\n");
    NodeCommand(dir, {"--add-caller", "Mary Read"}, CallerPassword + "\n" + CallerPassword + "\n");
    EXPECT_EQ(NodeCommand(dir, {"--mark-sysop", "anne bonny"}),
              "Anne Bonny may log on to the web console as a sysop\n");
}

// One HTTP request on a connection of its own; the whole answer.
std::string Request(const Node& node, const std::string& head, const std::string& body = "")
{
    RawCaller client(node.WebPort());
    client.Type(head + "Host: 127.0.0.1:" + std::to_string(node.WebPort()) + "\r\nConnection: close\r\n" +
                (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n" + body);
    client.WaitForClose();
    return client.Received();
}

std::string PageOrigin(const Node& node)
{
    return "Origin: http://127.0.0.1:" + std::to_string(node.WebPort()) + "\r\n";
}

std::string LogOnAs(const Node& node, const std::string& first, const std::string& last, const std::string& password,
                    const std::string& headers = "")
{
    return Request(node, "POST /sysop/logon HTTP/1.1\r\nContent-Type: text/plain\r\n" + PageOrigin(node) + headers,
                   first + "\n" + last + "\n" + password);
}

// The session cookie an answer sets ("sabrnode-sysop=..."), or empty.
std::string SessionCookie(const std::string& answer)
{
    std::smatch found;
    return std::regex_search(answer, found, std::regex("set-cookie: (sabrnode-sysop=[0-9a-f]{64});")) ? found[1].str()
                                                                                                      : "";
}

std::string Status(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

WebClientOptions ConsoleSocket(const std::string& cookie)
{
    return {.Headers = cookie.empty() ? "" : "Cookie: " + cookie + "\r\n",
            .Path = "/sysop/console",
            .Protocol = "sabrewake-sysop"};
}

// A console frame: its kind, two length bytes and the text.
std::string Frame(char kind, const std::string& text)
{
    return std::string{kind, static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xff)} + text;
}

// Waits for the next whole reply frame on the console's WebSocket after
// *at (moved past it); its text.
std::string ConsoleReply(WebSocketClient& console, size_t* at)
{
    for (int pump = 0; pump < 100; ++pump) {
        const std::string got = console.Received().substr(*at);
        if (got.size() >= 3 && got[0] == 'R') {
            const size_t size = (static_cast<uint8_t>(got[1]) << 8) | static_cast<uint8_t>(got[2]);
            if (got.size() >= 3 + size) {
                *at += 3 + size;
                return got.substr(3, size);
            }
        }
        if (!console.Pump(100ms))
            break;
    }
    return "(no reply: " + console.Received().substr(*at) + ")";
}

TEST(WebConsole, SysopLogsOnWithACookieThatOpensThePagesAndTheConsole)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    RegisterSysopAndCaller(dir);
    Node node(dir, {"--web-port", "0", "--lines", "2"});
    // The logon's form is open to all; the sysop's own page is not.
    EXPECT_EQ(Status(Request(node, "GET /logon.html HTTP/1.1\r\n")), "HTTP/1.1 200 OK");
    const std::string answer = LogOnAs(node, "anne", "BONNY", SysopPassword);
    EXPECT_EQ(Status(answer), "HTTP/1.1 200 OK") << answer;
    EXPECT_TRUE(std::regex_search(answer, std::regex("\r\nset-cookie: sabrnode-sysop=[0-9a-f]{64}; Path=/; "
                                                     "Max-Age=28800; HttpOnly; SameSite=Strict\r\n")))
        << answer;
    EXPECT_NE(answer.find("\r\ncache-control: no-store\r\n"), std::string::npos);
    node.WaitForLog("web: the sysop Anne Bonny logged on to the web console from 127.0.0.1");
    const std::string cookie = SessionCookie(answer);
    const std::string page = Request(node, "GET /sysop.html HTTP/1.1\r\nCookie: " + cookie + "\r\n");
    EXPECT_EQ(Status(page), "HTTP/1.1 200 OK");
    EXPECT_NE(page.find("<script src=\"sysop.js\" defer></script>"), std::string::npos);
    EXPECT_NE(page.find("content-security-policy: default-src 'none';"), std::string::npos);
    // Two sessions at once, each its own cookie.
    const std::string second = SessionCookie(LogOnAs(node, "Anne", "Bonny", SysopPassword));
    EXPECT_NE(second, "");
    EXPECT_NE(second, cookie);

    // The console: the node's lines and callers, its commands logged with
    // the sysop's name.
    WebSocketClient console(node.WebPort(), ConsoleSocket(cookie));
    ASSERT_TRUE(console.Open()) << console.Refusal();
    size_t read = 0;
    console.SendFrame(WebSocketClient::Binary, Frame('C', "lines"));
    EXPECT_EQ(ConsoleReply(console, &read), "ok\n1\tfree\t\t\t\t\t\t0\t\n2\tfree\t\t\t\t\t\t0\t\n");
    WebSocketClient other(node.WebPort(), ConsoleSocket(second));
    ASSERT_TRUE(other.Open()) << other.Refusal();
    size_t otherRead = 0;
    other.SendFrame(WebSocketClient::Binary, Frame('C', "lockout 127.0.0.9"));
    EXPECT_EQ(ConsoleReply(other, &otherRead), "ok\n127.0.0.9 locked out\n");
    node.WaitForLog("the sysop Anne Bonny (web): 127.0.0.9 locked out");
    other.SendFrame(WebSocketClient::Binary, Frame('C', "callers"));
    EXPECT_EQ(ConsoleReply(other, &otherRead),
              "ok\nAnne Bonny\t-\t\tsysop\nMary Read\t-\t\n127.0.0.9\t-\tlocked out\n");

    // Logging off ends the one session and expires its cookie.
    const std::string off = Request(node, "POST /sysop/logoff HTTP/1.1\r\n" + PageOrigin(node) + "Cookie: " + second +
                                              "\r\n");
    EXPECT_EQ(Status(off), "HTTP/1.1 200 OK") << off;
    EXPECT_NE(off.find("\r\nset-cookie: sabrnode-sysop=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict\r\n"),
              std::string::npos)
        << off;
    node.WaitForLog("web: the sysop Anne Bonny logged off the web console");
    EXPECT_EQ(Status(Request(node, "GET /sysop.html HTTP/1.1\r\nCookie: " + second + "\r\n")),
              "HTTP/1.1 403 Forbidden");
    EXPECT_FALSE(WebSocketClient(node.WebPort(), ConsoleSocket(second)).Open());
    EXPECT_EQ(Status(Request(node, "GET /sysop.html HTTP/1.1\r\nCookie: " + cookie + "\r\n")), "HTTP/1.1 200 OK");
    EXPECT_EQ(Status(Request(node, "POST /sysop/logoff HTTP/1.1\r\n" + PageOrigin(node))), "HTTP/1.1 403 Forbidden");
}

// What is refused the sysop's page and WebSocket: who asks, and how.
struct Refusal {
    const char* Name;
    const char* Cookie; // "session": the sysop's own; "stale": one of a sysop unmarked since
    const char* Origin; // of the WebSocket; "" the node's page
    const char* Host;   // "" the node's own
    const char* Logged; // what the node's log says
};

class WebConsoleRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(WebConsoleRefusal, RefusesThePageAndTheWebSocket)
{
    SKIP_WITHOUT_WEB_PAGE();
    const Refusal& refusal = GetParam();
    GameDirectory dir;
    RegisterSysopAndCaller(dir);
    Node node(dir, {"--web-port", "0"});
    std::string cookie = refusal.Cookie;
    if (cookie == "session" || cookie == "stale")
        cookie = SessionCookie(LogOnAs(node, "Anne", "Bonny", SysopPassword));
    ASSERT_NE(cookie, "session");
    if (std::string(refusal.Cookie) == "stale") {
        EXPECT_EQ(NodeCommand(dir, {"--unmark-sysop", "Anne Bonny"}), "Anne Bonny is no longer a sysop\n");
    }
    const bool pageRefused = std::string(refusal.Origin).empty();
    if (pageRefused) {
        const std::string page = Request(node, "GET /sysop.html HTTP/1.1\r\n" +
                                                   (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n"));
        EXPECT_EQ(Status(page), "HTTP/1.1 403 Forbidden") << page;
        EXPECT_EQ(page.find("sysop.js"), std::string::npos);
    }
    WebClientOptions options = ConsoleSocket(cookie);
    options.Origin = refusal.Origin;
    options.Host = refusal.Host;
    WebSocketClient console(node.WebPort(), options);
    EXPECT_FALSE(console.Open());
    node.WaitForLog(refusal.Logged);
}

INSTANTIATE_TEST_SUITE_P(
    WhoAndHow, WebConsoleRefusal,
    testing::Values(
        Refusal{"NoCookie", "", "", "", "refused: the sysop's console without a sysop's logon"},
        Refusal{"MadeUpCookie", "sabrnode-sysop=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", "",
                "", "refused: the sysop's console without a sysop's logon"},
        Refusal{"SysopUnmarkedSince", "stale", "", "", "refused: the sysop's console without a sysop's logon"},
        Refusal{"PageOfAnotherSite", "session", "http://pirates.example", "", "refused: a page of another site"},
        Refusal{"AnotherHostName", "session", "http://pirates.example", "pirates.example",
                "refused: a Host that is not this node's"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.Name; });

TEST(WebConsole, NoSessionForACallerWhoIsNoSysopAWrongPasswordOrAnotherSite)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    RegisterSysopAndCaller(dir);
    Node node(dir, {"--web-port", "0"});
    for (const auto& [first, last, password] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"Mary", "Read", CallerPassword}, {"Anne", "Bonny", CallerPassword}, {"Nobody", "Here", SysopPassword}}) {
        const std::string answer = LogOnAs(node, first, last, password);
        EXPECT_EQ(Status(answer), "HTTP/1.1 403 Forbidden") << first;
        EXPECT_EQ(answer.find("set-cookie"), std::string::npos);
        EXPECT_TRUE(answer.ends_with("\r\n\r\nno sysop of that name and password")) << answer;
    }
    node.WaitForLog("web: 127.0.0.1 refused the sysop's logon as \"Mary Read\"");
    // From a page of another site, and without a post, not even checked.
    const std::string foreign = Request(node, "POST /sysop/logon HTTP/1.1\r\nOrigin: http://pirates.example\r\n",
                                        "Anne\nBonny\n" + SysopPassword);
    EXPECT_EQ(Status(foreign), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(foreign.find("set-cookie"), std::string::npos);
    node.WaitForLog("refused: a sysop's logon from a page of another site");
    EXPECT_EQ(Status(Request(node, "GET /sysop/logon HTTP/1.1\r\n" + PageOrigin(node))),
              "HTTP/1.1 405 Method Not Allowed");
    // A removed sysop's mark goes with the name: whoever registers it next
    // is no sysop. (A game with no players yet.)
    dir.Write("SABR.usr", "");
    EXPECT_EQ(NodeCommand(dir, {"--remove-caller", "Anne Bonny"}).find("Anne Bonny removed"), 0u);
    EXPECT_EQ(dir.Read("node/sabrnode.sysops"), "");
}

TEST(WebConsole, WrongPasswordsAreSpacedOutWithThoseOfTheCalls)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    RegisterSysopAndCaller(dir);
    Node node(dir, {"--web-port", "0"});
    // Four wrong tries on the web port and one in a telnet call: the node
    // counts them together.
    for (int tries = 0; tries < 4; ++tries)
        EXPECT_EQ(Status(LogOnAs(node, "Anne", "Bonny", "wrong-guess")), "HTTP/1.1 403 Forbidden");
    {
        RawCaller caller(node.Port());
        EnterNames(caller, {.First = "Anne", .Last = "Bonny"});
        caller.WaitFor("Password: ");
        caller.Type("wrong-guess\r");
        caller.WaitFor("Wrong password.\r\n");
    }
    // The sixth waits five seconds for its answer, even with the right
    // password; then the session comes.
    RawCaller sixth(node.WebPort());
    const std::string body = "Anne\nBonny\n" + SysopPassword;
    sixth.Type("POST /sysop/logon HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(node.WebPort()) + "\r\n" +
               PageOrigin(node) + "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body);
    EXPECT_FALSE(sixth.WaitForClose(3s));
    EXPECT_EQ(sixth.Received(), "");
    EXPECT_TRUE(sixth.WaitForClose(10s));
    EXPECT_EQ(Status(sixth.Received()), "HTTP/1.1 200 OK");
    EXPECT_NE(SessionCookie(sixth.Received()), "");
}

// The figures the page draws, from game files and logs laid out by the
// test: ships afloat and treasure ships not taken per square, the Armada
// of the day file, the top ten by gold, the calls that ended in the last
// four weeks by day and hour.
TEST(WebConsole, ThePicturesFiguresComeFromTheGameFilesAndTheNodeLog)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    RegisterSysopAndCaller(dir);
    dir.Write("SABR.usr",
              UserFile({
                  {.RealName = "Ann One", .Alias = "First", .ShipName = "Uno", .XPlane = 3, .YPlane = 4},
                  {.RealName = "Bob Two",
                   .Alias = "Second",
                   .ShipName = "Dos",
                   .GoldBuried = 0,
                   .GoldOnBoard = 0,
                   .XPlane = 3,
                   .YPlane = 4},
                  {.RealName = "Cat Three",
                   .Alias = "Third",
                   .ShipName = "Tres",
                   .GoldBuried = 2000,
                   .XPlane = 5,
                   .YPlane = 5,
                   .Afloat = false},
                  {.RealName = "Dan Four", .Alias = "Fourth", .ShipName = "Cuatro", .XPlane = 13, .YPlane = 13},
              }));
    Ships ships;
    ships[0] = {3, 4, false, 5};
    ships[1] = {2, 2, true, 0};
    ships[2] = {12, 1, false, 29};
    ships[3] = {12, 1, false, 3};
    dir.Write("sabrship.dat", ShipFile(ships));
    dir.Write("SABR.DAY", DayFileOfFrozenDay(6, 7));
    dir.Write("node/sabrnode.log.1", "2026-06-06 10:00:00 line 1 \"Ann One\" from 127.0.0.1 minutes 3 exit 0\n"
                                     "2026-06-07 23:59:00 line 1 \"Ann One\" from 127.0.0.1 minutes 3 exit 1\n");
    dir.Write("node/sabrnode.log",
              "2026-07-03 10:15:00 line 2 \"Bob Two\" from 127.0.0.2 (web) minutes 5 killed by signal 9\n"
              "2026-07-04 08:30:00 line 1 \"Bob Two\" from 127.0.0.1 minutes 1 exit 0\n"
              "2026-07-04 08:40:00 line 1 \"Bob Two\" from 127.0.0.1 no game: three wrong passwords\n"
              "2026-07-04 08:50:00 line 1 \"Bob Two\" watched by the sysop games\n");
    Node node(dir, {"--web-port", "0"}, "@2026-07-04 09:00:00");
    WebSocketClient console(node.WebPort(),
                            ConsoleSocket(SessionCookie(LogOnAs(node, "Anne", "Bonny", SysopPassword))));
    ASSERT_TRUE(console.Open()) << console.Refusal();
    size_t read = 0;
    console.SendFrame(WebSocketClient::Binary, Frame('C', "sea"));
    EXPECT_EQ(ConsoleReply(console, &read),
              "ok\nsquare\t3\t4\t2\t1\nsquare\t12\t1\t0\t2\nsquare\t13\t13\t1\t0\narmada\t6\t7\n");
    console.SendFrame(WebSocketClient::Binary, Frame('C', "topten"));
    EXPECT_EQ(ConsoleReply(console, &read), "ok\n1\tThird\tTres\t2500\n2\tFirst\tUno\t1000\n3\tFourth\tCuatro\t1000\n");
    console.SendFrame(WebSocketClient::Binary, Frame('C', "calls"));
    std::string expected = "ok\n";
    for (int day = 7; day <= 30; ++day)
        expected += "day\t2026-06-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "\t" +
                    (day == 7 ? "1" : "0") + "\n";
    expected += "day\t2026-07-01\t0\nday\t2026-07-02\t0\nday\t2026-07-03\t1\nday\t2026-07-04\t1\n";
    for (int hour = 0; hour < 24; ++hour)
        expected += "hour\t" + std::to_string(hour) + "\t" + (hour == 8 || hour == 10 || hour == 23 ? "1" : "0") + "\n";
    EXPECT_EQ(ConsoleReply(console, &read), expected);
}

// Behind the sysop's TLS proxy the cookie is Secure: only where the proxy
// says the browser came by https.
struct ProxyCase {
    const char* Name;
    const char* Headers;
    bool Secure;
};

class WebConsoleProxy : public testing::TestWithParam<ProxyCase> {};

TEST_P(WebConsoleProxy, TheCookieIsSecureThroughTheTlsProxy)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    RegisterSysopAndCaller(dir);
    Node node(dir, {"--web-port", "0", "--web-proxy", "127.0.0.1"});
    const std::string answer = LogOnAs(node, "Anne", "Bonny", SysopPassword, GetParam().Headers);
    EXPECT_EQ(Status(answer), "HTTP/1.1 200 OK") << answer;
    EXPECT_NE(SessionCookie(answer), "");
    EXPECT_EQ(answer.find("SameSite=Strict; Secure\r\n") != std::string::npos, GetParam().Secure) << answer;
}

INSTANTIATE_TEST_SUITE_P(
    Forwarded, WebConsoleProxy,
    testing::Values(ProxyCase{"Https", "X-Forwarded-For: 127.0.0.5\r\nX-Forwarded-Proto: https\r\n", true},
                    ProxyCase{"HttpsInCapitals", "X-Forwarded-Proto: HTTPS\r\n", true},
                    ProxyCase{"PlainHttp", "X-Forwarded-Proto: http\r\n", false}, ProxyCase{"NotSaid", "", false}),
    [](const testing::TestParamInfo<ProxyCase>& info) { return info.param.Name; });

} // namespace
} // namespace e2e
