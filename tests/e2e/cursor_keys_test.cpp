// A terminal's cursor and function keys, on every kind of line: each escape
// sequence is one key. At the command menu the four cursor keys sail; every
// other sequence, and the cursor keys away from the menu, pass without a
// trace, also in the middle of an amount. A sequence split across reads is
// still one key; Escape pressed alone is passed over at the menu.
#include <gtest/gtest.h>

#include "tests/e2e/expected_screen.h"
#include "tests/e2e/menu_scenarios.h"

namespace e2e {
namespace {

const std::string CrLf = "\r\n";
const std::string Esc = "\x1b";
const std::string TurnsQuestion = "    How many turns would you like to buy? ";

// The line of the call, and how its drop file names it.
struct KeysLine {
    const char* Name;
    Line How;
    bool Door32 = false; // a DOOR32.SYS of comm type 2 on the socket
};

class CursorKeys : public ::testing::TestWithParam<KeysLine> {};

std::string ShownName(const ::testing::TestParamInfo<KeysLine>& info) { return info.param.Name; }

// A captain at 5,5 with gold aboard for a turn, the Armada away from every
// square sailed to.
Player Captain() { return Player{.GoldOnBoard = 10000.0, .XPlane = 5, .YPlane = 5, .TurnsLeft = 15}; }

std::unique_ptr<Call> CallOn(const GameDirectory& dir, const GameDirectory& bbs, const KeysLine& line)
{
    World world{.Players = {Captain()}, .ArmadaX = 9, .ArmadaY = 9};
    if (line.How == Line::Local)
        world.Caller.Port = "COM0";
    WriteWorld(dir, world);
    CallOptions options{.How = line.How};
    if (line.Door32) {
        bbs.Write("DOOR32.SYS",
                  "2\r\n3\r\n115200\r\nTest BBS\r\n7\r\nJohn Smith\r\nJohn Smith\r\n10\r\n60\r\n1\r\n1\r\n");
        options.Arguments = {bbs.PathOf("DOOR32.SYS")};
        options.PortVariable = false;
    }
    return CallToMenu(dir, options);
}

// The sail of one square and the menu after it.
std::string Sailed(char key, const char* direction, int x, int y, int turns)
{
    Screen s(true);
    s.Echo(key).PrintLine(std::string("Moving ") + direction + "...", 15);
    Player now = Captain();
    now.XPlane = x;
    now.YPlane = y;
    now.TurnsLeft = turns;
    DrawMenu(s, ViewOf(now));
    return s.Bytes();
}

TEST_P(CursorKeys, SailAtTheMenuAndPassUnseenEverywhereElse)
{
    const KeysLine& line = GetParam();
    GameDirectory dir;
    GameDirectory bbs;
    auto call = CallOn(dir, bbs, line);
    if (line.Door32) {
        // The BBS has negotiated with the client: no telnet offers at all.
        EXPECT_EQ(call->Caller().find("\xff\xfb"), std::string::npos);
    }

    // Up, Down (as SS3), Right with a modifier, Left: N, S, E, W.
    EXPECT_EQ(call->Caller().find("Moving"), std::string::npos);
    call->Type(Esc + "[A");
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('N', "NORTH", 6, 5, 14));
    call->Type(Esc + "OB");
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('S', "SOUTH", 5, 5, 13));
    call->Type(Esc + "[1;5C");
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('E', "EAST", 5, 6, 12));
    call->Type(Esc + "[D");
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('W', "WEST", 5, 5, 11));

    // Home, End, Delete, Insert, Page Up, F1, F5, a Linux console F1, Shift
    // and Tab, a screen command: not a key of the menu, nothing shown.
    Screen question(true);
    question.Echo('?')
        .PrintLine("Q: What IS a Sabrewake?", 14)
        .PrintLine("A: The white scar a fast ship cuts across the sea!", 14);
    Player here = Captain();
    here.TurnsLeft = 11;
    DrawMenu(question, ViewOf(here));
    call->Type(Esc + "[H" + Esc + "[F" + Esc + "[3~" + Esc + "[2~" + Esc + "[5~" + Esc + "OP" + Esc + "[15~" + Esc +
               "[[A" + Esc + "[Z" + Esc + "[2J?");
    EXPECT_EQ(call->WaitFor(MenuPrompt), question.Bytes());

    // In an amount: the cursor keys and Delete add nothing, nor does Escape
    // before the Return; the amount stays 1.
    call->Type("b");
    call->WaitFor(TurnsQuestion);
    call->Type("1" + Esc + "[D" + Esc + "[C" + Esc + "[3~" + Esc + "\r");
    const std::string bought = call->WaitFor(MenuPrompt);
    EXPECT_EQ(bought.substr(0, 7), CrLf + "1" + CrLf + CrLf) << ::testing::PrintToString(bought.substr(0, 80));
    EXPECT_NE(bought.find("12 turns remaining."), std::string::npos) << bought;

    // A sequence whose bytes come apart is still one key.
    call->Type(Esc);
    call->Drain(std::chrono::milliseconds(100));
    call->Type("[A");
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('N', "NORTH", 6, 5, 11));
    call->Type(Esc + "[");
    call->Drain(std::chrono::milliseconds(100));
    call->Type("B");
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('S', "SOUTH", 5, 5, 10));

    // Escape alone: after a moment it is the Escape key, which the menu
    // passes over; the next key is a command of its own.
    const size_t before = call->Caller().size();
    call->Type(Esc);
    call->Drain(std::chrono::milliseconds(1000));
    EXPECT_EQ(call->Caller().size(), before);
    call->Type("e");
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('E', "EAST", 5, 6, 9));
    // Escape and a key at once (what some terminals send for Alt and the
    // key): the key still counts.
    call->Type(Esc + "w");
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('W', "WEST", 5, 5, 8));

    EXPECT_EQ(QuitFromMenu(*call), 0);
    const Player end = ReadUserFile(dir.Read("SABR.usr")).at(0);
    EXPECT_EQ(end.XPlane, 5);
    EXPECT_EQ(end.YPlane, 5);
    EXPECT_EQ(end.TurnsLeft, 8);
    EXPECT_DOUBLE_EQ(end.GoldOnBoard, 5000.0);
}

