// The door link end to end: drop file, title, cheat offer, line input, the
// watch over the call and every way a call ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>

#include <sys/stat.h>

#include <unistd.h>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

const std::string CrLf = "\r\n";

// The title screen of a caller without ANSI, up to its press-Return prompt.
std::string PlainTitle()
{
    std::string s;
    for (int i = 0; i < 10; ++i)
        s += CrLf;
    s += " " + CrLf;
    return s;
}

// Before the drop file has said what the call's line is, standard output
// may be the caller's line (the stdio way), and so may standard error where
// it is not surely the sysop's: whatever the sysop is told before then goes
// to the report file SABR.ERR in the directory the game was started in,
// and to standard error only when it is a file or a terminal of its own.
const Line LinesNotYetKnown[] = {Line::Local, Line::Stdio};
using ErrorStream = CallOptions::ErrorStream;
const ErrorStream ErrorStreams[] = {ErrorStream::Pipe, ErrorStream::File, ErrorStream::Terminal};

std::string Named(Line how, ErrorStream errors)
{
    return std::string(how == Line::Local ? "local" : "stdio") + (errors == ErrorStream::Pipe   ? ", a pipe"
                                                                  : errors == ErrorStream::File ? ", a file"
                                                                                                : ", a terminal");
}

TEST(DropFile, MissingEndsWithCodeFiveAndChangesNothingButTheConfiguration)
{
    const std::string report = "Creating SABR.CFG using default values.\n"
                               "Program terminated\n"
                               "Halt code = 5\n"
                               "Unable to find DORINFO1.DEF\n"
                               "Consult your BBS documentation regarding this file.\n";
    for (const Line how : LinesNotYetKnown) {
        for (const ErrorStream errors : ErrorStreams) {
            SCOPED_TRACE(Named(how, errors));
            GameDirectory dir;
            Call call(dir, {.How = how, .FakeTime = "2026-07-04 09:05:00", .ErrorsTo = errors});
            EXPECT_EQ(call.Wait(), 5);
            EXPECT_EQ(call.Errors(), errors == ErrorStream::Pipe ? "" : report);
            EXPECT_EQ(dir.Read("SABR.ERR"),
                      "--- 2026-07-04 09:05:00\r\n" + std::regex_replace(report, std::regex("\n"), "\r\n"));
            EXPECT_EQ(call.Local(), "");
            EXPECT_EQ(call.Caller(), "");
            EXPECT_EQ(dir.Files(), (std::vector<std::string>{"SABR.CFG", "SABR.ERR"}));
            EXPECT_EQ(dir.Read("SABR.CFG"), dir.Path() + "/\r\nSABRHIGH.ASC\r\n1000\r\n500\r\n500\r\n2000\r\n1000\r\n"
                                                         "500\r\n15\r\n5000\r\n32000\r\n----------------\r\n");
        }
    }
}

// A drop file that is no regular text file, or that names no caller, is
// unusable: code 5 at once, with the reason, and no player enrolled. Only
// a small start of a regular file is read, so a FIFO cannot hold the game
// and /dev/zero cannot fill its memory.
struct UnusableDropFile {
    std::string Name;
    std::function<void(const GameDirectory&)> Lay; // lays DORINFO1.DEF in the directory
    std::string Argument;                          // the drop file given on the command line instead
    std::string Why;
};

class DropFileUnusable : public testing::TestWithParam<UnusableDropFile> {};

TEST_P(DropFileUnusable, EndsWithCodeFiveAndSaysWhy)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.RealName = "Mary Read"}}, .CallerAsGiven = true});
    dir.Remove("DORINFO1.DEF");
    if (GetParam().Lay)
        GetParam().Lay(dir);
    const auto before = GameState(dir);
    const std::string path = GetParam().Argument.empty() ? dir.PathOf("dorinfo1.def") : GetParam().Argument;
    Call call(dir, {.How = Line::Stdio,
                    .Arguments = GetParam().Argument.empty() ? std::vector<std::string>{} : std::vector{path},
                    .ErrorsTo = ErrorStream::File});
    EXPECT_EQ(call.Wait(5s), 5);
    const std::string report = "Program terminated\nHalt code = 5\nUnable to use " + path + ": " + GetParam().Why +
                               "\nConsult your BBS documentation regarding this file.\n";
    EXPECT_EQ(call.Errors(), report);
    EXPECT_EQ(ReportFileLines(dir), report);
    EXPECT_EQ(call.Caller(), "");
    EXPECT_EQ(GameState(dir), before);
}

const std::string NoName = "it gives no caller's name (lines 7 and 8, the first and last name, are empty)";

