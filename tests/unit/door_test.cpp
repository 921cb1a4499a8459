#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <unistd.h>

#include "door/door_internal.h"
#include "door/door_link.h"
#include "platform/checked_files.h"
#include "platform/platform.h"

namespace {

TEST(ColourSequences, MatchTheTableForEveryForeground)
{
    const struct {
        PcColor Colour;
        const char* Steady;
        const char* Blinking;
    } cases[] = {
        {Black, "0;0;30", "0;5;30"},     {Blue, "0;0;34", "0;5;34"},         {Green, "0;0;32", "0;5;32"},
        {Cyan, "0;0;36", "0;5;36"},      {Red, "0;0;31", "0;5;31"},          {Magenta, "0;0;35", "0;5;35"},
        {Brown, "0;0;33", "0;5;33"},     {LightGrey, "0;0;37", "0;5;37"},    {DarkGrey, "0;1;30", "1;5;30"},
        {LightBlue, "0;1;34", "1;5;34"}, {LightGreen, "0;1;32", "1;5;32"},   {LightCyan, "0;1;36", "1;5;36"},
        {LightRed, "0;1;31", "1;5;31"},  {LightMagenta, "0;1;35", "1;5;35"}, {Yellow, "0;1;33", "1;5;33"},
        {White, "0;1;37", "1;5;37"},
    };
    for (const auto& c : cases) {
        const int number = c.Colour;
        EXPECT_EQ(SgrSequence(Black, c.Colour, Steady), std::string("\x1b[") + c.Steady + ";40m") << number;
        EXPECT_EQ(SgrSequence(Black, c.Colour, Blinking), std::string("\x1b[") + c.Blinking + ";40m") << number;
    }
}

TEST(ColourSequences, BackgroundChangesOnlyTheLastNumber)
{
    EXPECT_EQ(SgrSequence(Blue, White, Steady), "\x1b[0;1;37;44m");
    EXPECT_EQ(SgrSequence(Red, LightGrey, Steady), "\x1b[0;0;37;41m");
    EXPECT_EQ(SgrSequence(Brown, Yellow, Blinking), "\x1b[1;5;33;43m");
    // A blink byte other than 1 is steady.
    EXPECT_EQ(SgrSequence(Black, Yellow, static_cast<BlinkMode>(2)), "\x1b[0;1;33;40m");
    // Numbers beyond the PC's keep their low three bits; a foreground above
    // 15 is bright.
    EXPECT_EQ(SgrSequence(static_cast<PcColor>(11), static_cast<PcColor>(20), Steady), "\x1b[0;1;31;46m");
    EXPECT_EQ(SgrSequence(static_cast<PcColor>(8), static_cast<PcColor>(255), Blinking), "\x1b[1;5;37;40m");
}

TEST(ProperCase, CapitalisesEachWordAndAfterHyphens)
{
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"BLACK JACK-O", "Black Jack-O"}, {"DON'T PANIC", "Don't Panic"}, {"sea dog", "Sea Dog"},
        {"THE FLYING FISH", "The Flying Fish"}, {"a", "A"}, {"", ""}, {"  two  blanks", "  Two  Blanks"},
        {"x-ray-VISION", "X-Ray-Vision"}, {"123abc DEF", "123abc Def"}, {"\x84OK", "\x84ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProperCase(c.In), c.Out) << c.In;
}

TEST(PrintReal, ShowsTwoDecimals)
{
    EXPECT_EQ(FormatReal(0), "0.00");
    EXPECT_EQ(FormatReal(500), "500.00");
    EXPECT_EQ(FormatReal(0.1), "0.10");
    EXPECT_EQ(FormatReal(1234.5), "1234.50");
    EXPECT_EQ(FormatReal(-5), "-5.00");
    EXPECT_EQ(FormatReal(-0.001), "0.00");
}

// The bytes that print sends to the local screen of a local call, read
// through a pipe put in the place of standard output; the colour last used
// starts as start.
std::string LocalScreenBytes(bool ansi, ColorTriple start, const std::function<void()>& print)
{
    const bool wasLocal = DropInfo.LocalMode;
    const bool wasAnsi = DropInfo.AnsiGraphics;
    DropInfo.LocalMode = true;
    DropInfo.AnsiGraphics = ansi;
    CurrentColor = start;
    Platform::FlushOutput();
    std::fflush(stdout);
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const int output = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    print();
    Platform::FlushOutput();
    dup2(output, STDOUT_FILENO);
    close(output);
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(got));
    close(ends[0]);
    DropInfo.LocalMode = wasLocal;
    DropInfo.AnsiGraphics = wasAnsi;
    return bytes;
}

