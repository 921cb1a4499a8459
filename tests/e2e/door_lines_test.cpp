// The caller's line in its other forms: a socket as it is, a socket that
// speaks telnet, UTF-8 in place of code page 437, and a node's own drop file
// given on the command line.
#include <gtest/gtest.h>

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
    // A raw line hands every byte to the game: CR LF is a CR and a line
    // feed, which the line editor takes as a key.
    call.Type("ab\r\n");
    call.WaitFor(ShipPrompt);
    call.Type("c\r");
    EXPECT_EQ(call.WaitFor("C"), "\nC");
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
}

TEST(TelnetLine, DoublesEveryFFItSends)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile());
    dir.Write("SABR.ANS", "A\xff" "B\xff\xff" "C");
    Call call(dir, {.How = Line::Telnet});
    EXPECT_EQ(call.WaitFor("C"), "A\xff\xff" "B\xff\xff\xff\xff" "C");
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
    EXPECT_NE(call.Local().find("Halt code = 1\nCarrier lost\n"), std::string::npos);
}

TEST(TelnetLine, AnswersNegotiationAndKeepsCommandsFromTheGame)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Graphics = "0"}));
    Call call(dir, {.How = Line::Telnet});
    call.WaitFor("Press <RETURN> to continue...");
    // What the door does itself it agrees to; every other option it refuses.
    call.Type(Telnet(Do, '\x01') + Telnet(Do, '\x03') + Telnet(Will, '\x00') + Telnet(Will, 'x') +
              Telnet(Do, 'y'));
    EXPECT_EQ(call.WaitFor(Telnet(Wont, 'y')),
              Telnet(Will, '\x01') + Telnet(Will, '\x03') + Telnet(Do, '\x00') + Telnet(Dont, 'x') +
                  Telnet(Wont, 'y'));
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
        EXPECT_EQ(call.WaitFor("A\u00a3"), "\u2588\u2591 \x1b[1;31mA\u00a3");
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