INSTANTIATE_TEST_SUITE_P(
    DropFile, DropFileUnusable,
    testing::Values(
        UnusableDropFile{"AFifo", [](const GameDirectory& dir) { mkfifo(dir.PathOf("DORINFO1.DEF").c_str(), 0644); },
                         "", "it is a FIFO, not a text file"},
        UnusableDropFile{"DevZero", nullptr, "/dev/zero", "it is a character device, not a text file"},
        UnusableDropFile{"ADirectory",
                         [](const GameDirectory& dir) { mkdir(dir.PathOf("DORINFO1.DEF").c_str(), 0755); }, "",
                         "it is a directory, not a text file"},
        UnusableDropFile{"Empty", [](const GameDirectory& dir) { dir.Write("DORINFO1.DEF", ""); }, "", NoName},
        UnusableDropFile{"NamesOfControlCharacters",
                         [](const GameDirectory& dir) {
                             dir.Write("DORINFO1.DEF", DropFile({.FirstName = "\x1b\x07", .LastName = "\x08\x7f"}));
                         },
                         "", NoName},
        UnusableDropFile{
            "NamesOfBlanks",
            [](const GameDirectory& dir) { dir.Write("DORINFO1.DEF", DropFile({.FirstName = "  ", .LastName = ""})); },
            "", NoName},
        UnusableDropFile{"Binary",
                         [](const GameDirectory& dir) {
                             std::string bytes;
                             for (int i = 0; i < 4096; ++i)
                                 bytes.push_back(static_cast<char>(i * 7));
                             dir.Write("DORINFO1.DEF", bytes);
                         },
                         "", NoName}),
    [](const auto& info) { return info.param.Name; });

// A drop file of a gigabyte (sparse, its dozen lines at the start) is read
// no further than its start: the call goes on as with the dozen lines, and
// the game's memory stays small.
TEST(DropFile, OnlyItsStartIsRead)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{}}});
    ASSERT_EQ(truncate(dir.PathOf("DORINFO1.DEF").c_str(), 1L << 30), 0);
    Call call(dir, {});
    call.WaitFor(TitlePrompt, 5s);
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
    EXPECT_LT(call.Usage().ru_maxrss, 64L * 1024) << "KB";
}

// A drop file in another directory: the report of a code 5 is in the
// directory the game was started in, not the drop file's.
TEST(DropFile, TheReportOfAMissingOneIsInTheStartDirectory)
{
    GameDirectory dir;
    GameDirectory bbs;
    dir.Write("SABR.CFG", bbs.Path() + "\r\nSABRHIGH.ASC\r\n");
    Call call(dir, {.How = Line::Stdio, .ErrorsOnLine = true});
    EXPECT_EQ(call.Wait(), 5);
    EXPECT_EQ(call.Caller(), "");
    EXPECT_EQ(ReportFileLines(dir), "Program terminated\nHalt code = 5\nUnable to find DORINFO1.DEF\n"
                                    "Consult your BBS documentation regarding this file.\n");
    EXPECT_EQ(bbs.Files(), std::vector<std::string>{});
}

// The door command as a sysop may mistype it: --help and --version answer
// on standard output, an unknown option is refused on standard error
// before any file is made, with the code of a drop file not given.
TEST(CommandLine, HelpVersionAndAnUnknownOptionTouchNothing)
{
    const struct {
        std::string Argument;
        int Code;
        std::string Shown;
        std::string Errors;
    } cases[] = {
        {"--help", 0, "Usage: sabrewake [DROPFILE | DIRECTORY]\n", ""},
        {"-h", 0, "Usage: sabrewake [DROPFILE | DIRECTORY]\n", ""},
        {"--version", 0, "sabrewake 1.01\n", ""},
        {"--colour", 5, "", "sabrewake: unknown option --colour; see sabrewake --help\n"},
        {"-x", 5, "", "sabrewake: unknown option -x; see sabrewake --help\n"},
    };
    for (const auto& c : cases) {
        GameDirectory dir;
        Call call(dir, {.How = Line::Local, .Arguments = {c.Argument}});
        EXPECT_EQ(call.Wait(), c.Code) << c.Argument;
        EXPECT_EQ(call.Local().substr(0, c.Shown.size()), c.Shown) << c.Argument;
        if (c.Shown.empty()) {
            EXPECT_EQ(call.Local(), "");
        }
        EXPECT_EQ(call.Errors(), c.Errors) << c.Argument;
        EXPECT_EQ(dir.Files(), std::vector<std::string>{}) << c.Argument;
    }
}

// A drop file named on the command line that is not there is named in the
// report, relative to the game directory or as given.
TEST(DropFile, ANamedFileThatIsNotThereIsNamedInTheReport)
{
    GameDirectory dir;
    for (const std::string& named : {std::string("node3/dorinfo3.def"), dir.PathOf("node3/dorinfo3.def")}) {
        dir.Remove("SABR.ERR");
        Call call(dir, {.How = Line::Local, .Arguments = {named}});
        EXPECT_EQ(call.Wait(), 5);
        const std::string report = ReportFileLines(dir);
        EXPECT_NE(report.find("Program terminated\nHalt code = 5\nUnable to find " + dir.PathOf("node3/dorinfo3.def") +
                              "\nConsult your BBS documentation regarding this file.\n"),
                  std::string::npos)
            << report;
        EXPECT_EQ(call.Local(), "");
    }
}