struct PiecesCase {
    const char* Name;
    bool Ansi;
    ColorTriple Start;
    PcColor Background;
    BlinkMode Blink;
    ColoredText First, Second, Third;
    bool EndLine;
};

void PrintTo(const PiecesCase& c, std::ostream* out) { *out << c.Name; }

class PrintPiecesBytes : public testing::TestWithParam<PiecesCase> {};

// A line of pieces is the same bytes, and leaves the same colour, as a Print
// of each piece one after another (a PrintLine of the last).
TEST_P(PrintPiecesBytes, AreThoseOfAPrintOfEachPiece)
{
    const PiecesCase& c = GetParam();
    ColorTriple afterPieces{};
    const std::string pieces = LocalScreenBytes(c.Ansi, c.Start, [&] {
        PrintPieces(c.Background, c.Blink, {c.First, c.Second, c.Third}, c.EndLine);
        afterPieces = CurrentColor;
    });
    const std::string prints = LocalScreenBytes(c.Ansi, c.Start, [&] {
        Print(c.Background, c.First.Foreground, c.Blink, c.First.Text);
        Print(c.Background, c.Second.Foreground, c.Blink, c.Second.Text);
        if (c.EndLine)
            PrintLine(c.Background, c.Third.Foreground, c.Blink, c.Third.Text);
        else
            Print(c.Background, c.Third.Foreground, c.Blink, c.Third.Text);
    });
    EXPECT_EQ(pieces, prints);
    EXPECT_EQ(afterPieces.Background, CurrentColor.Background);
    EXPECT_EQ(afterPieces.Foreground, CurrentColor.Foreground);
    EXPECT_EQ(afterPieces.Blink, CurrentColor.Blink);
}

// A case of pieces on a black background, steady unless said, after text
// in the start colour on black.
PiecesCase Pieces(const char* name, bool ansi, PcColor start, ColoredText first, ColoredText second, ColoredText third,
                  bool endLine, PcColor background = Black, BlinkMode blink = Steady)
{
    return PiecesCase{name, ansi, {Black, start, Steady}, background, blink, first, second, third, endLine};
}

const std::string Wide254(254, 'w');
const std::string Wide255(255, 'x');
const std::string Wide300(300, 'y');

INSTANTIATE_TEST_SUITE_P(
    Lines, PrintPiecesBytes,
    testing::Values(
        Pieces("ShipLine", true, Yellow, {LightGrey, "     "}, {Yellow, "Kidd"}, {Yellow, " Commanding The Hind"},
               true),
        Pieces("ShipLinePlain", false, Yellow, {LightGrey, "     "}, {Yellow, "Kidd"}, {Yellow, " Commanding The Hind"},
               true),
        Pieces("FirstInTheColourLastUsed", true, LightGrey, {LightGrey, "     "}, {Yellow, "Kidd"}, {Yellow, ""},
               false),
        Pieces("AnEmptyPieceStillSetsItsColour", true, White, {Yellow, "a"}, {LightRed, ""}, {Yellow, "b"}, true),
        Pieces("BlinkingOnBlue", true, White, {White, "Long"}, {LightCyan, " "}, {White, "Ben"}, true, Blue, Blinking),
        Pieces("LineEndCutAfter254", true, White, {Yellow, "x"}, {Yellow, "y"}, {Yellow, Wide254}, true),
        Pieces("NoLineEndAfter255", true, White, {Yellow, "x"}, {Yellow, "y"}, {Yellow, Wide255}, true),
        Pieces("APieceBeyond255IsCut", true, White, {Yellow, "x"}, {LightGreen, Wide300}, {Yellow, "z"}, true)),
    [](const testing::TestParamInfo<PiecesCase>& info) { return std::string(info.param.Name); });

