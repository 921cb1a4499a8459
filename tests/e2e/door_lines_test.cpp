// The caller's line in its other forms: a socket as it is, a socket that
// speaks telnet, UTF-8 in place of code page 437, Enter however a client
// sends it, the sysop's report kept off the line, and a node's own drop file
// given on the command line.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

const std::string CrLf = "\r\n";
const std::string Iac = "\xff";

std::string Telnet(char command, char option) { return Iac + command + option; }
const char Will = '\xfb', Wont = '\xfc', Do = '\xfd', Dont = '\xfe';
// What the door offers at the start of a telnet call: to echo, and to need
// no go-ahead.
const std::string Offers = Telnet(Will, '\x01') + Telnet(Will, '\x03');

// The real name of the player in the slot, as the user file holds it.
std::string RealNameInSlot(const GameDirectory& dir, size_t slot)
{
    const std::string users = dir.Read("SABR.usr");
    if (users.size() < (slot + 1) * 120)
        return "<no record>";
    const std::string record = users.substr(slot * 120, 120);
    return record.substr(1, static_cast<unsigned char>(record[0]));
}

TEST(SocketLine, FdLineIsRawBothWays)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile());
    dir.Write("SABR.ANS", "A\xff" "B");
    Call call(dir, {.How = Line::Socket});
    EXPECT_EQ(call.WaitFor("B"), "A\xff" "B");
    call.Type("\r");
    call.WaitFor(AliasPrompt);
    // Every byte reaches the game, 0xFF and a lone line feed (a key of the
    // line editor) included.
    call.Type("a\xff" "b\nc\r");
    EXPECT_EQ(call.WaitFor("C" + CrLf), "AB\nC" + CrLf);
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
}

// Enter sent as CR LF or CR NUL is one key on every kind of line, also when
// the LF comes after the game has taken the CR; a lone LF stays a key.
TEST(CallerLine, EnterIsOneKeyHoweverTheClientSendsIt)
{
    for (const Line how : {Line::Device, Line::Stdio, Line::Socket, Line::Telnet}) {
        SCOPED_TRACE(static_cast<int>(how));
        GameDirectory dir;
        dir.Write("DORINFO1.DEF", DropFile({.Graphics = "0"}));
        Call call(dir, {.How = how});
        call.WaitFor("Press <RETURN> to continue...");
        call.Type(std::string("\r\0", 2));
        call.WaitFor(AliasPrompt);
        // A NUL left over would be the alias's first key.
        call.Type("ab\r\n");
        EXPECT_EQ(call.WaitFor("AB" + CrLf), "AB" + CrLf);
        call.WaitFor(ShipPrompt);
        call.Type("c\r");
        EXPECT_EQ(call.WaitFor("C" + CrLf), "C" + CrLf);
        call.WaitFor("Would you like to play the lottery? Y/n:");
        // The line feed of that Enter, late: dropped; the lottery waits.
        call.Type("\n");
        call.Type("n");
        EXPECT_EQ(call.WaitFor("N" + CrLf), "N" + CrLf);
        call.Hangup();
        EXPECT_EQ(call.Wait(), 1);
    }
}

TEST(TelnetLine, DoublesEveryFFItSends)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile());
    dir.Write("SABR.ANS", "A\xff" "B\xff\xff" "C");
    Call call(dir, {.How = Line::Telnet});
    EXPECT_EQ(call.WaitFor("C"), Offers + "A\xff\xff" "B\xff\xff\xff\xff" "C");
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
    EXPECT_NE(call.Local().find("Halt code = 1\nCarrier lost\n"), std::string::npos);
}

TEST(TelnetLine, AnswersNegotiationAndKeepsCommandsFromTheGame)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Graphics = "0"}));
    Call call(dir, {.How = Line::Telnet});
    // The offers come first, before the title.
    EXPECT_EQ(call.WaitFor("Press <RETURN> to continue...").substr(0, Offers.size()), Offers);
    // The client's agreement to the offers gets no answer, nor does asking
    // for them again (RFC 1143); what else the door does itself it agrees
    // to, every other option it refuses.
    call.Type(Telnet(Do, '\x01') + Telnet(Do, '\x03') + Telnet(Do, '\x01') + Telnet(Will, '\x00') +
              Telnet(Will, 'x') + Telnet(Do, 'y'));
    EXPECT_EQ(call.WaitFor(Telnet(Wont, 'y')), Telnet(Do, '\x00') + Telnet(Dont, 'x') + Telnet(Wont, 'y'));
    call.Type("\r\n");
    call.WaitFor(AliasPrompt);
    // Commands and subnegotiations between the keys never become keys; an
    // escaped 0xFF is one byte 255, which the line editor ignores.
    call.Type("a" + Iac + "\xf1" "b" + Iac + "\xfa\x18\x00XTERM" + Iac + "\xf0" "c" + Iac + "\xf6" "d" + Iac +
              "\xfa\x1f\x00Q\x00R" + Iac + "\xf0" "e" + Iac + Iac + "f\r");
    call.Type(std::string("\0", 1));
    EXPECT_EQ(call.WaitFor("F" + CrLf), "ABCDEF" + CrLf);
    // CR NUL and CR LF are each one Return: nothing reaches the next line.
    call.WaitFor(ShipPrompt);
    call.Type("g\r");
    EXPECT_EQ(call.WaitFor("G"), "G");
    FinishCall(call, false);
    EXPECT_EQ(call.Wait(), 0);
    EXPECT_EQ(RealNameInSlot(dir, 0), "John Smith");
}