INSTANTIATE_TEST_SUITE_P(EveryLine, CursorKeys,
                         ::testing::Values(KeysLine{"Local", Line::Local}, KeysLine{"Device", Line::Device},
                                           KeysLine{"Stdio", Line::Stdio}, KeysLine{"Socket", Line::Socket},
                                           KeysLine{"Telnet", Line::Telnet},
                                           KeysLine{"Door32Socket", Line::Telnet, true}),
                         ShownName);

// The local keyboard of a terminal gives its keys as the PC does: 0 and the
// scan code. Up (72) sails north; Home (71) and F1 (59) pass unseen.
TEST(CursorKeysLocally, ExtendedKeysOfTheSysopsKeyboard)
{
    GameDirectory dir;
    GameDirectory bbs;
    auto call = CallOn(dir, bbs, {"Local", Line::Local});
    call->Type(std::string("\0G\0;\0H", 6));
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('N', "NORTH", 6, 5, 14));
    call->Type(std::string("\0P", 2));
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('S', "SOUTH", 5, 5, 13));
    EXPECT_EQ(QuitFromMenu(*call), 0);
}

// The sysop's keys during a remote call, in either form.
TEST(CursorKeysLocally, DuringARemoteCall)
{
    GameDirectory dir;
    GameDirectory bbs;
    auto call = CallOn(dir, bbs, {"Device", Line::Device});
    call->TypeLocally(Esc + "[C");
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('E', "EAST", 5, 6, 14));
    call->TypeLocally(std::string("\0G\0K", 4));
    EXPECT_EQ(call->WaitFor(MenuPrompt), Sailed('W', "WEST", 5, 5, 13));
    EXPECT_EQ(QuitFromMenu(*call), 0);
}

} // namespace
} // namespace e2e