TEST(PrintPieces, AShipLineIsItsColoursAndTexts)
{
    const std::string bytes = LocalScreenBytes(true, {Black, Yellow, Steady}, [] {
        PrintPieces(Black, Steady, {{LightGrey, "     "}, {Yellow, "Kidd"}, {Yellow, " Commanding The Adventure"}},
                    true);
    });
    EXPECT_EQ(bytes, "\x1b[0;0;37;40m     \x1b[0;1;33;40mKidd Commanding The Adventure\r\n");
}

TEST(PrintPieces, NoPiecesPrintNothing)
{
    EXPECT_EQ(LocalScreenBytes(true, {Black, White, Steady}, [] { PrintPieces(Black, Steady, {}, true); }), "");
}

std::string Lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

TEST(DropFile, ReadsTheTwelveLines)
{
    InitDoor();
    const DropFileInfo info = ParseDropFile(Lines({"The Wreck BBS", "Sam", "Sysop", "COM2", "2400 BAUD,N,8,1", "x",
                                                   "Cutlass", "Kate", "Tortuga", "1", "32000", "60"}));
    EXPECT_EQ(info.BbsName, "The Wreck BBS");
    EXPECT_EQ(info.SysopName, "Sam Sysop");
    EXPECT_FALSE(info.LocalMode);
    EXPECT_EQ(info.PortNumber, 1);
    EXPECT_EQ(info.LineSettings, "2400 BAUD,N,8,1");
    EXPECT_EQ(info.UserName, "Cutlass Kate");
    EXPECT_EQ(info.UserCity, "Tortuga");
    EXPECT_TRUE(info.AnsiGraphics);
    EXPECT_EQ(info.SecurityLevel, 32000);
    EXPECT_EQ(info.MinutesLeft, 60);
}

TEST(DropFile, ASecurityLevelOutOfRangeGrantsNothing)
{
    for (const char* level : {"32768", "65535", "99999", "-40000"}) {
        InitDoor();
        std::string text = "B\r\nS\r\nO\r\nCOM1\r\n\r\n\r\nA\r\nB\r\nC\r\n1\r\n" + std::string(level) + "\r\n60\r\n";
        EXPECT_EQ(ParseDropFile(text).SecurityLevel, 0) << level;
    }
}

TEST(DropFile, EdgeCasesOfEachLine)
{
    const struct {
        int Line; // 1-based line that differs from the base file
        const char* Text;
        bool Local;
        int Port;
        bool Ansi;
        int Minutes;
        const char* UserName;
    } cases[] = {
        {4, "COM0", true, 0, true, 60, "John Smith"},
        {4, "com2", true, 0, true, 60, "John Smith"},
        {4, "COM5", true, 0, true, 60, "John Smith"},
        {4, "COM4", false, 3, true, 60, "John Smith"},
        {4, "COM1 ", true, 0, true, 60, "John Smith"},
        {10, "1 ", false, 0, false, 60, "John Smith"},
        {10, "0", false, 0, false, 60, "John Smith"},
        {10, "2", false, 0, false, 60, "John Smith"},
        {12, "60 minutes", false, 0, true, 0, "John Smith"},
        {12, "", false, 0, true, 0, "John Smith"},
        {12, "99999", false, 0, true, 32767, "John Smith"},
        {12, "-99999", false, 0, true, -32768, "John Smith"},
        {8, "", false, 0, true, 60, "John"},
        {7, "Bartholomew Roberts-Montgomery", false, 0, true, 60, "Bartholomew Roberts-Montgomery Smit"},
    };
    for (const auto& c : cases) {
        std::string lines[12] = {"BBS", "Sys", "Op", "COM1", "38400", "", "John", "Smith", "City", "1", "10", "60"};
        lines[c.Line - 1] = c.Text;
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        InitDoor();
        const DropFileInfo info = ParseDropFile(text);
        EXPECT_EQ(info.LocalMode, c.Local) << c.Text;
        EXPECT_EQ(info.PortNumber, c.Port) << c.Text;
        EXPECT_EQ(info.AnsiGraphics, c.Ansi) << c.Text;
        EXPECT_EQ(info.MinutesLeft, c.Minutes) << c.Text;
        EXPECT_EQ(info.UserName, c.UserName) << c.Text;
    }
}

