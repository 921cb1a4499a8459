// sabrnode's limits end to end, on its telnet and web ports alike: the
// lines one address may hold, the logon that sends too few keys, and the
// tries for a name after many wrong passwords. Callers of other addresses
// call from 127.0.0.2 and up; the node's clock runs fast under faketime, or
// is moved on by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/node_driver.h"

namespace e2e {
using namespace kit;
namespace {

const std::string AddressBusy = "No more than 2 lines at once from one address. Please call again later.";
const std::string WaitsFive = "Too many wrong passwords for this name lately; this one is checked in 5 seconds.";

TEST(NodeLimits, AnAddressHoldsAtMostTwoLinesAtOnce)
{
    GameDirectory dir;
    Node node(dir, {"--lines", "4"});
    auto one = std::make_unique<RawCaller>(node.Port());
    RawCaller two(node.Port());
    one->WaitFor("First name: ");
    two.WaitFor("First name: ");
    {
        RawCaller three(node.Port());
        EXPECT_EQ(three.WaitFor("later." + CrLf), CrLf + AddressBusy + CrLf);
        EXPECT_TRUE(three.WaitForClose());
    }
    node.WaitForLog("busy: 127.0.0.1 turned away, 2 lines in use from that address");
    // Another address has lines of its own.
    RawCaller other(node.Port(), "", "127.0.0.2");
    other.WaitFor("First name: ");
    // Once one of its calls has ended, the address may call again.
    one.reset();
    node.WaitForLog("line 1 \"-\" from 127.0.0.1 no game: hung up at the logon");
    RawCaller again(node.Port());
    again.WaitFor("First name: ");
    // Every line busy is still said as such.
    RawCaller fourth(node.Port(), "", "127.0.0.3");
    fourth.WaitFor("First name: ");
    RawCaller fifth(node.Port(), "", "127.0.0.4");
    EXPECT_EQ(fifth.WaitFor("later." + CrLf), CrLf + "Every line is busy. Please call again later." + CrLf);
}

TEST(NodeLimits, TheLinesPerAddressSettingInTheFileAndOnTheCommandLine)
{
    const struct {
        std::vector<std::string> Options;
        std::string Config;
        size_t Taken; // of four callers from one address
        std::string TurnedAway;
    } cases[] = {
        {{"--lines-per-address", "0"}, "", 4, ""},
        {{"--config", "node.cfg"}, "lines-per-address = 1\n", 1, "No more than 1 line at once from one address."},
        {{"--config", "node.cfg", "--lines-per-address=3"},
         "lines-per-address = 1\n",
         3,
         "No more than 3 lines at once from one address."},
    };
    for (const auto& c : cases) {
        GameDirectory dir;
        dir.Write("node.cfg", c.Config);
        std::vector<std::string> options = {"--lines", "4"};
        options.insert(options.end(), c.Options.begin(), c.Options.end());
        Node node(dir, options);
        std::vector<std::unique_ptr<RawCaller>> callers;
        for (size_t i = 0; i < 4; ++i) {
            callers.push_back(std::make_unique<RawCaller>(node.Port()));
            std::vector<std::string> answers = {"First name: "};
            if (!c.TurnedAway.empty())
                answers.push_back(c.TurnedAway);
            EXPECT_EQ(callers.back()->WaitForAny(answers), i < c.Taken ? 0 : 1)
                << options.back() << " caller " << i + 1;
        }
    }
}

TEST(NodeLimits, BrowserAndTelnetCallersOfAnAddressShareItsLines)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    Node node(dir, {"--web-port", "0", "--lines", "4"});
    RawCaller telnet(node.Port());
    WebCaller browser(node.WebPort());
    telnet.WaitFor("First name: ");
    browser.WaitFor("First name: ");
    {
        WebCaller third(node.WebPort());
        EXPECT_EQ(third.WaitFor(AddressBusy + CrLf), CrLf + AddressBusy + CrLf);
        EXPECT_TRUE(third.WaitForClose());
        EXPECT_EQ(third.Link().CloseCode(), 1013); // try again later
        EXPECT_EQ(third.Link().CloseReason(), AddressBusy);
    }
    node.WaitForLog("busy: 127.0.0.1 (web) turned away, 2 lines in use from that address");
    {
        RawCaller fourth(node.Port());
        fourth.WaitFor(AddressBusy);
    }
    WebCaller elsewhere(node.WebPort(), {.From = "127.0.0.2"});
    elsewhere.WaitFor("First name: ");
}

TEST(NodeLimits, BehindTheSysopsProxyEachBrowserCountsByItsOwnAddress)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    Node node(dir, {"--web-port", "0", "--lines", "4", "--web-proxy", "127.0.0.3"});
    const auto throughProxy = [&node](const std::string& forwarded) {
        return std::make_unique<WebCaller>(
            node.WebPort(), WebClientOptions{.From = "127.0.0.3", .Headers = "X-Forwarded-For: " + forwarded + "\r\n"});
    };
    auto first = throughProxy("198.51.100.7");
    auto second = throughProxy("198.51.100.7");
    first->WaitFor("First name: ");
    second->WaitFor("First name: ");
    {
        // What the caller itself put before the proxy's entry proves nothing.
        auto third = throughProxy("203.0.113.1, 198.51.100.7");
        third->WaitFor(AddressBusy);
    }
    node.WaitForLog("busy: 198.51.100.7 (web) turned away, 2 lines in use from that address");
    auto other = throughProxy("198.51.100.8");
    other->WaitFor("First name: ");
    // Only the proxy is believed.
    auto direct = std::make_unique<WebCaller>(node.WebPort(),
                                              WebClientOptions{.Headers = "X-Forwarded-For: 198.51.100.9\r\n"});
    direct->WaitFor("First name: ");
    direct.reset();
    node.WaitForLog("line 4 \"-\" from 127.0.0.1 (web) no game: hung up at the logon");
    // A proxy's word that is no address leaves the proxy's own.
    auto unnamed = throughProxy("unknown");
    unnamed->WaitFor("First name: ");
    unnamed.reset();
    node.WaitForLog("line 4 \"-\" from 127.0.0.3 (web) no game: hung up at the logon");
    other.reset();
    node.WaitForLog("line 3 \"-\" from 198.51.100.8 (web) no game: hung up at the logon");
}