TEST(DropFile, UnusableDirectoryEndsWithCodeSix)
{
    GameDirectory dir;
    dir.Write("afile", "x");
    for (const std::string& where : {dir.Path() + "/missing/", dir.Path() + "/afile"}) {
        dir.Write("SABR.CFG", where + "\r\nSABRHIGH.ASC\r\n");
        dir.Remove("SABR.ERR");
        const auto before = GameState(dir);
        Call call(dir, {.How = Line::Local});
        EXPECT_EQ(call.Wait(), 6);
        std::string shown = where.back() == '/' ? where.substr(0, where.size() - 1) : where;
        for (char& c : shown)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(call.Errors(), "");
        EXPECT_EQ(ReportFileLines(dir), "Cannot change to directory " + shown +
                                            "! Aborting...\n"
                                            "Program terminated\nHalt code = 6\n");
        EXPECT_EQ(call.Local(), "");
        EXPECT_EQ(GameState(dir), before);
    }
}

TEST(DropFile, IsFoundInTheConfiguredDirectoryWhateverItsCase)
{
    GameDirectory dir;
    GameDirectory bbs;
    bbs.Write("DORINFO1.DEF", DropFile({.Port = "COM0", .Graphics = "0"}));
    for (const std::string& where : {bbs.Path(), bbs.Path() + "/"}) {
        dir.Write("SABR.CFG", "; the node's drop file\r\n" + where + "\r\nSABRHIGH.ASC\r\n");
        Call call(dir, {.How = Line::Local});
        call.WaitFor("Press <RETURN> to continue...");
        call.CloseLocalKeyboard();
        EXPECT_EQ(call.Wait(), 1);
    }
}

TEST(Title, PlainCallerGetsTheBuiltInPicture)
{
    GameDirectory dir;
    dir.Write("dorinfo1.def", DropFile({.Graphics = "0"}));
    Call call(dir, {});
    std::string screen = call.WaitFor("Press <RETURN> to continue...");
    // No escape byte reaches a caller without ANSI.
    EXPECT_EQ(screen.find('\x1b'), std::string::npos);
    ASSERT_EQ(screen.substr(0, PlainTitle().size()), PlainTitle());
    const std::string picture = screen.substr(PlainTitle().size());
    EXPECT_EQ(picture.substr(0, 72), "     " + std::string(64, '_') + " " + CrLf);
    EXPECT_NE(picture.find(CrLf + "    |O|"), std::string::npos);
    EXPECT_NE(picture.find("S A B R E W A K E|" + CrLf), std::string::npos);
    EXPECT_NE(picture.find("    |_|" + std::string(62, '_') + "|" + CrLf + CrLf + "    " + CrLf + CrLf +
                           "       Press <RETURN> to continue..."),
              std::string::npos);
    call.Type("x");
    // The prompt erases itself: 29 backspace, blank, backspace.
    std::string erase;
    for (int i = 0; i < 29; ++i)
        erase += "\b \b";
    EXPECT_EQ(call.WaitFor(erase + CrLf), erase + CrLf);
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
}

TEST(Title, AnsiCallerGetsTheTitleFileAsItIs)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile());
    dir.Write("sabr.ans", "\x1b[2J\x1b[1;31mSKULL\r\n\x1b[0mBONES\a\r\n\x1a SAUCE");
    Call call(dir, {});
    // The lines follow each other directly; the colour writer then changes
    // to light grey, and the bell is sent too.
    EXPECT_EQ(call.WaitFor("Press <RETURN> to continue..."),
              "\x1b[2J\x1b[1;31mSKULL\x1b[0mBONES\a" + Sgr(7) + "    " + CrLf + CrLf + "       " + Sgr(11) +
                  "Press <RETURN> to continue...");
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
    EXPECT_NE(call.Local().find("BONES\a"), std::string::npos);
}

TEST(Title, MissingTitleFileGivesItsOneLineMessage)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile());
    Call call(dir, {});
    EXPECT_EQ(call.WaitFor("Press <RETURN> to continue..."),
              Sgr(1) + "ShowAnsiFile error: missing file: " + Sgr(5) + "SABR.ANS" + CrLf + Sgr(7) + "    " +
                  CrLf + CrLf + "       " + Sgr(11) + "Press <RETURN> to continue...");
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
}

// A caller at the cheat question after the title.
struct CheatCall {
    explicit CheatCall(GameDirectory& dir, const std::string& security, Line how = Line::Device,
                       std::map<std::string, std::string> environment = {})
    {
        dir.Write("DORINFO1.DEF", DropFile({.Graphics = "0", .Security = security}));
        call = std::make_unique<Call>(dir, CallOptions{.How = how, .Environment = std::move(environment)});
        call->WaitFor("Press <RETURN> to continue...");
        call->Type("\r");
    }
    std::unique_ptr<Call> call;
};