TEST(DropFile, ShortFilesLongLinesAndDosEndings)
{
    InitDoor();
    // Seven lines, LF ends, a trailing Ctrl-Z: the missing lines are empty.
    DropFileInfo info = ParseDropFile("BBS\nSys\nOp\nCOM3\n9600\n\nAnne\x1a" "garbage\n");
    EXPECT_EQ(info.PortNumber, 2);
    EXPECT_EQ(info.UserName, "Anne");
    EXPECT_FALSE(info.AnsiGraphics);
    EXPECT_EQ(info.SecurityLevel, 0);
    EXPECT_EQ(info.MinutesLeft, 0);

    // A 10,000-character line is cut at 255 and the rest is skipped.
    InitDoor();
    info = ParseDropFile(std::string(10000, 'B') + "\r\nSys\r\nOp\r\nCOM0\r\n");
    EXPECT_EQ(info.BbsName, std::string(255, 'B'));
    EXPECT_EQ(info.SysopName, "Sys Op");
    EXPECT_TRUE(info.LocalMode);

    // Binary bytes are only characters.
    InitDoor();
    info = ParseDropFile(std::string("B\0B\r\n\xff\xfe\r\n", 10));
    EXPECT_EQ(info.BbsName, std::string("B\0B", 3));
    EXPECT_EQ(info.SysopFirstName, "\xff\xfe");
}

// Control characters leave the names before they are cut to 35; the code
// page's upper half stays.
TEST(DropFile, NamesKeepOnlyTheirPrintableCharacters)
{
    InitDoor();
    const std::string escapes(40, '\x1b');
    const DropFileInfo info = ParseDropFile(Lines({"B", "Sam\a", "\x1b[2JSysop", "COM1", "", "",
                                                   (escapes + "Anne\x7f\x81").c_str(), "\tBonny\x1b]0;x\a", "", "1",
                                                   "10", "60"}));
    EXPECT_EQ(info.UserFirstName, "Anne\x81");
    EXPECT_EQ(info.UserLastName, "Bonny]0;x");
    EXPECT_EQ(info.UserName, "Anne\x81 Bonny]0;x");
    EXPECT_EQ(info.SysopName, "Sam [2JSysop");
}

TEST(Door32File, ReadsTheElevenLines)
{
    InitDoor();
    const Door32Call call = ParseDoor32File(
        Lines({"2", "7", "115200", "Mystic BBS 1.12", "42", "Anne Real", "Anne Bonny", "255", "45", "1", "3"}), false);
    EXPECT_EQ(call.Trouble, "");
    EXPECT_EQ(call.CommType, 2);
    EXPECT_EQ(call.Handle, 7);
    EXPECT_FALSE(call.Info.LocalMode);
    EXPECT_EQ(call.Info.PortNumber, 0);
    EXPECT_EQ(call.Info.LineSettings, "115200");
    EXPECT_EQ(call.Info.BbsName, "Mystic BBS 1.12");
    EXPECT_EQ(call.Info.UserFirstName, "Anne");
    EXPECT_EQ(call.Info.UserLastName, "Bonny");
    EXPECT_EQ(call.Info.UserName, "Anne Bonny");
    EXPECT_TRUE(call.Info.AnsiGraphics);
    EXPECT_EQ(call.Info.SecurityLevel, 255);
    EXPECT_EQ(call.Info.MinutesLeft, 45);
}