// The node's clock runs twenty times as fast as the test's: a key typed
// after a pause of fake seconds waits a twentieth of them.
std::chrono::milliseconds FakeSeconds(int seconds) { return std::chrono::milliseconds(seconds * 50); }

TEST(NodeLimits, ALogonThatSendsFewerThanFiveKeysInAMinuteIsEnded)
{
    SKIP_WITHOUT_WEB_PAGE();
    const struct {
        const char* What;
        bool Browser;
        std::vector<std::pair<int, std::string>> Keys; // after a pause of fake seconds
        std::string Goodbye;                           // from the first name's prompt on
        std::string Why;
    } cases[] = {
        {"no key at all", false, {}, CrLf + "No key for 60 seconds. Goodbye." + CrLf, "no key for 60 seconds"},
        // One key now and then, as the probe sent them: each would have
        // started a fresh minute of a watch for no key at all.
        {"a key now and then",
         false,
         {{0, "J"}, {40, "o"}},
         "Jo" + CrLf + "Fewer than 5 keys in a minute. Goodbye." + CrLf,
         "fewer than 5 keys in a minute"},
        {"four keys in a browser",
         true,
         {{0, "Jo"}, {20, "hn"}},
         "John" + CrLf + "Fewer than 5 keys in a minute. Goodbye." + CrLf,
         "fewer than 5 keys in a minute"},
    };
    GameDirectory dir;
    Node node(dir, {"--web-port", "0"}, "@2026-07-04 09:00:00 x20");
    for (const auto& c : cases) {
        std::unique_ptr<SocketCaller> caller;
        if (c.Browser)
            caller = std::make_unique<WebCaller>(node.WebPort());
        else
            caller = std::make_unique<RawCaller>(node.Port());
        caller->WaitFor("First name: ");
        for (const auto& [pause, keys] : c.Keys) {
            EXPECT_FALSE(caller->WaitForClose(FakeSeconds(pause))) << c.What;
            caller->Type(keys);
        }
        EXPECT_EQ(caller->WaitFor("Goodbye." + CrLf, 20s), c.Goodbye) << c.What;
        EXPECT_TRUE(caller->WaitForClose()) << c.What;
        node.WaitForLog(std::string(c.Browser ? "(web) " : "") + "no game: " + c.Why);
        if (c.Browser) {
            EXPECT_EQ(static_cast<WebCaller&>(*caller).Link().CloseReason(), c.Why);
        }
    }
}