TEST(CheatOffer, ComesFromTheCheatLevelUp)
{
    for (const char* security : {"32000", "32767", "$7D00"}) {
        GameDirectory dir;
        CheatCall cheat(dir, security);
        cheat.call->WaitFor("Do you want to cheat?  (y/N):");
        cheat.call->Hangup();
        EXPECT_EQ(cheat.call->Wait(), 1);
    }
    for (const char* security : {"31999", "99999", "65535"}) {
    GameDirectory dir;
    CheatCall cheat(dir, security);
    cheat.call->WaitFor("Sabrewake v1.01");
    EXPECT_EQ(cheat.call->Caller().find("cheat"), std::string::npos);
    cheat.call->Hangup();
    EXPECT_EQ(cheat.call->Wait(), 1);
    }
}

// The sysop of a BBS whose levels run lower sets the cheat level in the
// door's environment; a setting that is no level keeps 32000 and says so
// on the local screen. SABR.CFG keeps its layout either way.
TEST(CheatOffer, LevelSetInTheEnvironment)
{
    struct Case {
        const char* Setting;
        const char* Security;
        bool Offered;
        bool Faulty;
    };
    const Case cases[] = {
        {"100", "100", true, false},    {"100", "255", true, false},  {"100", "99", false, false},
        {"90", "90", true, false},      {" 1", "1", true, false},     {"32767", "32766", false, false},
        {"abc", "31999", false, true},  {"abc", "32000", true, true}, {"0", "0", false, true},
        {"40000", "32767", true, true}, {"-5", "10", false, true},    {"100x", "100", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Setting) + " against " + c.Security);
        GameDirectory dir;
        CheatCall cheat(dir, c.Security, Line::Device, {{"SABREWAKE_CHEAT_LEVEL", c.Setting}});
        cheat.call->WaitFor(c.Offered ? "Do you want to cheat?  (y/N):" : "Sabrewake v1.01");
        EXPECT_EQ(cheat.call->Caller().find("cheat") != std::string::npos, c.Offered);
        cheat.call->Hangup();
        EXPECT_EQ(cheat.call->Wait(), 1);
        const std::string told = "SABREWAKE_CHEAT_LEVEL=" + std::string(c.Setting) +
                                 " is no level from 1 to 32767: the cheat level stays 32000.\n";
        EXPECT_EQ(cheat.call->Local().find(told) != std::string::npos, c.Faulty) << cheat.call->Local();
        EXPECT_EQ(dir.Read("SABR.CFG").find("\r\n32000\r\n----------------\r\n") != std::string::npos, true);
    }
}

TEST(CheatOffer, OnlyYesSetsCheatMode)
{
    for (const char* key : {"n", "\r", "q", "N"}) {
        GameDirectory dir;
        CheatCall cheat(dir, "32000");
        cheat.call->WaitFor("(y/N):");
        cheat.call->Type(key);
        EXPECT_EQ(cheat.call->WaitFor(CrLf + CrLf + CrLf), "N" + CrLf + CrLf + CrLf);
        cheat.call->WaitFor("Sabrewake v1.01");
        EXPECT_EQ(cheat.call->Caller().find("REAL name"), std::string::npos);
        cheat.call->Hangup();
        EXPECT_EQ(cheat.call->Wait(), 1);
    }
}

TEST(LineInput, EditsAsTheKeyTableSays)
{
    GameDirectory dir;
    CheatCall cheat(dir, "32000");
    cheat.call->WaitFor("(y/N):");
    cheat.call->Type("y");
    EXPECT_EQ(cheat.call->WaitFor("):"),
              "Y" + CrLf + CrLf + CrLf +
                  "You may play under any name, including Players already in the game." + CrLf + CrLf +
                  "Enter a REAL name (Default=John Smith):");
    // A backspace on an empty line sends nothing; Tab, Escape and high bytes
    // are ignored; lower case is echoed upper; Ctrl-P and Delete erase.
    cheat.call->Type("\b\t\x1b\x80\xff" "ab\x10" "c\x7f" "d\x08" "e-1");
    EXPECT_EQ(cheat.call->WaitFor("E-1"), "AB\b \bC\b \bD\b \bE-1");
    // "AE-1" is on the line; the 36th character rings the bell and is dropped.
    cheat.call->Type(std::string(31, 'z') + "q");
    EXPECT_EQ(cheat.call->WaitFor("\a"), std::string(31, 'Z') + "\a");
    cheat.call->Type("\r");
    EXPECT_EQ(cheat.call->WaitFor(CrLf), CrLf);
    cheat.call->Hangup();
    EXPECT_EQ(cheat.call->Wait(), 1);
}

TEST(EndOfCall, HangingUpAtAPromptIsALostCarrier)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile());
    Call call(dir, {});
    call.WaitFor("Press <RETURN> to continue...");
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
    EXPECT_NE(call.Local().find("Program terminated\nHalt code = 1\nCarrier lost\n"), std::string::npos);
}

