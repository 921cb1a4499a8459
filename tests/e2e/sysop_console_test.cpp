// The sysop's console of sabrnode end to end: callers on real lines, a
// console on the node's Unix socket that lists the lines, watches one (the
// screen at once, then the caller's exact bytes), types into it, detaches,
// hangs a caller up and adds minutes; and an account without access to the
// node directory refused.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/failure.h"
#include "tests/kit/game_files.h"
#include "tests/kit/node_driver.h"

namespace e2e {
using namespace kit;
namespace {

// A console as a test speaks to the node: frames of a kind, two length
// bytes and the text; the screen's bytes since the attach kept apart.
class Console {
public:
    explicit Console(const GameDirectory& dir)
    {
        socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir.PathOf("node/console");
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            Fail("cannot reach the console socket " + path + ": " + std::strerror(errno));
    }
    ~Console() { close(socket_); }

    void Send(char kind, const std::string& text)
    {
        std::string frame{kind, static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xff)};
        frame += text;
        if (send(socket_, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
            Fail("cannot send to the console socket");
    }
    // A command and its reply.
    std::string Command(const std::string& command)
    {
        Send('C', command);
        return WaitForFrame('R');
    }
    void Keys(const std::string& keys) { Send('K', keys); }

    // The next reply (R) or end of an attach (D).
    std::string WaitForFrame(char kind, std::chrono::milliseconds timeout = 10s)
    {
        std::deque<std::string>& queue = kind == 'R' ? replies_ : ends_;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (TakeFrames(), queue.empty()) {
            if (!Pump(deadline)) {
                Fail(std::string("no frame of kind ") + kind + " from the node");
                return "";
            }
        }
        std::string text = queue.front();
        queue.pop_front();
        return text;
    }
    // Waits until the screen holds the text after the mark; the bytes up to
    // its end.
    std::string WaitForScreen(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::string part;
        while (TakeFrames(), !TakeUpTo(screen_, mark_, text, &part)) {
            if (!Pump(deadline)) {
                Fail("the console did not see \"" + text + "\"; came:\n" + screen_.substr(mark_));
                return screen_.substr(mark_);
            }
        }
        return part;
    }
    // Takes in what the node sends for a moment.
    void Drain(std::chrono::milliseconds time)
    {
        const auto until = std::chrono::steady_clock::now() + time;
        while (Pump(until)) {
        }
        TakeFrames();
    }
    std::string ScreenSinceMark() const { return screen_.substr(mark_); }
    void MarkScreenEnd() { mark_ = screen_.size(); }

private:
    // Sorts the whole frames that have come.
    void TakeFrames()
    {
        while (in_.size() >= 3) {
            const size_t size = (static_cast<size_t>(static_cast<uint8_t>(in_[1])) << 8) | static_cast<uint8_t>(in_[2]);
            if (in_.size() < 3 + size)
                return;
            const std::string text = in_.substr(3, size);
            if (in_[0] == 'S')
                screen_ += text;
            else if (in_[0] == 'R')
                replies_.push_back(text);
            else if (in_[0] == 'D')
                ends_.push_back(text);
            in_.erase(0, 3 + size);
        }
    }
    // Reads what comes before the deadline; false once it has passed or the
    // node closed.
    bool Pump(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd check{socket_, POLLIN, 0};
        if (poll(&check, 1, static_cast<int>(std::min<int64_t>(left.count(), 50))) <= 0)
            return true;
        char buffer[65536];
        const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        in_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    int socket_ = -1;
    std::string in_;
    std::string screen_;
    std::deque<std::string> replies_;
    std::deque<std::string> ends_;
    size_t mark_ = 0;
};

// A caller registered, enrolled and at the command menu.
void ToMenu(RawCaller& caller, const Logon& logon, const std::string& alias, const std::string& ship)
{
    Register(caller, logon);
    Enrol(caller, alias, ship);
    for (int step = 0; step < 5; ++step) {
        const int seen = caller.WaitForAny({LotteryQuestion, MenuPrompt}, 30s);
        if (seen == 0)
            caller.Type("n");
        if (seen != 0)
            return;
    }
}

// The player's record in the user file by real name.
Player PlayerNamed(const GameDirectory& dir, const std::string& realName)
{
    for (const Player& player : ReadUserFile(dir.Read("SABR.usr")))
        if (player.RealName == realName)
            return player;
    Fail("no player " + realName);
    return {};
}

TEST(SysopConsole, WatchesTypesDetachesAndHangsUp)
{
    GameDirectory dir;
    Node node(dir, {"--lines", "2"});
    RawCaller john(node.Port());
    ToMenu(john, {}, "Redbeard", "Revenge");
    RawCaller anne(node.Port(), "", "127.0.0.2");
    ToMenu(anne, {.First = "Anne", .Last = "Bonny", .Password = "cutlasses"}, "Calico", "Ranger");

    Console console(dir);
    EXPECT_EQ(console.Command("lines"), "ok\n1\tcall\tJohn Smith\t127.0.0.1\ttelnet\t0\t0\t0\tYour command, Captain:\n"
                                        "2\tcall\tAnne Bonny\t127.0.0.2\ttelnet\t0\t0\t0\tYour command, Captain:\n");

    // Looking in mid-call shows the menu at once, drawn anew.
    EXPECT_EQ(console.Command("attach 1"), "ok\n");
    const std::string replay = console.WaitForScreen(MenuPrompt);
    EXPECT_EQ(replay.rfind("\x1b[0m\x1b[2J\x1b[H", 0), 0u);
    EXPECT_NE(replay.find("Redbeard Commanding The Revenge"), std::string::npos);
    console.WaitForScreen("\x1b[0;37;40m"); // the replay ends with the colour
    console.MarkScreenEnd();
    node.WaitForLog("line 1 \"John Smith\" watched by the sysop root");

    // From then on the console sees what the caller sees, byte for byte.
    john.Type("p");
    const std::string prices = john.WaitFor(TitlePrompt);
    EXPECT_EQ(console.WaitForScreen(TitlePrompt), prices);

    // The sysop's keys reach the game: the menu again, then the prices.
    console.Keys("\r");
    const std::string menu = john.WaitFor(MenuPrompt);
    EXPECT_NE(menu.find("Sabrewake Command Menu"), std::string::npos);
    EXPECT_EQ(console.WaitForScreen(MenuPrompt), menu);
    console.Keys("p");
    EXPECT_EQ(john.WaitFor(TitlePrompt), prices);
    EXPECT_EQ(console.WaitForScreen(TitlePrompt), prices);

    // Detached, the console sees no more and the call goes on.
    console.Send('C', "detach");
    EXPECT_EQ(console.WaitForFrame('D'), "detached");
    EXPECT_EQ(console.WaitForFrame('R'), "ok\n");
    console.MarkScreenEnd();
    john.Type("\r");
    EXPECT_EQ(john.WaitFor(MenuPrompt), menu);
    console.Drain(300ms);
    EXPECT_EQ(console.ScreenSinceMark(), "");
    node.WaitForLog("line 1 the sysop root stopped watching");

    // Anne sails north; the sysop hangs her up; the game saves and ends with 1.
    EXPECT_EQ(console.Command("attach 2"), "ok\n");
    anne.Type("n");
    anne.WaitFor(MenuPrompt);
    EXPECT_EQ(console.Command("hangup"), "ok\n");
    node.WaitForLog("line 2 \"Anne Bonny\" hung up by the sysop root");
    node.WaitForLog("line 2 \"Anne Bonny\" from 127.0.0.2 minutes 1 exit 1");
    anne.WaitFor("Thank you for calling Sabrewake Node. Goodbye.");
    EXPECT_EQ(console.WaitForFrame('D'), "the call on line 2 has ended");
    const Player saved = PlayerNamed(dir, "Anne Bonny");
    EXPECT_EQ(saved.TurnsLeft, 14);
    EXPECT_EQ(saved.XPlane, PlayerNamed(dir, "John Smith").XPlane + 1);
    EXPECT_NE(dir.Read("node/line2/sabrewake.out").find("Halt code = 1\nCarrier lost\n"), std::string::npos);

    // The callers, and no removal of one who is in a call.
    EXPECT_EQ(console.Command("callers"), "ok\nJohn Smith\tplain cp437\t\nAnne Bonny\tplain cp437\t\n");
    EXPECT_EQ(console.Command("remove John Smith"), "error: John Smith is in a call: nothing removed\n");

    // John's call is untouched by all of it.
    EXPECT_EQ(console.Command("lines"), "ok\n1\tcall\tJohn Smith\t127.0.0.1\ttelnet\t0\t0\t0\tYour command, Captain:\n"
                                        "2\tfree\t\t\t\t\t\t0\t\n");
    EXPECT_EQ(console.Command("attach 2"), "error: line 2 has no game running\n");
    john.Type("q");
    FinishCall(john, false);
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 minutes 1 exit 0");
}

// sabrnode --console on the sysop's terminal: the list, a line watched with
// its screen drawn at once, the caller's output live, a key for the game,
// Ctrl-] d back to the list, q to quit.
TEST(SysopConsole, OnTheSysopsTerminal)
{
    GameDirectory dir;
    Node node(dir);
    RawCaller john(node.Port());
    ToMenu(john, {}, "Redbeard", "Revenge");
    Call console(dir, {.How = Line::Stdio, .Arguments = {"--console"}, .Program = SabrnodePath()});
    console.WaitFor("John Smith");
    console.WaitFor("Your command, Captain:");
    console.Type("1\r");
    console.WaitFor("Redbeard Commanding The Revenge");
    console.WaitFor(MenuPrompt);
    node.WaitForLog("line 1 \"John Smith\" watched by the sysop root");
    john.Type("p");
    john.WaitFor(TitlePrompt);
    console.WaitFor("EXTRA TURNS:$5000.00");
    console.WaitFor(TitlePrompt);
    console.Type("\r");
    john.WaitFor(MenuPrompt);
    console.WaitFor(MenuPrompt);
    console.Type("\x1d" "d");
    console.WaitFor("detached");
    node.WaitForLog("line 1 the sysop root stopped watching");
    console.Type("q");
    EXPECT_EQ(console.Wait(), 0);
    // The caller saw nothing of it but the game's own answers.
    john.Type("q");
    FinishCall(john, false);
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 minutes 1 exit 0");
    EXPECT_EQ(john.Received().find("sysop"), std::string::npos);
}

// One minute per call, two in the drop file: the game's first check takes
// one, the next minute the other, unless the sysop has added minutes
// meanwhile.
class SysopMinutes : public ::testing::TestWithParam<int> {};

TEST_P(SysopMinutes, AreSeenByTheGame)
{
    const int added = GetParam();
    GameDirectory dir;
    Node node(dir, {"--minutes", "1"}, "2026-07-04 09:05:10", NodeClock::Movable);
    RawCaller caller(node.Port());
    Register(caller);
    caller.WaitFor(TitlePrompt);
    Console console(dir);
    if (added > 0) {
        EXPECT_EQ(console.Command("minutes 1 " + std::to_string(added)), "ok\n");
        node.WaitForLog("line 1 \"John Smith\" given " + std::to_string(added) + " more minutes by the sysop root");
    }
    node.SetClock("2026-07-04 09:06:10");
    caller.Type("\r");
    if (added == 0) {
        node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 minutes 1 exit 2");
        return;
    }
    caller.WaitFor(AliasPrompt);
    // As many minutes are left now as were added: each new minute takes one,
    // and the one that takes the last ends the call.
    for (int minute = 1; minute < added; ++minute) {
        node.SetClock("2026-07-04 09:0" + std::to_string(6 + minute) + ":10");
        const std::string key(1, static_cast<char>('A' + minute));
        caller.Type(key);
        EXPECT_EQ(caller.WaitFor(key), key);
    }
    node.SetClock("2026-07-04 09:0" + std::to_string(6 + added) + ":10");
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 minutes " + std::to_string(1 + added) + " exit 2");
}

INSTANTIATE_TEST_SUITE_P(Node, SysopMinutes, ::testing::Values(0, 3),
                         [](const auto& info) { return "Added" + std::to_string(info.param); });

TEST(SysopConsole, CommandsForScriptsAndAnAccountWithoutAccessRefused)
{
    GameDirectory dir;
    Node node(dir);
    // The node directory lets the node's group in (to the socket and the
    // log) and no one else.
    EXPECT_EQ(std::filesystem::status(dir.PathOf("node")).permissions(),
              std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec);
    EXPECT_EQ(std::filesystem::status(dir.PathOf("node/console")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::group_write);
    {
        Call lines(dir, {.How = Line::Local, .Arguments = {"--console=lines"}, .Program = SabrnodePath()});
        EXPECT_EQ(lines.Wait(), 0);
        EXPECT_EQ(lines.Local(), "ok\n1\tfree\t\t\t\t\t\t0\t\n");
        Call hangup(dir, {.How = Line::Local, .Arguments = {"--console=hangup 1"}, .Program = SabrnodePath()});
        EXPECT_EQ(hangup.Wait(), 1);
        EXPECT_EQ(hangup.Errors(), "error: line 1 has no game running\n");
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "another account needs the tests to run as root";
    // The tests' game directory must let the other account reach the node
    // directory itself; what stops it is the node directory's mode.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    Call outsider(dir, {.How = Line::Local,
                        .Arguments = {"--console=lines", "--game-dir", dir.Path()},
                        .Program = SabrnodePath(),
                        .Account = 65534});
    EXPECT_EQ(outsider.Wait(), 1);
    EXPECT_EQ(outsider.Errors(), "sabrnode: " + dir.PathOf("node/console") +
                                     ": Permission denied (the console is for the node's account and its group)\n");
    EXPECT_EQ(outsider.Local(), "");
}

// sabrnode with arguments for a script, in the game directory; what it
// printed is Local(), its exit code Wait().
std::unique_ptr<Call> NodeCommand(const GameDirectory& dir, std::vector<std::string> arguments,
                                  const std::string& input = "")
{
    auto run = std::make_unique<Call>(
        dir, CallOptions{.How = Line::Local, .Arguments = std::move(arguments), .Program = SabrnodePath()});
    run->TypeLocally(input);
    run->CloseLocalKeyboard();
    return run;
}

TEST(NodeCallers, ListedLockedOutGivenANewPasswordAndRemovedWithTheirPlayer)
{
    GameDirectory dir;
    Node node(dir);
    {
        RawCaller john(node.Port());
        ToMenu(john, {}, "Redbeard", "Revenge");
        auto list = NodeCommand(dir, {"--list-callers"});
        EXPECT_EQ(list->Wait(), 0);
        EXPECT_EQ(list->Local(), "John Smith\tplain cp437\t\n");
        // Never while a call is in progress.
        auto refused = NodeCommand(dir, {"--remove-caller", "John Smith"});
        EXPECT_EQ(refused->Wait(), 1);
        EXPECT_EQ(refused->Errors(), "a call is in progress: nothing removed (a player is removed only while no call "
                                     "is)\nsabrnode: nothing changed\n");
        john.Type("q");
        FinishCall(john, false);
        node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 minutes 1 exit 0");
    }
    EXPECT_NE(dir.Read("node/sabrnode.users").find("John:Smith:"), std::string::npos);

    auto lock = NodeCommand(dir, {"--lock-out", "John Smith"});
    EXPECT_EQ(lock->Wait(), 0);
    EXPECT_EQ(lock->Local(), "John Smith locked out\n");
    {
        RawCaller john(node.Port());
        EnterNames(john, {});
        EXPECT_EQ(john.WaitFor("board." + CrLf), "Smith" + CrLf + "That name may not call this board." + CrLf);
        node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 no game: name locked out");
    }
    EXPECT_EQ(NodeCommand(dir, {"--unlock", "john smith"})->Wait(), 0);
    EXPECT_EQ(NodeCommand(dir, {"--lock-out", "127.0.0.3"})->Wait(), 0);
    {
        RawCaller stranger(node.Port(), "", "127.0.0.3");
        stranger.WaitFor("This address may not call this board.");
        node.WaitForLog("127.0.0.3 turned away, address locked out");
    }
    auto listed = NodeCommand(dir, {"--list-callers"});
    EXPECT_EQ(listed->Wait(), 0);
    EXPECT_EQ(listed->Local(), "John Smith\tplain cp437\t\n127.0.0.3\t-\tlocked out\n");

    auto reset = NodeCommand(dir, {"--reset-password", "John Smith"}, "rumandsalt\nrumandsalt\n");
    EXPECT_EQ(reset->Wait(), 0);
    EXPECT_EQ(reset->Local(), "John Smith has a new password\n");
    {
        RawCaller john(node.Port());
        LogOn(john, {.Password = "rumandsalt"});
        john.WaitFor(TitlePrompt);
    }
    node.WaitForLog("exit 1");

    auto removed = NodeCommand(dir, {"--remove-caller", "John Smith"});
    EXPECT_EQ(removed->Wait(), 0);
    EXPECT_EQ(removed->Local(), "John Smith removed, and the game's player\n");
    EXPECT_EQ(dir.Read("node/sabrnode.users"), "");
    EXPECT_EQ(dir.Read("SABR.usr"), "");
}

} // namespace
} // namespace e2e
