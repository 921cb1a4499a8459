// sabrnode end to end: the real front end on an ephemeral port, callers
// through the Debian telnet client on a pseudo-terminal or through a plain
// socket that shows every byte, the real game behind it.
#include <gtest/gtest.h>

#include <csignal>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"
#include "tests/kit/node_driver.h"

namespace e2e {
using namespace kit;
namespace {

// The Debian telnet client as a player runs it, on a pseudo-terminal; it
// tells the node its TERM as the terminal type.
std::unique_ptr<Call> TelnetClient(const GameDirectory& dir, const Node& node, const std::string& term = "")
{
    std::map<std::string, std::string> environment;
    if (!term.empty())
        environment["TERM"] = term;
    return std::make_unique<Call>(dir, CallOptions{.How = Line::Stdio,
                                                   .Environment = environment,
                                                   .Arguments = {"127.0.0.1", node.PortText()},
                                                   .Program = "/usr/bin/telnet"});
}

// The telnet client ends when the node closes the connection; it says so
// on standard error.
void ExpectClosedByNode(Call& client)
{
    EXPECT_EQ(client.Wait(), 0);
    EXPECT_NE(client.Errors().find("Connection closed by foreign host."), std::string::npos) << client.Errors();
}

TEST(NodeTelnet, PlayerRegistersEnrolsQuitsAndSeesTheTopTen)
{
    GameDirectory dir;
    Node node(dir);
    auto client = TelnetClient(dir, node);
    client->WaitFor("Welcome to Sabrewake Node.");
    Register(*client);
    Enrol(*client, "redbeard", "revenge");
    FinishCall(*client, true);
    client->WaitFor("Thank you for calling Sabrewake Node. Goodbye.");
    ExpectClosedByNode(*client);
    const std::string seen = client->Caller();
    EXPECT_NE(seen.find(">>>   Sabrewake Top Ten Captains   <<<"), std::string::npos);
    EXPECT_NE(seen.find("1.   Redbeard"), std::string::npos);
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 minutes 1 exit 0");
    EXPECT_EQ(AliasInSlot(dir, 0), "Redbeard");
    EXPECT_EQ(dir.Read("node/line1/DORINFO1.DEF"),
              "Sabrewake Node\r\nSysop\r\n\r\nCOM1\r\n115200 BAUD,N,8,1\r\n 0\r\nJohn\r\nSmith\r\nInternet\r\n"
              "0\r\n10\r\n61\r\n");
    EXPECT_EQ(node.Stop(), 0);
}

TEST(NodeTelnet, SecondClientFindsTheLineBusy)
{
    GameDirectory dir;
    Node node(dir);
    auto first = TelnetClient(dir, node);
    first->WaitFor("First name: ");
    auto second = TelnetClient(dir, node);
    second->WaitFor("Every line is busy. Please call again later.");
    ExpectClosedByNode(*second);
    EXPECT_EQ(second->Caller().find("First name"), std::string::npos);
    node.WaitForLog("busy: 127.0.0.1 turned away, every line in use");
    // The first caller's line goes on as before.
    first->Type("John\r");
    first->WaitFor("Last name: ");
}

TEST(NodeTelnet, VanishingClientLeavesThePlayerSavedAndTheGameEndedWithCodeOne)
{
    GameDirectory dir;
    Node node(dir);
    {
        auto client = TelnetClient(dir, node);
        Register(*client);
        Enrol(*client, "Calico", "Ranger");
        // Somewhere after enrolment, wherever the game now waits.
        client->WaitForAny({"Would you like to play the lottery? Y/n:", "Your command, Captain:", TopTenQuestion},
                           30s);
        client->Signal(SIGKILL);
        client->Wait();
    }
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 minutes 1 exit 1");
    EXPECT_NE(dir.Read("node/line1/sabrewake.out").find("Program terminated\nHalt code = 1\nCarrier lost\n"),
              std::string::npos);
    EXPECT_EQ(AliasInSlot(dir, 0), "Calico");
    EXPECT_EQ(dir.Read("sabrship.dat").size(), 70u);
    // The line is free again, and the caller comes back as the same player.
    auto again = TelnetClient(dir, node);
    LogOn(*again);
    again->WaitFor("Press <RETURN> to continue...");
    again->Type("\r");
    FinishCall(*again, false);
    ExpectClosedByNode(*again);
    EXPECT_EQ(again->Caller().find(AliasPrompt), std::string::npos);
    EXPECT_EQ(dir.Read("SABR.usr").size(), 120u);
}

TEST(NodeRaw, NegotiatesTheModesOfADoorAndAnswersWhatItRefuses)
{
    GameDirectory dir;
    Node node(dir);
    RawCaller caller(node.Port());
    EXPECT_EQ(caller.WaitFor("First name: "), Telnet(Will, '\x01') + Telnet(Will, '\x03') + Telnet(Will, '\x00') +
                                                  Telnet(Do, '\x00') + Telnet(Do, '\x18') + Telnet(Do, '\x1f') + CrLf +
                                                  "Welcome to Sabrewake Node." + CrLf + CrLf + "First name: ");
    caller.Type(Telnet(Will, 'x') + Telnet(Do, 'y') + Telnet(Do, '\x03'));
    EXPECT_EQ(caller.WaitFor(Telnet(Wont, 'y')), Telnet(Dont, 'x') + Telnet(Wont, 'y'));
}

TEST(NodeRaw, TelnetCommandsAndFFBytesNeverReachTheGame)
{
    GameDirectory dir;
    dir.Write("SABR.ANS", "A\xff" "B");
    Node node(dir);
    RawCaller caller(node.Port());
    Register(caller, {.Ansi = true});
    // The game's 0xFF goes out doubled.
    EXPECT_NE(caller.WaitFor("B").find("A\xff\xff" "B"), std::string::npos);
    caller.Type("\r\n");
    caller.WaitFor(AliasPrompt);
    // Between the keys: a no-op, a terminal type, a negotiation, a window
    // size whose numbers are letters, an escaped 0xFF; then CR NUL.
    caller.Type("a" + Iac + "\xf1" "b" + Iac + "\xfa\x18\x00XTERM" + Iac + "\xf0" "c" + Telnet(Will, 'q') + "d" + Iac +
                std::string("\xfa\x1f\x00Q\x00R", 6) + Iac + "\xf0" "e" + Iac + Iac + "f\r" + std::string(1, '\0'));
    std::string echoed = caller.WaitFor(ShipPrompt);
    const std::string refusal = Telnet(Dont, 'q');
    ASSERT_NE(echoed.find(refusal), std::string::npos);
    echoed.erase(echoed.find(refusal), refusal.size());
    EXPECT_EQ(echoed, "ABCDEF" + CrLf + CrLf + CrLf + "They also gave colorful names to their ships." + CrLf + ShipPrompt);
    // A lone LF is a Return too, and nothing of the NUL reached the game.
    caller.Type("g\n");
    EXPECT_EQ(caller.WaitFor(CrLf), "G" + CrLf);
    caller.WaitForAny(PromptsAfterEnrolment(), 30s);
    caller.Close();
    node.WaitForLog("exit 1");
    EXPECT_EQ(AliasInSlot(dir, 0), "Abcdef");
    const std::string users = dir.Read("SABR.usr");
    EXPECT_EQ(users.substr(58, static_cast<unsigned char>(users[57])), "G");
}

TEST(NodeTerminal, AWindowNarrowerThanTheScreenIsToldOnceAtTheLogon)
{
    const std::string Narrow =
        "Your window is 60 columns wide; the game is drawn for 80 columns and 25 lines, so widen it if you can.";
    for (const bool narrow : {true, false}) {
        GameDirectory dir;
        Node node(dir);
        RawCaller caller(node.Port());
        // The client agrees to tell its window's size, and tells it.
        caller.Type(Telnet(Will, '\x1f') + Iac + "\xfa\x1f" + std::string(1, '\0') + (narrow ? "\x3c" : "\x50") +
                    std::string(1, '\0') + "\x19" + Iac + "\xf0");
        Register(caller);
        const std::string seen = caller.WaitFor(TitlePrompt);
        EXPECT_EQ(seen.find(Narrow) != std::string::npos, narrow) << seen;
        caller.Type("\r");
        caller.WaitFor(AliasPrompt);
        EXPECT_EQ(caller.Received().find(Narrow), caller.Received().rfind(Narrow));
    }
}

// The banner's top line of double lines, in code page 437 or in UTF-8.
const std::string BannerTop437 = "\xc9\xcd\xcd\xcd";
const std::string BannerTopUtf8 = "\u2554\u2550\u2550\u2550";

TEST(NodeTerminal, TheLastCallsAnswersAreTheNextCallsDefaults)
{
    GameDirectory dir;
    Node node(dir);
    {
        // A client that tells no terminal type: a terminal of today.
        RawCaller caller(node.Port());
        Register(caller, {.Ansi = true, .Utf8 = false});
        caller.WaitFor("Press <RETURN> to continue...");
        EXPECT_NE(caller.Received().find(AnsiQuestion + "(Y/n) Y" + CrLf + Utf8Question + "(Y/n) N" + CrLf),
                  std::string::npos);
    }
    node.WaitForLog("exit 1");
    EXPECT_NE(dir.Read("node/sabrnode.users").find(":ansi:cp437\n"), std::string::npos);
    {
        // Return takes the answers of the last call.
        RawCaller caller(node.Port());
        LogOn(caller, {.StopAtQuestions = true});
        caller.WaitFor(AnsiQuestion + "(Y/n) ");
        caller.Type("\r");
        EXPECT_EQ(caller.WaitFor(Utf8Question + "(y/N) "), "Y" + CrLf + Utf8Question + "(y/N) ");
        caller.Type("\r");
        caller.WaitFor("Press <RETURN> to continue...");
        caller.Type("\r");
        caller.WaitFor(BannerTop437);
    }
    node.WaitForLog("exit 1");
    {
        // A changed answer is kept for the next call.
        RawCaller caller(node.Port());
        LogOn(caller, {.Ansi = false, .Utf8 = true});
        caller.WaitFor("Press <RETURN> to continue...");
        EXPECT_NE(dir.Read("node/line1/DORINFO1.DEF").find("\r\nInternet\r\n0\r\n"), std::string::npos);
    }
    node.WaitForLog("exit 1");
    const std::string users = dir.Read("node/sabrnode.users");
    EXPECT_EQ(users.rfind("John:Smith:$y$", 0), 0u);
    EXPECT_EQ(users.substr(users.size() - 12), ":plain:utf8\n");
    RawCaller caller(node.Port());
    LogOn(caller, {.StopAtQuestions = true});
    caller.WaitFor(AnsiQuestion + "(y/N) ");
    caller.Type("\r");
    caller.WaitFor(Utf8Question + "(Y/n) ");
}

TEST(NodeTerminal, TheClientsTerminalTypeGivesTheFirstCallsDefaults)
{
    GameDirectory dir;
    Node node(dir);
    {
        // The Debian telnet client in a terminal of today: Return twice
        // gives colour and UTF-8.
        auto client = TelnetClient(dir, node, "xterm-256color");
        Register(*client, {.StopAtQuestions = true});
        client->WaitFor(AnsiQuestion + "(Y/n) ");
        client->Type("\r");
        client->WaitFor(Utf8Question + "(Y/n) ");
        client->Type("\r");
        client->WaitFor("Press <RETURN> to continue...");
        client->Type("\r");
        client->WaitFor(BannerTopUtf8);
        client->Signal(SIGKILL);
        client->Wait();
    }
    node.WaitForLog("exit 1");
    EXPECT_NE(dir.Read("node/line1/DORINFO1.DEF").find("\r\nInternet\r\n1\r\n"), std::string::npos);
    EXPECT_NE(dir.Read("node/sabrnode.users").find(":ansi:utf8\n"), std::string::npos);

    // A BBS client names itself and gets code page 437.
    RawCaller caller(node.Port(), "ANSI-BBS");
    Register(caller, {.First = "Mary", .Last = "Read", .StopAtQuestions = true});
    caller.WaitFor(AnsiQuestion + "(Y/n) ");
    caller.Type("\r");
    caller.WaitFor(Utf8Question + "(y/N) ");
    caller.Type("\r");
    caller.WaitFor("Press <RETURN> to continue...");
    caller.Type("\r");
    caller.WaitFor(BannerTop437);
    EXPECT_NE(dir.Read("node/sabrnode.users").find("Mary:Read:$y$"), std::string::npos);
}

TEST(NodeLogon, ThreeWrongPasswordsEndTheCall)
{
    GameDirectory dir;
    Node node(dir);
    {
        RawCaller caller(node.Port());
        Register(caller);
        caller.WaitFor("Press <RETURN> to continue...");
    }
    node.WaitForLog("exit 1");
    {
        RawCaller caller(node.Port());
        caller.WaitFor("First name: ");
        caller.Type("JOHN\r");
        caller.WaitFor("Last name: ");
        caller.Type("smith\r");
        for (const char* guess : {"gold", "silver", "Doubloons"}) {
            caller.WaitFor("Password: ");
            caller.Type(std::string(guess) + "\r");
            // The password is never echoed.
            EXPECT_EQ(caller.WaitFor("Wrong password." + CrLf), CrLf + "Wrong password." + CrLf);
        }
        EXPECT_EQ(caller.WaitFor("Goodbye." + CrLf), "Three wrong passwords. Goodbye." + CrLf);
        EXPECT_TRUE(caller.WaitForClose());
    }
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 no game: three wrong passwords");
    {
        // Names are matched without regard to case; one wrong try is forgiven.
        RawCaller caller(node.Port());
        caller.WaitFor("First name: ");
        caller.Type("john SMITH\r");
        caller.WaitFor("Password: ");
        caller.Type("wrong\r");
        caller.WaitFor("Password: ");
        caller.Type("doubloons\r");
        AnswerTerminalQuestions(caller, {});
        caller.WaitFor("Press <RETURN> to continue...");
    }
    node.WaitForLog("exit 1");
    // The registered spelling goes into the drop file.
    EXPECT_NE(dir.Read("node/line1/DORINFO1.DEF").find("\r\nJohn\r\nSmith\r\n"), std::string::npos);
}

TEST(NodeLogon, NamesAndPasswordsAreChecked)
{
    GameDirectory dir;
    Node node(dir);
    RawCaller caller(node.Port());
    const std::string rule = "A name starts with a letter and holds only letters and ' - . (at most 17)." + CrLf;
    for (const char* bad : {"J0hn", "-John", "John\"", "Johnathan-Jacobsen-X"}) {
        caller.WaitFor("First name: ");
        caller.Type(std::string(bad) + "\r");
        caller.WaitFor(rule);
    }
    caller.WaitFor("First name: ");
    caller.Type("Mary-Jo\r");
    caller.WaitFor("Last name: ");
    caller.Type("O'Hara\r");
    caller.WaitFor("(y/N) ");
    caller.Type("n");
    caller.WaitFor("First name: ");
    caller.Type("Mary-Jo O'Hara\r");
    caller.WaitFor("(y/N) ");
    caller.Type("y");
    caller.WaitFor("characters): ");
    caller.Type("short\r");
    caller.WaitFor("A password has 6 to 40 characters." + CrLf);
    caller.WaitFor("characters): ");
    caller.Type("first-try\r");
    caller.WaitFor("again: ");
    caller.Type("second-try\r");
    caller.WaitFor("The two passwords differ." + CrLf);
    caller.WaitFor("characters): ");
    caller.Type("pieces-of-eight\r");
    caller.WaitFor("again: ");
    caller.Type("pieces-of-eight\r");
    EXPECT_EQ(caller.WaitFor(CrLf + "You are registered. Welcome aboard, Mary-Jo." + CrLf),
              CrLf + "You are registered. Welcome aboard, Mary-Jo." + CrLf);
    // Only a salted hash is stored, and only the owner may read it.
    const std::string users = dir.Read("node/sabrnode.users");
    EXPECT_EQ(users.rfind("Mary-Jo:O'Hara:$y$", 0), 0u) << users;
    EXPECT_EQ(users.find("pieces-of-eight"), std::string::npos);
    struct stat info {};
    stat(dir.PathOf("node/sabrnode.users").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The node's directory and log may be read by the account's group (a sysop
// in it), as far as the umask lets them; the callers file is the owner's.
TEST(NodeSecurity, TheGroupMayReadTheNodesLogAndReports)
{
    GameDirectory dir;
    {
        Node node(dir, {"--lines", "2"});
        node.Stop();
    }
    const mode_t mask = umask(0);
    umask(mask);
    const auto modeOf = [&](const std::string& name) {
        struct stat info {};
        EXPECT_EQ(stat(dir.PathOf(name).c_str(), &info), 0) << name;
        return info.st_mode & 0777;
    };
    for (const char* directory : {"node", "node/line1", "node/line2"})
        EXPECT_EQ(modeOf(directory), 0750u & ~mask) << directory;
    EXPECT_EQ(modeOf("node/sabrnode.log"), 0640u & ~mask);
}

TEST(NodeSecurity, NoCallerReachesTheCheatLevel)
{
    GameDirectory dir;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--security", "32000"}, {"--security=40000"}, {"--security", "-1"}}) {
        Call node(dir, {.How = Line::Local, .Arguments = options, .Program = SabrnodePath()});
        EXPECT_EQ(node.Wait(), 2);
        EXPECT_NE(node.Errors().find("security: must be a number from 0 to 31999"), std::string::npos);
    }
    dir.Write("node.cfg", "# the node\nsecurity = 32767\n");
    Call fromFile(dir, {.How = Line::Local, .Arguments = {"-c", "node.cfg"}, .Program = SabrnodePath()});
    EXPECT_EQ(fromFile.Wait(), 2);
    EXPECT_NE(fromFile.Errors().find("node.cfg:2: security: must be a number from 0 to 31999"), std::string::npos);

    // The highest level there is below it: no cheat offer, whatever the name.
    Node node(dir, {"--security", "31999"});
    RawCaller caller(node.Port());
    Register(caller, {.First = "Sysop", .Last = "Person"});
    caller.WaitFor("Press <RETURN> to continue...");
    caller.Type("\r");
    EXPECT_EQ(caller.WaitFor(AliasPrompt).find("cheat"), std::string::npos);
    EXPECT_NE(dir.Read("node/line1/DORINFO1.DEF").find("\r\n31999\r\n61\r\n"), std::string::npos);
}

TEST(NodeSecurity, NameOfAPlayerAlreadyInTheGameIsRegisteredOnlyByTheSysop)
{
    GameDirectory dir;
    // A player enrolled before the node, through a local call.
    dir.Write("DORINFO1.DEF", DropFile({.FirstName = "Anne", .LastName = "Bonny", .Port = "COM0"}));
    {
        Call local(dir, {.How = Line::Local});
        Enrol(local, "Queen", "Adventure");
        FinishCall(local, false);
        EXPECT_EQ(local.Wait(), 0);
    }
    {
        Node node(dir);
        RawCaller caller(node.Port());
        caller.WaitFor("First name: ");
        caller.Type("anne bonny\r");
        caller.WaitFor("A captain of that name is already in the game; the sysop can register the name for its "
                       "owner." + CrLf);
        caller.WaitFor("First name: ");
    }
    Call sysop(dir, {.How = Line::Local, .Arguments = {"--add-caller", "Anne Bonny"}, .Program = SabrnodePath()});
    sysop.TypeLocally("revenge-1720\nrevenge-1720\n");
    EXPECT_EQ(sysop.Wait(), 0);
    EXPECT_EQ(sysop.Local(), "Anne Bonny registered.\n");
    Node node(dir);
    RawCaller caller(node.Port());
    LogOn(caller, {.First = "Anne", .Last = "Bonny", .Password = "revenge-1720"});
    caller.WaitFor("Press <RETURN> to continue...");
    caller.Type("\r");
    // Found in the game, not enrolled again.
    FinishCall(caller, false);
    caller.WaitForClose(30s);
    EXPECT_EQ(caller.Received().find(AliasPrompt), std::string::npos);
    EXPECT_EQ(dir.Read("SABR.usr").size(), 120u);
    node.WaitForLog("line 1 \"Anne Bonny\" from 127.0.0.1 minutes 1 exit 0");
}

TEST(NodeLines, EachLineHasItsOwnDirectoryAndTheNextCallerIsTurnedAway)
{
    GameDirectory dir;
    Node node(dir, {"--lines", "2"});
    RawCaller one(node.Port());
    RawCaller two(node.Port());
    Register(one, {.First = "Mary", .Last = "Read"});
    Register(two, {.First = "Jack", .Last = "Rackham"});
    one.WaitFor("Press <RETURN> to continue...");
    two.WaitFor("Press <RETURN> to continue...");
    const std::string drop1 = dir.Read("node/line1/DORINFO1.DEF");
    const std::string drop2 = dir.Read("node/line2/DORINFO1.DEF");
    EXPECT_NE(drop1.find("\r\nMary\r\nRead\r\n"), std::string::npos);
    EXPECT_NE(drop2.find("\r\nJack\r\nRackham\r\n"), std::string::npos);
    RawCaller three(node.Port());
    EXPECT_EQ(three.WaitFor("later." + CrLf), CrLf + "Every line is busy. Please call again later." + CrLf);
    EXPECT_TRUE(three.WaitForClose());
}

TEST(NodeWatch, GameThatIgnoresTheHangupIsKilledAndTheLineFreed)
{
    GameDirectory dir;
    dir.Write("hung.sh", "#!/bin/sh\ntrap '' HUP TERM\nprintf 'hung game\\r\\n'\nwhile :; do sleep 1; done\n");
    chmod(dir.PathOf("hung.sh").c_str(), 0755);
    Node node(dir, {"--game", dir.PathOf("hung.sh")});
    {
        RawCaller caller(node.Port());
        Register(caller);
        caller.WaitFor("hung game");
    }
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 minutes 1 killed by signal 9", 60s);
    RawCaller next(node.Port());
    next.WaitFor("First name: ");
}

TEST(NodeWatch, CallFarOverItsTimeIsEnded)
{
    GameDirectory dir;
    dir.Write("hung.sh", "#!/bin/sh\ntrap '' HUP TERM\nprintf 'hung game\\r\\n'\nwhile :; do sleep 5; done\n");
    chmod(dir.PathOf("hung.sh").c_str(), 0755);
    // A one-minute call; the node's clock runs twenty times as fast.
    Node node(dir, {"--game", dir.PathOf("hung.sh"), "--minutes", "1"}, "@2026-07-04 09:00:00 x20");
    RawCaller caller(node.Port());
    Register(caller);
    caller.WaitFor("hung game");
    EXPECT_EQ(caller.WaitFor("Goodbye." + CrLf, 30s), CrLf + CrLf + "The call is far over its time. Goodbye." + CrLf);
    EXPECT_TRUE(caller.WaitForClose());
    // Three minutes and the few seconds of the hang-up.
    EXPECT_NE(node.WaitForLog("killed by signal 9").find("line 1 \"John Smith\" from 127.0.0.1 minutes "),
              std::string::npos);
}

// A call of one minute: the game takes the drop file's first minute at
// once and plays the other, and at its end the caller reads the game's own
// words of it, once, before the node's goodbye.
TEST(NodeWatch, OneMinuteCallPlaysItsMinuteAndEndsWithTheGamesWordsAlone)
{
    GameDirectory dir;
    Node node(dir, {"--minutes", "1"}, "2026-07-04 09:05:10", NodeClock::Movable);
    RawCaller caller(node.Port());
    Register(caller);
    caller.WaitFor(TitlePrompt);
    caller.Type("\r");
    caller.WaitFor(AliasPrompt);
    node.SetClock("2026-07-04 09:06:10");
    caller.Type("F");
    // The key finds the minute gone before it is read.
    EXPECT_EQ(caller.WaitFor("Goodbye." + CrLf), CrLf + "Your time is up for this call, Captain. Fair winds!" + CrLf +
                                                     CrLf + "Thank you for calling Sabrewake Node. Goodbye." + CrLf);
    EXPECT_TRUE(caller.WaitForClose());
    node.WaitForLog("line 1 \"John Smith\" from 127.0.0.1 minutes 1 exit 2");
}

TEST(NodeWatch, TheCallerIsToldWhyTheGameEndedTheCall)
{
    const struct {
        const char* Exit;
        std::string Notice;
    } cases[] = {
        {"exit 0", ""},
        {"exit 1", ""},
        {"exit 2", ""},
        {"exit 3", "The call was ended: no key for several minutes." + CrLf},
        {"exit 101", "The game stopped with an error (code 101); please tell the sysop." + CrLf},
        {"kill -9 $$", "The game was stopped." + CrLf},
    };
    for (const auto& c : cases) {
        GameDirectory dir;
        dir.Write("ends.sh", std::string("#!/bin/sh\nprintf 'game\\r\\n'\n") + c.Exit + "\n");
        chmod(dir.PathOf("ends.sh").c_str(), 0755);
        Node node(dir, {"--game", dir.PathOf("ends.sh")});
        RawCaller caller(node.Port());
        Register(caller);
        caller.WaitFor("game" + CrLf);
        EXPECT_EQ(caller.WaitFor("Goodbye." + CrLf), CrLf + c.Notice + "Thank you for calling Sabrewake Node. Goodbye." + CrLf)
            << c.Exit;
        EXPECT_TRUE(caller.WaitForClose());
    }
}

TEST(NodeStop, StoppingTheNodeEndsEveryCallAsALostCarrier)
{
    GameDirectory dir;
    Node node(dir);
    RawCaller caller(node.Port());
    Register(caller);
    Enrol(caller, "Flint", "Walrus");
    caller.WaitForAny(PromptsAfterEnrolment(), 30s);
    EXPECT_EQ(node.Stop(), 0);
    caller.WaitFor(CrLf + "The node is closing. Goodbye." + CrLf);
    EXPECT_TRUE(caller.WaitForClose());
    const std::string log = node.LogFile();
    const size_t call = log.find("line 1 \"John Smith\" from 127.0.0.1 minutes 1 exit 1\n");
    EXPECT_NE(call, std::string::npos) << log;
    EXPECT_LT(call, log.find("stopped\n"));
    EXPECT_NE(dir.Read("node/line1/sabrewake.out").find("Halt code = 1\nCarrier lost\n"), std::string::npos);
    EXPECT_EQ(AliasInSlot(dir, 0), "Flint");
}

TEST(NodeConfig, FileAndCommandLine)
{
    GameDirectory dir;
    dir.Write("node.cfg", "# harbour node\n\nbbs-name = Tortuga Harbour\nminutes = 30\nlines=1\n"
                          "sysop-name = Henry Morgan\n");
    Node node(dir, {"--config", "node.cfg", "--minutes", "45"});
    RawCaller caller(node.Port());
    caller.WaitFor("Welcome to Tortuga Harbour.");
    Register(caller, {.Ansi = true, .Utf8 = true});
    caller.WaitFor("Press <RETURN> to continue...");
    caller.Type("\r");
    // ANSI and UTF-8: the banner's double lines arrive as UTF-8.
    caller.WaitFor("\u2554\u2550\u2550");
    EXPECT_EQ(dir.Read("node/line1/DORINFO1.DEF"),
              "Tortuga Harbour\r\nHenry\r\nMorgan\r\nCOM1\r\n115200 BAUD,N,8,1\r\n 0\r\nJohn\r\nSmith\r\n"
              "Internet\r\n1\r\n10\r\n46\r\n");
}

TEST(NodeConfig, HelpAndFaults)
{
    GameDirectory dir;
    Call help(dir, {.How = Line::Local, .Arguments = {"--help"}, .Program = SabrnodePath()});
    EXPECT_EQ(help.Wait(), 0);
    for (const char* option :
         {"--config FILE", "--address ADDR", "--port N", "--lines N", "--game PATH", "--game-dir DIR", "--node-dir DIR",
          "--security N", "--minutes N", "--bbs-name", "--sysop-name", "--add-caller", "--lines-per-address N"})
        EXPECT_NE(help.Local().find(option), std::string::npos) << option;
    // The web port's options where the build has the web page, and where
    // not, a word that it has none.
    for (const char* option : {"--web-port N", "--web-address ADDR", "--web-proxy ADDR"})
        EXPECT_EQ(help.Local().find(option) != std::string::npos, WebPageBuilt) << option;
    EXPECT_EQ(help.Local().find("This sabrnode was built without its web page: it serves no web browsers") !=
                  std::string::npos,
              !WebPageBuilt)
        << help.Local();
    const std::string noWeb = "this sabrnode was built without its web page (see sabrnode --help)";
    const struct {
        std::vector<std::string> Arguments;
        std::string Config;
        std::string Message;
    } faults[] = {
        {{"--colour"}, "", "unknown option --colour"},
        {{"--port"}, "", "--port needs a value"},
        {{"--port", "65536"}, "", "port: must be a number from 0 to 65535"},
        {{"--web-port", "65536"}, "", "web-port: " + (WebPageBuilt ? "must be a number from 0 to 65535" : noWeb)},
        {{"-c", "node.cfg"},
         "web-address =\n",
         "node.cfg:1: web-address: " + (WebPageBuilt ? "needs an address" : noWeb)},
        {{"--lines", "0"}, "", "lines: must be a number from 1 to 99"},
        {{"--lines-per-address", "-1"}, "", "lines-per-address: must be a number from 0 to 99"},
        {{"-c", "node.cfg"},
         "web-proxy = proxy.example\n",
         "node.cfg:1: web-proxy: " + (WebPageBuilt ? "must be an IPv4 or IPv6 address" : noWeb)},
        {{"--game-dir", "missing"}, "", "is not a directory"},
        {{"--game", "/etc/passwd"}, "", "is not a program that can be run"},
        {{"-c", "node.cfg"}, "port = 23\ncolour = yes\n", "node.cfg:2: unknown setting \"colour\""},
        {{"-c", "node.cfg"}, "just words\n", "node.cfg:1: not a \"key = value\" line"},
        {{"-c", "missing.cfg"}, "", "missing.cfg: cannot be read"},
        {{"--bbs-name", "Two\nLines"}, "", "bbs-name: must be 1 to 80 printable characters"},
    };
    for (const auto& fault : faults) {
        if (!fault.Config.empty())
            dir.Write("node.cfg", fault.Config);
        Call node(dir, {.How = Line::Local, .Arguments = fault.Arguments, .Program = SabrnodePath()});
        EXPECT_EQ(node.Wait(), 2) << fault.Message;
        EXPECT_NE(node.Errors().find(fault.Message), std::string::npos) << node.Errors();
    }
}

} // namespace
} // namespace e2e
