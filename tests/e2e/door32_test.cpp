// Calls whose drop file is a DOOR32.SYS: the caller's socket speaking
// telnet, a local call, the line given by SABREWAKE_COM1 in its place, the
// watches and levels as with DORINFO1.DEF, and the malformed files that end
// the call with code 5 before any game file is touched.
#include <gtest/gtest.h>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

const std::string CrLf = "\r\n";
const std::string TitlePrompt = "Press <RETURN> to continue...";
// The door's telnet offers at the start of the call: WILL ECHO, WILL SGA.
const std::string Offers = "\xff\xfb\x01\xff\xfb\x03";

struct Door32Fields {
    std::string CommType = "2";
    std::string Handle = "3"; // the test's socket
    std::string Alias = "Anne Bonny";
    std::string Security = "10";
    std::string Minutes = "60";
    std::string Emulation = "1";
};

// The eleven lines, each ended as given.
std::string Door32File(const Door32Fields& f = {}, const std::string& end = CrLf)
{
    const std::string lines[11] = {f.CommType, f.Handle,   "115200",  "Test BBS 1.0", "7", "Anne Realname",
                                   f.Alias,    f.Security, f.Minutes, f.Emulation,    "1"};
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

std::vector<std::string> RealNames(const GameDirectory& dir)
{
    std::vector<std::string> names;
    for (const Player& player : ReadUserFile(dir.Read("SABR.usr")))
        names.push_back(player.RealName);
    return names;
}

TEST(Door32, TelnetCallOnTheCallersSocketKeysThePlayerByTheHandle)
{
    GameDirectory dir;
    GameDirectory node;
    // Two callers whose handles share a first word keep two ships.
    for (const std::string alias : {"Anne Bonny", "Anne Clarke"}) {
        SCOPED_TRACE(alias);
        node.Write("door32.sys", Door32File({.Alias = alias}));
        Call call(dir, {.How = Line::Telnet, .Arguments = {node.PathOf("door32.sys")}, .PortVariable = false});
        const bool first = alias == "Anne Bonny";
        Enrol(call, first ? "redbeard" : "bluebeard", first ? "revenge" : "ranger");
        FinishCall(call, false);
        // No telnet offers: the BBS that wrote comm type 2 has negotiated
        // with the client already. Emulation 1 is ANSI, so the prompt comes
        // in colour.
        EXPECT_EQ(call.Caller().find("\xff\xfb"), std::string::npos);
        EXPECT_EQ(call.Caller().substr(0, 2), "\x1b[");
        EXPECT_NE(call.Caller().find(Sgr(11) + TitlePrompt), std::string::npos);
        EXPECT_EQ(call.Wait(), 0);
        // The socket is the line; standard output stays the local screen.
        EXPECT_NE(call.Local().find("Program terminated\nHalt code = 0\n"), std::string::npos);
        EXPECT_EQ(call.Caller().find("Halt code"), std::string::npos);
    }
    EXPECT_EQ(RealNames(dir), (std::vector<std::string>{"Anne Bonny", "Anne Clarke"}));
}

TEST(Door32, LocalCallFromADirectoryThatHoldsOnlyDoor32Sys)
{
    GameDirectory dir;
    GameDirectory node;
    node.Write("DOOR32.SYS", Door32File({.CommType = "0", .Handle = "0", .Alias = "Redbeard", .Emulation = "0"}, "\n"));
    {
        Call call(dir, {.How = Line::Local, .Arguments = {node.Path()}, .PortVariable = false});
        Enrol(call, "redbeard", "revenge");
        FinishCall(call, false);
        EXPECT_EQ(call.Wait(), 0);
        // Emulation 0: plain text.
        EXPECT_EQ(call.Local().find('\x1b'), std::string::npos);
        EXPECT_EQ(RealNames(dir), std::vector<std::string>{"Redbeard"});
    }
    // Where the directory holds DORINFO1.DEF as well, that file is the one.
    node.Write("DORINFO1.DEF", DropFile({.FirstName = "Mary", .LastName = "Read", .Port = "COM0"}));
    Call call(dir, {.How = Line::Local, .Arguments = {node.Path()}, .PortVariable = false});
    Enrol(call, "maryr", "ranger");
    FinishCall(call, false);
    EXPECT_EQ(call.Wait(), 0);
    EXPECT_EQ(RealNames(dir), (std::vector<std::string>{"Redbeard", "Mary Read"}));
}

// Comm type 2 still speaks telnet on the socket (commands from the client
// never become keys, 0xFF is doubled), only without offers of its own; the
// same socket given as SABREWAKE_COM1=telnet:3, where nobody may have
// negotiated with the client, gets them first.
TEST(Door32, CommTypeTwoMakesNoTelnetOffersButTelnetNDoes)
{
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "SABREWAKE_COM1=telnet:3" : "comm type 2");
        GameDirectory dir;
        GameDirectory node;
        node.Write("door32.sys", Door32File({.Emulation = "0"}));
        Call call(dir, {.How = Line::Telnet, .Arguments = {node.PathOf("door32.sys")}, .PortVariable = given});
        const std::string title = call.WaitFor(TitlePrompt);
        EXPECT_EQ(title.substr(0, Offers.size()) == Offers, given) << title;
        EXPECT_EQ(title.find("\xff") == std::string::npos, !given) << title;
        call.Type("\r");
        call.WaitFor("Enter an alias:");
        call.Type("a\xff\xf1"
                  "b\xff\xf9"
                  "c\r");
        EXPECT_EQ(call.WaitFor("ABC" + CrLf), "ABC" + CrLf);
        call.Hangup();
        EXPECT_EQ(call.Wait(), 1);
    }
}