TEST(EndOfCall, OneMinuteLeftOrLessEndsAtTheFirstCheck)
{
    // The bottom of the signed range too, however it is written: taking a
    // minute from it must not wrap round to a call without limit.
    for (const char* minutes : {"1", "0", "-5", "-32767", "-32768", "-$8000", "-99999"}) {
        SCOPED_TRACE(minutes);
        GameDirectory dir;
        dir.Write("DORINFO1.DEF", DropFile({.Minutes = minutes}));
        Call call(dir, {.FakeTime = "2026-07-04 09:05:10"});
        EXPECT_EQ(call.Wait(), 2);
        // The one line the caller gets says why.
        const std::string timeUp = CrLf + Sgr(14) + "Your time is up for this call, Captain. Fair winds!" + CrLf;
        EXPECT_EQ(call.Caller(), timeUp);
        EXPECT_EQ(call.Local(), "Creating SABR.CFG using default values.\n" + timeUp +
                                    "Program terminated\nHalt code = 2\nTime limit exceeded\n");
    }
}

TEST(EndOfCall, TwoMinutesLeftEndAtTheNextMinute)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Minutes = "2"}));
    Call call(dir, {.FakeTime = "@2026-07-04 09:05:55 x10"});
    call.WaitFor("Press <RETURN> to continue...");
    EXPECT_EQ(call.Wait(), 2);
    EXPECT_NE(call.Local().find("Halt code = 2\nTime limit exceeded\n"), std::string::npos);
}

// With two minutes left the caller is warned once, at the wait for a key,
// and the prompt's colour comes back after the line; when the time is up
// the caller is told before the line goes quiet.
TEST(EndOfCall, TheCallerIsWarnedOfTheLastTwoMinutesAndToldWhenTheTimeIsUp)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Minutes = "4"}));
    const std::string clock = dir.PathOf("clock");
    const auto setClock = [&](const std::string& time) {
        WriteFile(clock + ".new", time + "\n");
        std::filesystem::rename(clock + ".new", clock);
    };
    // The first minute is taken at once: three left.
    setClock("2026-07-04 09:05:00");
    Call call(dir, {.FakeTimeFile = clock});
    call.WaitFor("Press <RETURN> to continue...");
    setClock("2026-07-04 09:06:00");
    EXPECT_EQ(call.WaitFor("Captain!" + CrLf), CrLf + Sgr(14) + "Two minutes left on this call, Captain!" + CrLf);
    call.Type("\r");
    call.WaitFor("Enter an alias:");
    // One minute left: no second warning, at a key as at a wait.
    setClock("2026-07-04 09:07:00");
    call.Type("a");
    call.WaitFor("A");
    setClock("2026-07-04 09:08:00");
    call.Type("b");
    EXPECT_EQ(call.Wait(), 2);
    const std::string caller = call.Caller();
    // The alias prompt is yellow too: no colour sequence before the line.
    EXPECT_EQ(caller.substr(caller.rfind("A")),
              "A" + CrLf + "Your time is up for this call, Captain. Fair winds!" + CrLf);
    EXPECT_EQ(caller.find("Two minutes"), caller.rfind("Two minutes"));
    EXPECT_EQ(caller.find("One minute"), std::string::npos);
    EXPECT_NE(call.Local().find("Fair winds!\r\nProgram terminated\nHalt code = 2\nTime limit exceeded\n"),
              std::string::npos)
        << call.Local();
    // The player was not enrolled: nothing saved.
    EXPECT_FALSE(dir.Exists("SABR.usr") && !dir.Read("SABR.usr").empty());
}

// A call that starts with two minutes is warned of the one it has left.
TEST(EndOfCall, ACallOfTwoMinutesIsWarnedOfItsLastOne)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Graphics = "0", .Minutes = "2"}));
    Call call(dir, {.FakeTime = "2026-07-04 09:05:10"});
    call.WaitFor("Press <RETURN> to continue...");
    EXPECT_EQ(call.WaitFor("Captain!" + CrLf), CrLf + "One minute left on this call, Captain!" + CrLf);
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
}

TEST(EndOfCall, AnIdleCallerHearsOneBellThenThreeAndIsCutOff)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Graphics = "0"}));
    Call call(dir, {.FakeTime = "@2026-07-04 09:05:30 x120"});
    call.WaitFor("Press <RETURN> to continue...");
    EXPECT_EQ(call.Wait(30s), 3);
    const std::string after = call.Caller().substr(call.Caller().find("continue..."));
    EXPECT_EQ(after, "continue...\a\a\a\a");
    EXPECT_NE(call.Local().find("Halt code = 3\nUser inactive for 5+ minutes\n"), std::string::npos);
    // The bells reach only the caller.
    EXPECT_EQ(call.Local().find('\a'), std::string::npos);
}