TEST(Door32File, EdgeCasesOfEachLine)
{
    const struct {
        int Line; // 1-based line that differs from the base file
        const char* Text;
        bool LineGiven;
        const char* Trouble;
        bool Local;
        int Handle;
        bool Ansi;
        const char* First;
        const char* Last;
        int Security;
    } cases[] = {
        {1, "0", false, "", true, 3, true, "Anne", "Bonny", 10},
        {1, "1", false, "", false, 3, true, "Anne", "Bonny", 10},
        {1, "3", false, "line 1, the comm type, is \"3\"; it must be 0 (local), 1 (serial) or 2 (telnet)"},
        {1, "-1", false, "line 1, the comm type, is \"-1\"; it must be 0 (local), 1 (serial) or 2 (telnet)"},
        {1, "", false, "line 1, the comm type, is \"\"; it must be 0 (local), 1 (serial) or 2 (telnet)"},
        // SABREWAKE_COM1 in place of lines 1 and 2: a remote call whatever they hold.
        {1, "9", true, "", false, -1, true, "Anne", "Bonny", 10},
        {2, "-1", false, "", false, -1, true, "Anne", "Bonny", 10},
        {2, "socket", false, "", false, -1, true, "Anne", "Bonny", 10},
        {7, "Redbeard", false, "", false, 3, true, "Redbeard", "", 10},
        {7, "Anne Mary Bonny", false, "", false, 3, true, "Anne", "Mary Bonny", 10},
        // Only the printable characters of the handle, split at their first blank.
        {7, "\x1b[2J\tAnne\a Bonny\x1b]0;x", false, "", false, 3, true, "[2JAnne", "Bonny]0;x", 10},
        {7, "Bartholomew Roberts-Montgomery-Smythe-Wellington the Third", false, "", false, 3, true, "Bartholomew",
         "Roberts-Montgomery-Smythe-Wellingto", 10},
        {8, "65535", false, "", false, 3, true, "Anne", "Bonny", 0},
        {8, "32000", false, "", false, 3, true, "Anne", "Bonny", 32000},
        {10, "0", false, "", false, 3, false, "Anne", "Bonny", 10},
        {10, "4", false, "", false, 3, true, "Anne", "Bonny", 10},
        {10, "ANSI", false, "", false, 3, false, "Anne", "Bonny", 10},
    };
    for (const auto& c : cases) {
        std::string lines[11] = {"2", "3", "38400", "BBS", "1", "Real", "Anne Bonny", "10", "60", "1", "1"};
        lines[c.Line - 1] = c.Text;
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        InitDoor();
        const Door32Call call = ParseDoor32File(text, c.LineGiven);
        EXPECT_EQ(call.Trouble, c.Trouble) << c.Line << " " << c.Text;
        if (!call.Trouble.empty())
            continue;
        EXPECT_EQ(call.Info.LocalMode, c.Local) << c.Text;
        EXPECT_EQ(call.Handle, c.Handle) << c.Text;
        EXPECT_EQ(call.Info.AnsiGraphics, c.Ansi) << c.Text;
        EXPECT_EQ(call.Info.UserFirstName, c.First) << c.Text;
        EXPECT_EQ(call.Info.UserLastName, c.Last) << c.Text;
        EXPECT_EQ(call.Info.SecurityLevel, c.Security) << c.Text;
        EXPECT_LE(call.Info.UserName.size(), 35u);
    }
}

TEST(Door32File, TooFewLines)
{
    InitDoor();
    EXPECT_EQ(ParseDoor32File("", false).Trouble, "it has 0 lines, not the 11 it needs");
    EXPECT_EQ(ParseDoor32File(Lines({"2", "3", "1", "B", "1", "R", "H", "10", "60", "1"}), true).Trouble,
              "it has 10 lines, not the 11 it needs");
    // An eleventh line without its line end counts.
    EXPECT_EQ(ParseDoor32File("0\n0\n1\nB\n1\nR\nH\n10\n60\n1\n1", false).Trouble, "");
}

TEST(TextFiles, SplitAsDosReadsThem)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitTextLines("a\r\nb\r\n"), (V{"a", "b"}));
    EXPECT_EQ(SplitTextLines("a\nb"), (V{"a", "b"}));
    EXPECT_EQ(SplitTextLines("a\rb\r\n\r\n"), (V{"a", "b", ""}));
    EXPECT_EQ(SplitTextLines("a\r\n\x1a"), (V{"a"}));
    EXPECT_EQ(SplitTextLines(""), V{});
    EXPECT_EQ(SplitTextLines("\r\n"), V{""});
    EXPECT_EQ(SplitTextLines("abcdef\r\nxy", 3), (V{"abc", "xy"}));
}

} // namespace