TEST(NodeLimits, ASlowButSteadyTypistTakesMoreThanAMinute)
{
    GameDirectory dir;
    Node node(dir, {}, "@2026-07-04 09:00:00 x20");
    RawCaller caller(node.Port());
    caller.WaitFor("First name: ");
    // Ten keys a minute, for more than a minute.
    for (const char key : std::string("John\rSmith\r")) {
        EXPECT_FALSE(caller.WaitForClose(FakeSeconds(6)));
        caller.Type(std::string(1, key));
    }
    caller.WaitFor("John Smith is not known here. Register as a new caller? (y/N) ");
}

// Types the name and the passwords at their prompts; what came after the
// first password up to the answer to the last.
std::string TryPasswords(SocketCaller& caller, const std::vector<std::string>& passwords, const std::string& answer)
{
    caller.WaitFor("First name: ");
    caller.Type("john smith\r");
    std::string seen;
    for (size_t i = 0; i < passwords.size(); ++i) {
        const std::string before = caller.WaitFor("Password: ");
        if (i > 0)
            seen += before;
        caller.Type(passwords[i] + "\r");
    }
    return seen + caller.WaitFor(answer);
}

const std::string Wrong = CrLf + "Wrong password." + CrLf;

TEST(NodeLimits, FiveWrongPasswordsForANameSpaceOutItsTriesOnEveryLineAndPort)
{
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    // The node's clock runs ten times as fast: a wait of 5 seconds takes half a second.
    Node node(dir, {"--web-port", "0", "--lines", "3"}, "@2026-07-04 09:00:00 x10");
    {
        RawCaller caller(node.Port());
        Register(caller);
        caller.WaitFor(TitlePrompt);
    }
    node.WaitForLog("exit 1");
    {
        RawCaller caller(node.Port());
        EXPECT_EQ(TryPasswords(caller, {"gold", "silver", "copper"}, "Goodbye." + CrLf),
                  Wrong + "Password: " + Wrong + "Password: " + Wrong + "Three wrong passwords. Goodbye." + CrLf);
    }
    node.WaitForLog("no game: three wrong passwords");
    {
        // The name's tries, not the address's nor the port's: the fifth in
        // ten minutes makes the sixth wait five seconds.
        WebCaller caller(node.WebPort(), {.From = "127.0.0.2"});
        EXPECT_EQ(TryPasswords(caller, {"iron", "lead", "tin"}, "Goodbye." + CrLf),
                  Wrong + "Password: " + Wrong + "Password: " + CrLf + WaitsFive + CrLf + "Wrong password." + CrLf +
                      "Three wrong passwords. Goodbye." + CrLf);
    }
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.2 (web) waits 5 seconds to try a password: too many wrong "
                    "ones for the name lately");
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.2 (web) no game: three wrong passwords");
    RawCaller caller(node.Port(), "", "127.0.0.3");
    // Each wait is twice the one before; the right password is let in after its own.
    EXPECT_EQ(TryPasswords(caller, {"brass", "doubloons"}, "seconds." + CrLf),
              CrLf + "Too many wrong passwords for this name lately; this one is checked in 10 seconds." + CrLf +
                  "Wrong password." + CrLf + "Password: " + CrLf +
                  "Too many wrong passwords for this name lately; this one is checked in 20 seconds." + CrLf);
    {
        // Meanwhile another caller logs on as fast as ever.
        WebCaller other(node.WebPort());
        Register(other, {.First = "Mary", .Last = "Read", .Browser = true});
        other.WaitFor("You are registered. Welcome aboard, Mary." + CrLf);
        EXPECT_FALSE(caller.WaitForClose(100ms));
        EXPECT_EQ(caller.Rest(), "");
    }
    AnswerTerminalQuestions(caller, {});
    caller.WaitFor(TitlePrompt);
    caller.Close();
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.3 minutes 1 exit 1");
    // The right password forgot the name's wrong ones.
    RawCaller next(node.Port());
    EXPECT_EQ(TryPasswords(next, {"pewter"}, Wrong), Wrong);
}