TEST(EndOfCall, HangupSignalEndsTheCallAsALostCarrier)
{
    for (int signal : {SIGHUP, SIGTERM}) {
        GameDirectory dir;
        dir.Write("DORINFO1.DEF", DropFile());
        Call call(dir, {});
        call.WaitFor("Press <RETURN> to continue...");
        call.Signal(signal);
        EXPECT_EQ(call.Wait(2s), 1);
        EXPECT_NE(call.Local().find("Halt code = 1\nCarrier lost\n"), std::string::npos);
    }
}

TEST(EndOfCall, AFailedFileOperationIsARunTimeError)
{
    for (const Line how : LinesNotYetKnown) {
        SCOPED_TRACE(how == Line::Local ? "local" : "stdio");
        GameDirectory dir;
        // A drop file that cannot be looked at: a symbolic link to itself.
        ASSERT_EQ(symlink("DORINFO1.DEF", dir.PathOf("DORINFO1.DEF").c_str()), 0);
        Call call(dir, {.How = how, .ErrorsTo = ErrorStream::File});
        EXPECT_EQ(call.Wait(), 3);
        const std::string report = call.Errors();
        EXPECT_EQ(report.substr(0, report.find("  Offset:  ")),
                  "Creating SABR.CFG using default values.\n"
                  "Program terminated\nRun-time error occurred\nExitcode = 3\nAddress of error:\n  Segment: 0\n");
        // The report's lines, and one more for the sysop: what was done to
        // which file, and what the system said.
        const std::string offset = report.substr(report.find("  Offset:  "));
        EXPECT_TRUE(
            std::regex_match(offset, std::regex("  Offset:  [0-9]+\nCannot look at " + dir.PathOf("DORINFO1.DEF") +
                                                ": Too many levels of symbolic links\n")))
            << offset;
        EXPECT_EQ(ReportFileLines(dir), report);
        EXPECT_EQ(call.Local(), "");
        EXPECT_EQ(call.Caller(), "");
    }
}

// A world whose caller's record lies beyond the first 4,500 bytes of the
// user file, past which no file may grow in the calls given FileSizeLimit
// 4500 (his record of the calls, 101 bytes a slot, lies within them): a
// save of his record fails.
void WriteWorldWithTheCallerPastTheLimit(GameDirectory& dir)
{
    World world;
    for (int i = 0; i < 40; ++i)
        world.Players.push_back(
            Player{.RealName = "Player " + std::to_string(i), .Alias = "Alias " + std::to_string(i)});
    world.Players.push_back(Player{});
    world.CallerAsGiven = true;
    WriteWorld(dir, world);
}

// A save at the end of the call that fails (of a move sailed, which waits
// for the save) makes the end that run-time error: the report gives the
// code the run ends with, never a halt code it does not end with, and its
// last line says which save failed.
TEST(EndOfCall, AFailedFinalSaveReportsTheCodeTheRunEndsWith)
{
    GameDirectory dir;
    WriteWorldWithTheCallerPastTheLimit(dir);
    auto call = CallToMenu(dir, {.FileSizeLimit = 4500});
    call->Type("n"); // a square sailed, in memory only until the save
    call->WaitFor(MenuPrompt);
    call->Hangup();
    EXPECT_EQ(call->Wait(), 101);
    const std::string report = ReportFileLines(dir);
    EXPECT_TRUE(std::regex_match(report, std::regex("Program terminated\nRun-time error occurred\nExitcode = 101\n"
                                                    "Address of error:\n  Segment: 0\n  Offset:  [0-9]+\n"
                                                    "Cannot write " +
                                                    dir.PathOf("SABR.usr") +
                                                    ": File too large \\(saving at the end of a call that ended with "
                                                    "code 1\\)\n")))
        << report;
    EXPECT_NE(call->Local().find(report), std::string::npos) << call->Local();
    EXPECT_EQ(call->Caller().find("Halt code"), std::string::npos);
}

// A call whose record the file holds already, as it last wrote it, has
// nothing to save at its end: the same user file, which could not grow to
// the caller's record, is not written, and the hang-up ends the call as
// usual.
TEST(EndOfCall, NothingLeftToSaveWritesNothing)
{
    GameDirectory dir;
    WriteWorldWithTheCallerPastTheLimit(dir);
    const std::string before = dir.Read("SABR.usr");
    auto call = CallToMenu(dir, {.FileSizeLimit = 4500});
    call->Hangup();
    EXPECT_EQ(call->Wait(), 1); // a hang-up's code, not the failed write's 101
    EXPECT_EQ(call->Local().find("Run-time error"), std::string::npos) << call->Local();
    EXPECT_EQ(dir.Read("SABR.usr"), before);
}