// A flood of keys is held to the receive buffer's few KB, the oldest keys
// pushed out by newer ones: the game's memory does not grow with it, and a
// Return typed straight after the flood, before the game has taken it in,
// is among the keys kept and reaches the prompt.
struct FloodCase {
    const char* Name;
    Line How;
    bool ReturnStraightAfter; // else once the game has read every key
};

class KeyFlood : public testing::TestWithParam<FloodCase> {};

TEST_P(KeyFlood, HeldToTheReceiveBufferAndTheReturnAfterItKept)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Graphics = "0"}));
    Call call(dir, {.How = GetParam().How});
    call.WaitFor("Press <RETURN> to continue...");
    call.Type("\r");
    call.WaitFor(AliasPrompt);
    // 128 MB of keys at the alias prompt: 20 are echoed, each one more
    // rings the bell; more than the game's memory, were it to hold them.
    const size_t flood = size_t{128} << 20;
    call.Flood(flood, 'x');
    if (!GetParam().ReturnStraightAfter)
        call.WaitUntilRead();
    call.Type("\r");
    const std::string answer = call.WaitFor(ShipPrompt);
    ASSERT_TRUE(answer.ends_with(ShipPrompt)) << "the Return was lost";
    EXPECT_EQ(answer.substr(0, 20), std::string(20, 'X'));
    // How many of the keys the game took in before the buffer filled depends
    // on how fast it ran beside the flood; what is held is the memory.
    EXPECT_GT(std::count(answer.begin(), answer.end(), '\a'), 0);
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
#if !defined(__SANITIZE_ADDRESS__)
    // (The sanitizer's quarantine of freed memory grows with the keys taken
    // in, whatever the buffer holds.)
    EXPECT_LT(call.Usage().ru_maxrss, 64L * 1024) << "KB for a flood of " << flood << " keys";
#endif
}

INSTANTIATE_TEST_SUITE_P(CallerLine, KeyFlood,
                         testing::Values(FloodCase{"SocketReturnOnceRead", Line::Socket, false},
                                         FloodCase{"SocketReturnStraightAfter", Line::Socket, true},
                                         FloodCase{"PseudoTerminalReturnStraightAfter", Line::Device, true}),
                         [](const testing::TestParamInfo<FloodCase>& info) { return info.param.Name; });

// The sysop's report goes to SABR.ERR whatever the streams are, beside
// the local screen where there is one; that file keeps its newer half once
// it would pass 64 KB.
TEST(SysopReport, OffTheCallersLineAndTheReportFileBounded)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile());
    {
        Call call(dir, {.How = Line::Socket});
        call.WaitFor("Press <RETURN> to continue...");
        call.Hangup();
        EXPECT_EQ(call.Wait(), 1);
        EXPECT_NE(call.Local().find("Program terminated\nHalt code = 1\nCarrier lost\n"), std::string::npos);
        EXPECT_EQ(ReportFileLines(dir), "Creating SABR.CFG using default values.\nProgram terminated\n"
                                        "Halt code = 1\nCarrier lost\n");
        EXPECT_EQ(call.Caller().find("Program terminated"), std::string::npos);
    }
    std::string old;
    for (int i = 0; i < 1400; ++i)
        old += "an older call's report line, number " + std::to_string(10000 + i) + ", of many.\r\n";
    ASSERT_GT(old.size(), 64u * 1024);
    dir.Write("SABR.ERR", old);
    Call call(dir, {.How = Line::Stdio, .FakeTime = "2026-07-04 23:59:58", .ErrorsOnLine = true});
    call.WaitFor("Press <RETURN> to continue...");
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
    EXPECT_EQ(call.Caller().find("Program terminated"), std::string::npos);
    const std::string report = dir.Read("SABR.ERR");
    const std::string ours = "--- 2026-07-04 23:59:58 John Smith\r\nProgram terminated\r\nHalt code = 1\r\n"
                             "Carrier lost\r\n";
    EXPECT_LE(report.size(), 64u * 1024);
    EXPECT_GE(report.size(), 32u * 1024 - 80);
    ASSERT_GT(report.size(), ours.size());
    EXPECT_EQ(report.substr(report.size() - ours.size()), ours);
    // Whole lines of the old report, its newest ones.
    const std::string kept = report.substr(0, report.size() - ours.size());
    EXPECT_EQ(old.substr(old.size() - kept.size()), kept);
    EXPECT_EQ(kept.rfind("an older call's report line, number ", 0), 0u);
}