// A BBS that writes DOOR32.SYS with no real handle (-1) and gives the door
// one terminal for standard input, output and error: SABREWAKE_COM1=stdio
// says where the caller is, and the sysop's report goes to SABR.ERR.
TEST(Door32, LineGivenBySabrewakeCom1AndTheReportKeptOffTheTerminal)
{
    GameDirectory dir;
    GameDirectory node;
    node.Write("door32.sys", Door32File({.Handle = "-1"}));
    Call call(
        dir,
        {.How = Line::Stdio, .FakeTime = FrozenClock, .Arguments = {node.PathOf("door32.sys")}, .ErrorsOnLine = true});
    Enrol(call, "redbeard", "revenge");
    FinishCall(call, false);
    EXPECT_EQ(call.Wait(), 0);
    for (const char* text : {"Creating SABR.CFG", "** User FILE CREATED **", "Program terminated", "Halt code"})
        EXPECT_EQ(call.Caller().find(text), std::string::npos) << text;
    EXPECT_EQ(dir.Read("SABR.ERR"), "--- 2026-07-04 09:05:00 Anne Bonny\r\n"
                                    "Creating SABR.CFG using default values.\r\n"
                                    "** User FILE CREATED **\r\n"
                                    "Program terminated\r\n"
                                    "Halt code = 0\r\n");
    EXPECT_EQ(RealNames(dir), std::vector<std::string>{"Anne Bonny"});
}

// A serial handle that is the door's own terminal (standard input, output
// and error): the local copy of the call is not sent to it a second time,
// and the report goes to SABR.ERR.
TEST(Door32, SerialHandleThatIsTheDoorsOwnTerminal)
{
    GameDirectory dir;
    GameDirectory node;
    node.Write("door32.sys", Door32File({.CommType = "1", .Handle = "0"}));
    dir.Write("SABR.ANS", "<title>");
    Call call(
        dir,
        {.How = Line::Stdio, .Arguments = {node.PathOf("door32.sys")}, .PortVariable = false, .ErrorsOnLine = true});
    call.WaitFor(TitlePrompt);
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
    EXPECT_EQ(call.Caller().find("<title>"), call.Caller().rfind("<title>"));
    EXPECT_NE(call.Caller().find("<title>"), std::string::npos);
    EXPECT_NE(dir.Read("SABR.ERR").find("Halt code = 1\r\nCarrier lost\r\n"), std::string::npos);
}