TEST(EndOfCall, TheConfigurationNoticeComesBeforeTheErrorOfItsCreation)
{
    // No file may grow past one byte: creating "SABR.CFG" fails, before
    // the end-of-call handler is installed. The report file cannot be
    // written either, and is not left behind empty; a terminal of the
    // sysop's own as standard error shows the report.
    for (const Line how : LinesNotYetKnown) {
        SCOPED_TRACE(how == Line::Local ? "local" : "stdio");
        GameDirectory dir;
        Call call(dir, {.How = how, .FileSizeLimit = 1, .ErrorsTo = ErrorStream::Terminal});
        EXPECT_EQ(call.Wait(), 101);
        EXPECT_TRUE(std::regex_match(call.Errors(), std::regex("Creating SABR.CFG using default values.\n"
                                                               "Runtime error 101 at line [0-9]+\\.\n"
                                                               "Cannot write the new copy of " +
                                                               dir.PathOf("SABR.CFG") + ": File too large\n")))
            << call.Errors();
        EXPECT_EQ(call.Local(), "");
        EXPECT_EQ(call.Caller(), "");
        EXPECT_EQ(dir.Files(), std::vector<std::string>{});
    }
}

TEST(EndOfCall, LocalKeyboardEndingEndsALocalCall)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Port = "COM0"}));
    Call call(dir, {.How = Line::Local});
    call.WaitFor("Press <RETURN> to continue...");
    call.CloseLocalKeyboard();
    EXPECT_EQ(call.Wait(), 1);
    EXPECT_NE(call.Local().find("Halt code = 1\nCarrier lost\n"), std::string::npos);
}

TEST(LocalCall, NeverEndsByTimeWhateverTheDropFileSays)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Port = "COM0", .Minutes = "0"}));
    Call call(dir, {.How = Line::Local, .FakeTime = "@2026-07-04 09:05:30 x600"});
    call.WaitFor("Press <RETURN> to continue...");
    usleep(1500 * 1000); // fifteen minutes of the call's clock
    EXPECT_TRUE(call.Running());
    call.CloseLocalKeyboard();
    EXPECT_EQ(call.Wait(), 1);
}

// With the caller on standard input and output, the sysop's notices and
// report go to the report file, and to standard error only when it is a
// file or a terminal other than the caller's: a pipe may lead to the
// caller's screen (a BBS that copies it there), and so does the caller's
// own terminal.
struct StdioCase {
    std::string Name;
    ErrorStream Errors;
    bool ErrorsOnLine;
    bool Shown; // standard error shows the report
};

class StdioLine : public testing::TestWithParam<StdioCase> {};

TEST_P(StdioLine, CallerIsStandardInputAndOutputAndTheReportStaysOffTheLine)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Graphics = "0"}));
    Call call(dir, {.How = Line::Stdio,
                    .FakeTime = "2026-07-04 09:05:00",
                    .ErrorsOnLine = GetParam().ErrorsOnLine,
                    .ErrorsTo = GetParam().Errors});
    const std::string screen = call.WaitFor("Press <RETURN> to continue...");
    EXPECT_EQ(screen.substr(0, PlainTitle().size()), PlainTitle());
    call.Hangup();
    EXPECT_EQ(call.Wait(), 1);
    const std::string report = "Creating SABR.CFG using default values.\nProgram terminated\nHalt code = 1\n"
                               "Carrier lost\n";
    EXPECT_EQ(call.Errors(), GetParam().Shown ? report : "");
    EXPECT_EQ(dir.Read("SABR.ERR"),
              "--- 2026-07-04 09:05:00 John Smith\r\n" + std::regex_replace(report, std::regex("\n"), "\r\n"));
    for (const char* text : {"Creating", "Program terminated", "Halt code"})
        EXPECT_EQ(call.Caller().find(text), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(StandardError, StdioLine,
                         testing::Values(StdioCase{"APipe", ErrorStream::Pipe, false, false},
                                         StdioCase{"AFile", ErrorStream::File, false, true},
                                         StdioCase{"ATerminalOfItsOwn", ErrorStream::Terminal, false, true},
                                         StdioCase{"TheCallersTerminal", ErrorStream::Pipe, true, false}),
                         [](const auto& info) { return info.param.Name; });

TEST(DeviceLine, APortThatCannotBeOpenedHasNoCarrier)
{
    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile());
    Call call(dir, {.Environment = {{"SABREWAKE_COM1", dir.PathOf("no-such-tty")}}});
    EXPECT_EQ(call.Wait(), 1);
    EXPECT_NE(call.Local().find("Halt code = 1\nCarrier lost\n"), std::string::npos);
}