// Tries on several lines at once, from several addresses, wait in turn;
// one that would come after the end of its logon is not taken. The node's
// clock is the real one: the test never waits the waits out.
TEST(NodeLimits, TriesOnSeveralLinesAtOnceWaitInTurn)
{
    GameDirectory dir;
    Node node(dir, {"--lines", "6"});
    {
        RawCaller caller(node.Port());
        Register(caller);
        caller.WaitFor(TitlePrompt);
    }
    node.WaitForLog("exit 1");
    for (const std::vector<std::string>& passwords :
         {std::vector<std::string>{"gold", "silver", "copper"}, std::vector<std::string>{"iron", "lead"}}) {
        RawCaller caller(node.Port());
        TryPasswords(caller, passwords, Wrong);
    }
    std::vector<std::unique_ptr<RawCaller>> callers;
    for (const char* seconds : {"5", "15", "35", "75", "155"}) {
        callers.push_back(
            std::make_unique<RawCaller>(node.Port(), "", "127.0.0." + std::to_string(callers.size() + 2)));
        EXPECT_EQ(TryPasswords(*callers.back(), {"tin"}, "seconds." + CrLf),
                  CrLf + "Too many wrong passwords for this name lately; this one is checked in " + seconds +
                      " seconds." + CrLf);
    }
    RawCaller last(node.Port(), "", "127.0.0.7");
    EXPECT_EQ(TryPasswords(last, {"zinc"}, "Goodbye." + CrLf),
              CrLf + "Too many wrong passwords for this name lately; please try again in 315 seconds. Goodbye." + CrLf);
    EXPECT_TRUE(last.WaitForClose());
    node.WaitForLog("\"John Smith\" from 127.0.0.7 no game: too many wrong passwords for the name lately");
}

TEST(NodeLimits, TriesCountWithinTenMinutesAndTenQuietMinutesForgetThem)
{
    GameDirectory dir;
    Node node(dir, {}, "+0 x10", NodeClock::Movable);
    {
        RawCaller caller(node.Port());
        Register(caller);
        caller.WaitFor(TitlePrompt);
    }
    node.WaitForLog("exit 1");
    const std::string threeWrong = Wrong + "Password: " + Wrong + "Password: " + Wrong +
                                   "Three wrong passwords. Goodbye." + CrLf;
    {
        RawCaller caller(node.Port());
        EXPECT_EQ(TryPasswords(caller, {"gold", "silver", "copper"}, "Goodbye." + CrLf), threeWrong);
    }
    node.WaitForLog("no game: three wrong passwords");
    // Six minutes on, two more make five within ten minutes.
    node.SetClock("+360 x10");
    {
        RawCaller caller(node.Port());
        EXPECT_EQ(TryPasswords(caller, {"iron", "lead", "tin"}, "Goodbye." + CrLf),
                  Wrong + "Password: " + Wrong + "Password: " + CrLf + WaitsFive + CrLf + "Wrong password." + CrLf +
                      "Three wrong passwords. Goodbye." + CrLf);
    }
    node.WaitForLog("no game: three wrong passwords");
    // More than ten minutes after the last of them, they are forgotten.
    node.SetClock("+1200 x10");
    {
        RawCaller caller(node.Port());
        EXPECT_EQ(TryPasswords(caller, {"brass", "pewter", "zinc"}, "Goodbye." + CrLf), threeWrong);
    }
}

} // namespace
} // namespace e2e