// The minute watch from line 9 and the cheat level from line 8, as with
// DORINFO1.DEF; a hang-up saves the player.
TEST(Door32, MinutesSecurityAndHangUpAsWithDorinfo)
{
    GameDirectory node;
    {
        GameDirectory dir;
        node.Write("door32.sys", Door32File({.Minutes = "1"}));
        // Not the minute 00:00, in which the first check sees no new minute.
        Call call(dir, {.How = Line::Telnet,
                        .FakeTime = "@2026-07-04 09:05:10",
                        .Arguments = {node.PathOf("door32.sys")},
                        .PortVariable = false});
        EXPECT_EQ(call.Wait(), 2);
        EXPECT_NE(call.Local().find("Halt code = 2\nTime limit exceeded\n"), std::string::npos);
    }
    {
        GameDirectory dir;
        node.Write("door32.sys", Door32File({.Security = "32000"}));
        Call call(dir, {.How = Line::Telnet, .Arguments = {node.PathOf("door32.sys")}, .PortVariable = false});
        call.WaitFor(TitlePrompt);
        call.Type("\r");
        call.WaitFor("Do you want to cheat?  (y/N):");
        call.Type("n");
        call.WaitFor(AliasPrompt);
        call.Type("redbeard\r");
        call.WaitFor(ShipPrompt);
        call.Type("revenge\r");
        call.WaitForAny(PromptsAfterEnrolment());
        call.Hangup();
        EXPECT_EQ(call.Wait(), 1);
        EXPECT_NE(call.Local().find("Halt code = 1\nCarrier lost\n"), std::string::npos);
        EXPECT_EQ(RealNames(dir), std::vector<std::string>{"Anne Bonny"});
    }
}

TEST(Door32, MalformedFileEndsWithCodeFiveTouchingNoGameFile)
{
    const struct {
        const char* What;
        std::string Contents;
        std::string Trouble;
    } cases[] = {
        {"too few lines", "2\r\n3\r\n115200\r\nTest BBS\r\n7\r\nAnne\r\nAnne Bonny\r\n",
         "it has 7 lines, not the 11 it needs"},
        {"comm type 3", Door32File({.CommType = "3"}),
         "line 1, the comm type, is \"3\"; it must be 0 (local), 1 (serial) or 2 (telnet)"},
        {"comm type not a number", Door32File({.CommType = "telnet"}),
         "line 1, the comm type, is \"telnet\"; it must be 0 (local), 1 (serial) or 2 (telnet)"},
        // A line quoted in the report keeps only its printable characters.
        {"comm type with an escape sequence", Door32File({.CommType = "\x1b]0;x\a\x1b[2J"}),
         "line 1, the comm type, is \"]0;x[2J\"; it must be 0 (local), 1 (serial) or 2 (telnet)"},
        {"no caller's handle", Door32File({.Alias = " \x07"}),
         "it gives no caller's name (line 7, the handle, is empty)"},
        {"handle -1", Door32File({.Handle = "-1"}),
         "line 2, the comm handle, is \"-1\", not a descriptor open in the door"},
        {"handle not open", Door32File({.CommType = "1", .Handle = "9"}),
         "line 2, the comm handle, is \"9\", not a descriptor open in the door"},
        {"handle not a number", Door32File({.Handle = "COM1"}),
         "line 2, the comm handle, is \"COM1\", not a descriptor open in the door"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Player{}}});
        const auto before = GameState(dir);
        GameDirectory node;
        node.Write("DOOR32.SYS", c.Contents);
        Call call(dir, {.How = Line::Telnet,
                        .Arguments = {node.PathOf("DOOR32.SYS")},
                        .PortVariable = false,
                        .ErrorsTo = CallOptions::ErrorStream::File});
        EXPECT_EQ(call.Wait(), 5);
        EXPECT_NE(call.Errors().find("Program terminated\nHalt code = 5\nUnable to use " + node.PathOf("DOOR32.SYS") +
                                     ": " + c.Trouble),
                  std::string::npos)
            << call.Errors();
        EXPECT_NE(call.Errors().find("\nConsult your BBS documentation regarding this file.\n"), std::string::npos);
        EXPECT_EQ(ReportFileLines(dir), call.Errors());
        EXPECT_EQ(call.Caller(), "");
        EXPECT_EQ(call.Local(), "");
        EXPECT_EQ(GameState(dir), before);
    }
    // A DOOR32.SYS named on the command line that is not there.
    GameDirectory dir;
    GameDirectory node;
    Call call(dir, {.How = Line::Telnet, .Arguments = {node.PathOf("door32.sys")}, .PortVariable = false});
    EXPECT_EQ(call.Wait(), 5);
    EXPECT_EQ(call.Errors(), "");
    EXPECT_NE(ReportFileLines(dir).find("Halt code = 5\nUnable to find " + node.PathOf("door32.sys") + "\n"),
              std::string::npos)
        << ReportFileLines(dir);
}

} // namespace
} // namespace e2e