TEST(Charset, Cp437IsTheDefaultByteForByte)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile());
    dir.Write("SABR.ANS", "\xdb\xb0");
    Call call(dir, {});
    EXPECT_EQ(call.WaitFor("\xdb\xb0"), "\xdb\xb0");
    call.Type("\r");
    const std::string banner = call.WaitFor("\xbc" + CrLf);
    EXPECT_NE(banner.find("_ \xc9" + std::string(51, '\xcd') + "\xbb _"), std::string::npos);
    EXPECT_NE(banner.find("-_-\xba"), std::string::npos);
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
}

TEST(Charset, Utf8CallerGetsBoxCharactersAndTheTitleInUtf8)
{
    for (const Line how : {Line::Device, Line::Telnet}) {
        GameDirectory dir;
        dir.Write("DORINFO1.DEF", DropFile());
        dir.Write("SABR.ANS", "\xdb\xb0 \x1b[1;31mA\x9c");
        Call call(dir, {.How = how, .Environment = {{"SABREWAKE_CHARSET", "utf8"}}});
        const std::string offers = how == Line::Telnet ? Offers : "";
        EXPECT_EQ(call.WaitFor("A\u00a3"), offers + "\u2588\u2591 \x1b[1;31mA\u00a3");
        call.Type("\r");
        std::string doubled;
        for (int i = 0; i < 51; ++i)
            doubled += "\u2550";
        const std::string banner = call.WaitFor("\u255d" + CrLf);
        EXPECT_NE(banner.find("_ \u2554" + doubled + "\u2557 _"), std::string::npos);
        EXPECT_NE(banner.find("-_-\u2551"), std::string::npos);
        EXPECT_NE(banner.find("\u255a" + doubled + "\u255d"), std::string::npos);
        // The local screen of the call keeps code page 437.
        call.Hangup();
        EXPECT_EQ(call.Wait(), 1);
        EXPECT_NE(call.Local().find("\xc9" + std::string(51, '\xcd') + "\xbb"), std::string::npos);
    }
}

TEST(Charset, UnknownSettingKeepsCp437)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile());
    dir.Write("SABR.ANS", "\xdb");
    Call call(dir, {.Environment = {{"SABREWAKE_CHARSET", "latin1"}}});
    EXPECT_EQ(call.WaitFor("\xdb"), "\xdb");
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
}

TEST(DropFileArgument, NodeDropFileWithLowerCaseNameAndLineFeeds)
{
    GameDirectory dir;
    GameDirectory node;
    node.Write("dorinfo2.def", "MY BBS\nSYSOP\nPERSON\nCOM1\n38400 BAUD,N,8,1\n 0\nJOHN\nSMITH\nSPRINGFIELD\n0\n10\n60\n");
    {
        // Named as a BBS set-up usually writes it: upper case.
        Call call(dir, {.Arguments = {node.PathOf("DORINFO2.DEF")}});
        Enrol(call, "redbeard", "revenge");
        FinishCall(call, false);
        EXPECT_EQ(call.Wait(), 0);
        EXPECT_EQ(RealNameInSlot(dir, 0), "JOHN SMITH");
        // Line 10 "0": a plain caller, no escape byte at all.
        EXPECT_EQ(call.Caller().find('\x1b'), std::string::npos);
    }
    {
        // The same caller again, the file named as it is: found, not enrolled.
        Call call(dir, {.Arguments = {node.PathOf("dorinfo2.def")}});
        call.WaitFor("Press <RETURN> to continue...");
        call.Type("\r");
        FinishCall(call, false);
        EXPECT_EQ(call.Wait(), 0);
        EXPECT_EQ(call.Caller().find(AliasPrompt), std::string::npos);
        EXPECT_EQ(dir.Read("SABR.usr").size(), 120u);
    }
}

TEST(DropFileArgument, DirectoryHoldingTheDropFile)
{
    GameDirectory dir;
    GameDirectory node;
    node.Write("DORINFO1.DEF", DropFile({.Port = "COM0"}));
    Call call(dir, {.How = Line::Local, .Arguments = {node.Path()}});
    call.WaitFor("Press <RETURN> to continue...");
    call.CloseLocalKeyboard();
    EXPECT_EQ(call.Wait(), 1);
}

} // namespace
} // namespace e2e