// Random keys at line input: the game neither crashes nor hangs, and what it
// keeps is a name of printable characters within its width.
TEST(Fuzz, RandomKeysAtLineInput)
{
    const char* setting = std::getenv("SABREWAKE_FUZZ_ITERATIONS");
    const int calls = setting ? std::max(1, std::atoi(setting) / 100) : 4;
    std::srand(1992);
    for (int i = 0; i < calls; ++i) {
        GameDirectory dir;
        dir.Write("DORINFO1.DEF", DropFile({.Graphics = std::to_string(i % 2)}));
        Call call(dir, {});
        call.WaitFor("Press <RETURN> to continue...");
        call.Type("\r");
        call.WaitFor("Enter an alias:");
        std::string keys;
        for (int k = 0; k < 300; ++k) {
            const char key = static_cast<char>(std::rand() % 256);
            if (key != '\r')
                keys.push_back(key);
        }
        call.Type(keys + "x\r");
        call.WaitFor("Enter a name for your ship:");
        call.Type(keys + "y\r");
        call.WaitFor("Would you like to play the lottery? Y/n:");
        call.Hangup();
        EXPECT_EQ(call.Wait(), 1);
        const std::string record = dir.Read("SABR.usr");
        ASSERT_EQ(record.size(), 120u);
        for (size_t field : {36u, 57u}) {
            const size_t length = static_cast<uint8_t>(record[field]);
            ASSERT_GE(length, 1u);
            ASSERT_LE(length, 20u);
            for (size_t c = 1; c <= length; ++c)
                ASSERT_GE(static_cast<uint8_t>(record[field + c]), 32) << "call " << i;
        }
    }
}


// The caller with 2,999 other players elsewhere at sea: the roster is a
// screen of about 200 KB.
void WriteWorldWithALongRoster(const GameDirectory& dir)
{
    std::vector<Player> players;
    for (int i = 0; i < 3000; ++i)
        players.push_back(Player{.RealName = "P" + std::to_string(i), .Alias = "Alias " + std::to_string(i),
                                 .XPlane = 9});
    players[0].RealName = "John Smith";
    players[0].GoldOnBoard = 1;
    players[0].XPlane = 1;
    WriteWorld(dir, World{.Players = players});
}

TEST(EndOfCall, HangingUpDuringALongScreenEndsTheCallAndSaves)
{
    GameDirectory dir;
    WriteWorldWithALongRoster(dir);
    auto call = CallToMenu(dir);
    call->Type("n");
    call->WaitFor(MenuPrompt);
    // The roster of 3,000 players is about 200 KB; the caller reads none of it
    // for a while, so the game is held mid-screen, and then hangs up.
    call->Type("l");
    usleep(300 * 1000);
    call->Hangup();
    EXPECT_EQ(call->Wait(), 1);
    EXPECT_EQ(call->Caller().find("Alias 2999"), std::string::npos);
    EXPECT_NE(call->Local().find("Halt code = 1\nCarrier lost\n"), std::string::npos);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].XPlane, 2);
}

TEST(EndOfCall, AMinuteThatEndsWhileALongScreenIsHeldEndsTheCallBeforeMoreIsSent)
{
    GameDirectory dir;
    WriteWorldWithALongRoster(dir);
    // Two minutes: the first is taken at once, the call ends at 09:06, three
    // seconds into the call at twenty times the speed.
    dir.Write("DORINFO1.DEF", DropFile({.Minutes = "2"}));
    auto call = CallToMenu(dir, {.FakeTime = "@2026-07-04 09:05:00 x20"});
    const size_t atMenu = call->Caller().size();
    // The caller reads none of the 200 KB roster while the clock passes the
    // minute, so the game is held mid-screen; then reads on.
    call->Type("l");
    usleep(4000 * 1000);
    EXPECT_EQ(call->Wait(), 2);
    EXPECT_NE(call->Local().find("Halt code = 2\nTime limit exceeded\n"), std::string::npos);
    const std::string roster = call->Caller().substr(atMenu);
    EXPECT_NE(roster.find("Alias 10."), std::string::npos);
    EXPECT_EQ(roster.find("Alias 2999"), std::string::npos);
    // The end of the minute is found before the next byte is handed to the
    // line, which sends what it holds in 4 KB blocks: the caller got whole
    // blocks and after them only the line that tells why, and the local
    // copy got the same.
    const size_t told = roster.rfind(CrLf, roster.find("Your time is up for this call, Captain. Fair winds!") - 1);
    ASSERT_NE(told, std::string::npos);
    EXPECT_EQ(told % 4096, 0u) << told;
    EXPECT_TRUE(roster.ends_with("Fair winds!" + CrLf)) << roster.substr(told);
    EXPECT_NE(call->Local().find(roster + "Program terminated\n"), std::string::npos);
}

TEST(EndOfCall, AHangupSignalReachesAGameHeldInItsOutput)
{
    GameDirectory dir;
    WriteWorldWithALongRoster(dir);
    // The caller's line as standard output: no local copy to wait on.
    auto call = CallToMenu(dir, {.How = Line::Stdio});
    // The caller stops reading in the middle of the roster; the game's output
    // fills the line and waits. The BBS's SIGHUP must still end the call.
    call->Type("l");
    usleep(300 * 1000);
    call->Signal(SIGHUP);
    usleep(1500 * 1000);
    EXPECT_FALSE(call->Running());
    EXPECT_EQ(call->Wait(), 1);
    EXPECT_NE(ReportFileLines(dir).find("Halt code = 1\nCarrier lost\n"), std::string::npos);
}

} // namespace
} // namespace e2e
