// SABROUT driven through its prompts on small user files.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

const std::string Banner = "\n"
                           "                          _____________ SABROUT_____________\n"
                           "                         |                                  |\n"
                           "                         |     SABREWAKE OLD USER TRASHER   |\n"
                           "                         |           Version 1.01           |\n"
                           "                         |    (c) 1992 Saltmarsh Software   |\n"
                           "                         |__________________________________|\n"
                           "\n";
const std::string Prompt = "Press ENTER to list players or\n"
                           "Enter REAL NAME of player you wish to remove from record:";
const std::string ListHeading = "\nPlayer \nNumber - Real Name (Alias)\n" + std::string(67, '=') + "\n";

std::unique_ptr<Call> StartSabrout(const GameDirectory& dir)
{
    return std::make_unique<Call>(dir, CallOptions{.How = Line::Local, .Program = SabroutPath()});
}

std::vector<Player> Crew()
{
    return {Player{.RealName = "ANNE BONNY", .Alias = "Anne"}, Player{.RealName = "MARY READ", .Alias = "Mary"},
            Player{.RealName = "ANNE BONNY", .Alias = "Second Anne"},
            Player{.RealName = "Calico Jack", .Alias = "Jack"}};
}

std::vector<std::string> Aliases(const std::vector<Player>& players)
{
    std::vector<std::string> aliases;
    for (const Player& p : players)
        aliases.push_back(p.Alias);
    return aliases;
}

const std::string Unchanged = "\nSABROUT stopped by %s.\nThe players are in sabr.usr, which is unchanged.\n";
const std::string Replaced =
    "\nSABROUT stopped by %s.\nThe players are in sabr.usr, the new one that the last removal wrote.\n";

std::string Stopped(const std::string& form, const std::string& signal)
{
    const size_t at = form.find("%s");
    return form.substr(0, at) + signal + form.substr(at + 2);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Sabrout, EnterListsThePlayersAndEnds)
{
    GameDirectory dir;
    dir.Write("SABR.usr", UserFile(Crew()));
    auto run = StartSabrout(dir);
    run->Type("\n");
    EXPECT_EQ(run->Wait(), 0);
    EXPECT_EQ(run->Local(), Banner + Prompt + ListHeading + "0.     ANNE BONNY (Anne)\n1.     MARY READ (Mary)\n"
                                                            "2.     ANNE BONNY (Second Anne)\n3.     Calico Jack (Jack)\n");
}

// Names as the file holds them may carry control characters (from a DOS
// copy, or a game before names were cleaned): they are listed without them.
TEST(Sabrout, ListsAndRemovesNamesWithOnlyTheirPrintableCharacters)
{
    GameDirectory dir;
    dir.Write("SABR.usr", UserFile({Player{.RealName = "ANNE\x1b[2J BONNY\a", .Alias = "\x1b]0;x\aAnne"}}));
    auto run = StartSabrout(dir);
    run->Type("\n");
    EXPECT_EQ(run->Wait(), 0);
    EXPECT_TRUE(EndsWith(run->Local(), ListHeading + "0.     ANNE[2J BONNY (]0;xAnne)\n")) << run->Local();

    run = StartSabrout(dir);
    run->Type("anne\x1b[2j bonny\a\nq");
    EXPECT_EQ(run->Wait(), 0);
    EXPECT_NE(run->Local().find("\n     ANNE[2J BONNY deleted from user records.\n"), std::string::npos);
    EXPECT_EQ(run->Local().find('\x1b'), std::string::npos);
    EXPECT_EQ(run->Local().find('\a'), std::string::npos);
    EXPECT_EQ(dir.Read("SABR.usr"), "");
}

// On a UTF-8 terminal the code page's upper half is shown as its letters
// and signs, so that no pair of bytes in a name makes a control character
// (C2 9B would be the one-character CSI).
TEST(Sabrout, ShowsTheCodePageOnAUtf8Terminal)
{
    GameDirectory dir;
    dir.Write("SABR.usr", UserFile({Player{.RealName = "M\x9aLLER", .Alias = "\xc2\x9b" "2J"}}));
    auto run = std::make_unique<Call>(
        dir, CallOptions{.How = Line::Stdio, .Environment = {{"LC_ALL", "C.UTF-8"}}, .Program = SabroutPath()});
    run->WaitFor("record:");
    run->Type("\r");
    EXPECT_EQ(run->Wait(), 0);
    EXPECT_TRUE(EndsWith(run->Caller(), "0.     M\u00dcLLER (\u252c\u00a22J)\r\n")) << run->Caller();
}

TEST(Sabrout, RemovesEveryRecordOfANameTypedInAnyCase)
{
    GameDirectory dir;
    dir.Write("SABR.USR", UserFile(Crew()));
    auto run = StartSabrout(dir);
    run->Type("anne bonny\n");
    EXPECT_EQ(run->WaitFor("<M>ore  <Q>uit:"),
              Banner + Prompt + "\n     ANNE BONNY deleted from user records.\n"
                                "\n     ANNE BONNY deleted from user records.\n\n\n     <M>ore  <Q>uit:");
    run->Type("m");
    EXPECT_EQ(run->WaitFor("record:"), "M\n\n" + Prompt);
    // A name stored in mixed case, which no name in capitals equals, is
    // matched in any letter case.
    run->Type("calico jack\n");
    EXPECT_EQ(run->WaitFor("<M>ore  <Q>uit:"), "\n     Calico Jack deleted from user records.\n\n\n     <M>ore  <Q>uit:");
    run->Type("m");
    run->Type("nobody\n");
    EXPECT_EQ(run->WaitFor("<M>ore  <Q>uit:"), "M\n\n" + Prompt + "\n     NOBODY not found.\n\n     <M>ore  <Q>uit:");
    run->Type("Q");
    EXPECT_EQ(run->Wait(), 0);
    EXPECT_EQ(run->Local().substr(run->Local().size() - 4), "Q\n\n\n");
    EXPECT_EQ(Aliases(ReadUserFile(dir.Read("SABR.USR"))), (std::vector<std::string>{"Mary"}));
    // The work files are gone and the user file kept its DOS name; the lock
    // file stays for the next program.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"SABR.LCK", "SABR.USR"}));
}

// A name that a record holds in capitals removes only those records, as it
// always did, even beside a record of the same name in mixed case.
TEST(Sabrout, ANameInCapitalsRemovesOnlyTheRecordsInCapitals)
{
    GameDirectory dir;
    dir.Write("SABR.usr", UserFile({Player{.RealName = "Mary Read", .Alias = "Mixed"},
                                    Player{.RealName = "MARY READ", .Alias = "Capitals"}}));
    auto run = StartSabrout(dir);
    run->Type("mary read\nq");
    EXPECT_EQ(run->Wait(), 0);
    EXPECT_NE(run->Local().find("\n     MARY READ deleted from user records.\n\n\n"), std::string::npos);
    EXPECT_EQ(Aliases(ReadUserFile(dir.Read("SABR.usr"))), std::vector<std::string>{"Mixed"});
}

struct stat StatOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The new user file keeps the old one's mode, whatever the umask, and a
// user file that is a symbolic link stays one: the new file takes the place
// of the file it leads to, the work files beside that one and gone after.
TEST(Sabrout, KeepsTheModeAndASymbolicLink)
{
    GameDirectory dir;
    GameDirectory elsewhere;
    elsewhere.Write("players.dat", UserFile(Crew()));
    chmod(elsewhere.PathOf("players.dat").c_str(), 0660);
    ASSERT_EQ(symlink(elsewhere.PathOf("players.dat").c_str(), dir.PathOf("SABR.usr").c_str()), 0);
    const mode_t mask = umask(0022);
    auto run = StartSabrout(dir);
    run->Type("mary read\nq");
    EXPECT_EQ(run->Wait(), 0);
    umask(mask);
    EXPECT_NE(run->Local().find("\n     MARY READ deleted from user records.\n"), std::string::npos);
    EXPECT_TRUE(S_ISLNK(StatOf(dir.PathOf("SABR.usr")).st_mode));
    EXPECT_EQ(StatOf(elsewhere.PathOf("players.dat")).st_mode & 07777, 0660u);
    EXPECT_EQ(Aliases(ReadUserFile(dir.Read("SABR.usr"))), (std::vector<std::string>{"Anne", "Second Anne", "Jack"}));
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"SABR.LCK", "SABR.usr"}));
    EXPECT_EQ(elsewhere.Files(), std::vector<std::string>{"players.dat"});
}

// As root, a user file that another account owns is changed only with
// --force, and then keeps its owner, group and mode; so does a lock file
// that the removal had to make. Without --force nothing is touched and the
// tool says why. (The tests run as root; elsewhere this is skipped.)
TEST(Sabrout, AsRootChangesAnotherAccountsUserFileOnlyWhenForced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the files to another account";
    constexpr uid_t Owner = 4321;
    constexpr gid_t Group = 5432;
    GameDirectory dir;
    dir.Write("SABR.usr", UserFile(Crew()));
    ASSERT_EQ(chown(dir.PathOf("SABR.usr").c_str(), Owner, Group), 0);
    ASSERT_EQ(chmod(dir.PathOf("SABR.usr").c_str(), 0640), 0);
    const auto before = dir.Snapshot();
    {
        auto run = StartSabrout(dir);
        run->Type("mary read\nq");
        EXPECT_EQ(run->Wait(), 5);
        EXPECT_TRUE(EndsWith(
            run->Local(), Prompt + "\n     sabr.usr belongs to the account 4321, and SABROUT runs as root: no one was "
                                   "removed.\n     Run it as that account (sudo -u '#4321' sabrout), or as root with "
                                   "--force;\n     the new sabr.usr then keeps its owner, group and mode.\n"))
            << run->Local();
        EXPECT_EQ(dir.Snapshot(), before);
        EXPECT_EQ(StatOf(dir.PathOf("SABR.usr")).st_uid, Owner);
    }
    auto run = std::make_unique<Call>(
        dir, CallOptions{.How = Line::Local, .Arguments = {"--force"}, .Program = SabroutPath()});
    run->Type("mary read\nq");
    EXPECT_EQ(run->Wait(), 0);
    EXPECT_EQ(Aliases(ReadUserFile(dir.Read("SABR.usr"))), (std::vector<std::string>{"Anne", "Second Anne", "Jack"}));
    for (const char* name : {"SABR.usr", "SABR.LCK"}) {
        const struct stat info = StatOf(dir.PathOf(name));
        EXPECT_EQ(info.st_uid, Owner) << name;
        EXPECT_EQ(info.st_gid, Group) << name;
        EXPECT_EQ(info.st_mode & 07777, 0640u) << name;
    }
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"SABR.LCK", "SABR.usr"}));
}

// Run by an account that cannot give the new user file the old one's owner
// (the old one is another's, writable by all), the removal stops before it
// touches the user file and says why; its copy is gone. (Needs root to set
// the accounts up.)
TEST(Sabrout, AnAccountThatCannotKeepTheOwnerRemovesNobody)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the files to other accounts";
    constexpr int Nobody = 65534;
    GameDirectory programs;
    const std::string program = programs.PathOf("sabrout");
    std::filesystem::copy_file(SabroutPath(), program);
    chmod(programs.Path().c_str(), 0755);
    chmod(program.c_str(), 0755);
    GameDirectory dir;
    dir.Write("SABR.usr", UserFile(Crew()));
    ASSERT_EQ(chown(dir.PathOf("SABR.usr").c_str(), 4321, 4321), 0);
    ASSERT_EQ(chmod(dir.PathOf("SABR.usr").c_str(), 0666), 0);
    dir.Write("SABR.LCK", "");
    ASSERT_EQ(chown(dir.PathOf("SABR.LCK").c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(chown(dir.Path().c_str(), Nobody, Nobody), 0);
    const auto before = dir.Snapshot();
    Call run(dir, {.How = Line::Local, .Program = program, .Account = Nobody});
    run.Type("mary read\nq");
    EXPECT_EQ(run.Wait(), 5);
    EXPECT_NE(run.Local().find("\nSABROUT stopped: access denied (DOS error 5, line "), std::string::npos)
        << run.Local();
    EXPECT_NE(run.Local().find("\nCannot give the owner and group of SABR.usr to sabrsabr.bak: Operation not "
                               "permitted.\nThe players are in sabr.usr, which is unchanged.\n"),
              std::string::npos)
        << run.Local();
    EXPECT_EQ(dir.Snapshot(), before);
    EXPECT_EQ(StatOf(dir.PathOf("SABR.usr")).st_uid, 4321u);
}

// A hang-up, SIGTERM or Ctrl-C ends the tool cleanly: at the name prompt
// the user file is unchanged, after a removal it is the new one, and the
// tool says which before it ends by the signal.
TEST(Sabrout, EndsCleanlyOnAHangupTerminateOrInterruptSignal)
{
    const struct {
        int Signal;
        const char* Name;
    } signals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
    for (const auto& s : signals) {
        SCOPED_TRACE(s.Name);
        GameDirectory dir;
        dir.Write("SABR.usr", UserFile(Crew()));
        auto run = StartSabrout(dir);
        run->WaitForLocal("record:");
        run->Signal(s.Signal);
        EXPECT_EQ(run->Wait(5s), -1); // ended by the signal
        EXPECT_TRUE(EndsWith(run->Local(), Stopped(Unchanged, s.Name))) << run->Local();
        EXPECT_EQ(dir.Read("SABR.usr"), UserFile(Crew()));
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"SABR.usr"});

        GameDirectory after;
        after.Write("SABR.usr", UserFile(Crew()));
        run = StartSabrout(after);
        run->Type("mary read\n");
        run->WaitForLocal("<M>ore  <Q>uit:");
        run->Signal(s.Signal);
        EXPECT_EQ(run->Wait(5s), -1);
        EXPECT_TRUE(EndsWith(run->Local(), Stopped(Replaced, s.Name))) << run->Local();
        EXPECT_EQ(Aliases(ReadUserFile(after.Read("SABR.usr"))),
                  (std::vector<std::string>{"Anne", "Second Anne", "Jack"}));
        EXPECT_EQ(GameFileNames(after), std::vector<std::string>{"SABR.usr"});
    }
}

// Ctrl-C typed on the sysop's terminal, at the name prompt (a line being
// typed) and at the More/Quit key.
TEST(Sabrout, CtrlCOnTheTerminalEndsItCleanly)
{
    GameDirectory dir;
    dir.Write("SABR.usr", UserFile(Crew()));
    auto run = std::make_unique<Call>(dir, CallOptions{.How = Line::Stdio, .Program = SabroutPath()});
    run->WaitFor("record:");
    run->Type("mary");
    run->Type("\x03");
    EXPECT_EQ(run->Wait(5s), -1);
    EXPECT_TRUE(EndsWith(run->Caller(), "\r\nSABROUT stopped by SIGINT.\r\nThe players are in sabr.usr, which is unchanged.\r\n"))
        << run->Caller();
    EXPECT_EQ(dir.Read("SABR.usr"), UserFile(Crew()));

    run = std::make_unique<Call>(dir, CallOptions{.How = Line::Stdio, .Program = SabroutPath()});
    run->WaitFor("record:");
    run->Type("mary read\r");
    run->WaitFor("<M>ore  <Q>uit:");
    run->Type("\x03");
    EXPECT_EQ(run->Wait(5s), -1);
    EXPECT_TRUE(EndsWith(run->Caller(), "SABROUT stopped by SIGINT.\r\nThe players are in sabr.usr, the new one that "
                                        "the last removal wrote.\r\n"))
        << run->Caller();
    EXPECT_EQ(Aliases(ReadUserFile(dir.Read("SABR.usr"))), (std::vector<std::string>{"Anne", "Second Anne", "Jack"}));
    EXPECT_EQ(GameFileNames(dir), std::vector<std::string>{"SABR.usr"});
}

// A signal at any moment of a long removal: the user file is whole, the
// old one or the new one, no work file is left, and the last lines say
// which.
TEST(Sabrout, ASignalDuringARemovalLeavesTheOldFileOrTheNewOneAndSaysWhich)
{
    std::vector<Player> many(100000, Player{.RealName = "DEAD MAN", .Alias = "Nobody"});
    many[50000] = Player{.RealName = "MARY READ", .Alias = "Mary"};
    const std::string old = UserFile(many);
    many.erase(many.begin() + 50000);
    const std::string removed = UserFile(many);
    int sawOld = 0;
    int sawNew = 0;
    for (int delayMs : {0, 2, 5, 10, 20, 40, 80, 160}) {
        SCOPED_TRACE(delayMs);
        GameDirectory dir;
        dir.Write("SABR.usr", old);
        auto run = StartSabrout(dir);
        run->WaitForLocal("record:");
        run->Type("mary read\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        run->Signal(SIGTERM);
        const int code = run->Wait(10s);
        const std::string users = dir.Read("SABR.usr");
        if (code == 0) // done before the signal came
            continue;
        EXPECT_EQ(code, -1);
        EXPECT_EQ(GameFileNames(dir), std::vector<std::string>{"SABR.usr"});
        if (EndsWith(run->Local(), Stopped(Unchanged, "SIGTERM"))) {
            EXPECT_EQ(users, old);
            ++sawOld;
            // Stopped during the copy, which then goes.
            if (run->Local().find("The removal of") != std::string::npos) {
                EXPECT_TRUE(EndsWith(run->Local(), "\nThe removal of MARY READ was stopped before the user file was "
                                                   "replaced.\n" + Stopped(Unchanged, "SIGTERM")));
            }
        } else {
            EXPECT_TRUE(EndsWith(run->Local(), Stopped(Replaced, "SIGTERM"))) << run->Local();
            EXPECT_EQ(users, removed);
            ++sawNew;
        }
    }
    EXPECT_GT(sawOld + sawNew, 0);
}

TEST(Sabrout, AnEmptyUserFileListsOnlyTheHeading)
{
    GameDirectory dir;
    dir.Write("sabr.usr", "");
    auto run = StartSabrout(dir);
    run->Type("nobody\n");
    run->WaitFor("<M>ore  <Q>uit:");
    run->Type("m\n");
    EXPECT_EQ(run->Wait(), 0);
    EXPECT_EQ(run->Local().substr(run->Local().size() - ListHeading.size()), ListHeading);
    EXPECT_EQ(dir.Read("sabr.usr"), "");
}

TEST(Sabrout, StopsWithoutAUserFileAndSaysSo)
{
    GameDirectory dir;
    auto run = StartSabrout(dir);
    run->Type("\n");
    EXPECT_EQ(run->Wait(), 2);
    EXPECT_NE(run->Local().find("SABROUT stopped: file not found (DOS error 2"), std::string::npos);
    EXPECT_NE(run->Local().find("There is no sabr.usr here: run SABROUT in the game's directory.\n"),
              std::string::npos);
}

TEST(Sabrout, ALeftoverOldFileStopsTheRemovalAndTheUserFileIsUntouched)
{
    GameDirectory dir;
    dir.Write("SABR.usr", UserFile(Crew()));
    dir.Write("sabrold.bak", "left over");
    auto run = StartSabrout(dir);
    run->Type("mary read\n");
    EXPECT_EQ(run->Wait(), 5);
    EXPECT_NE(run->Local().find("The players are in sabr.usr, which is unchanged. sabrold.bak is left over"),
              std::string::npos);
    EXPECT_EQ(dir.Read("SABR.usr"), UserFile(Crew()));
    EXPECT_EQ(Aliases(ReadUserFile(dir.Read("sabrsabr.bak"))),
              (std::vector<std::string>{"Anne", "Second Anne", "Jack"}));
    EXPECT_EQ(dir.Read("sabrold.bak"), "left over");
}

// A second spelling of the user file beside it: the game and SABROUT both
// take SABR.USR, and the new file is renamed over that one, the other
// spelling untouched.
TEST(Sabrout, TheNewFileTakesTheSpellingTheGameUses)
{
    GameDirectory dir;
    dir.Write("SABR.USR", UserFile(Crew()));
    dir.Write("sabr.usr", "another spelling");
    auto run = StartSabrout(dir);
    run->Type("mary read\nq");
    EXPECT_EQ(run->Wait(), 0) << run->Local();
    EXPECT_EQ(Aliases(ReadUserFile(dir.Read("SABR.USR"))), (std::vector<std::string>{"Anne", "Second Anne", "Jack"}));
    EXPECT_EQ(dir.Read("sabr.usr"), "another spelling");
    EXPECT_EQ(GameFileNames(dir), (std::vector<std::string>{"SABR.USR", "sabr.usr"}));
}

// The user file set aside by a removal cut short between two renames (as
// SABROUT once did it): the game refuses the call rather than start an
// empty user file beside the players, and tells the sysop what to do.
TEST(Sabrout, TheGameStartsNoEmptyUserFileWhileARemovalsWorkFilesHoldThePlayers)
{
    for (const char* workFile : {"sabrold.bak", "sabrsabr.bak"}) {
        SCOPED_TRACE(workFile);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = Crew(), .Caller = DropFileFields{.FirstName = "Calico", .LastName = "Jack"}});
        std::filesystem::rename(dir.PathOf("SABR.usr"), dir.PathOf(workFile));
        Call call(dir, CallOptions{.FakeTime = FrozenClock});
        call.WaitFor(TitlePrompt);
        call.Type("\r");
        EXPECT_EQ(call.Wait(), 2);
        EXPECT_FALSE(dir.Exists("SABR.usr"));
        EXPECT_EQ(ReadUserFile(dir.Read(workFile)).size(), Crew().size());
        EXPECT_EQ(call.Caller().find("sabrold.bak"), std::string::npos);
        EXPECT_NE(dir.Read("SABR.ERR")
                      .find("Cannot open " + dir.Path() + "/SABR.usr: there is none, and " + workFile +
                            " beside it holds the players of a SABROUT removal cut short: rename "
                            "sabrold.bak (every player) or sabrsabr.bak (without the one removed) "
                            "to SABR.usr\r\n"),
                  std::string::npos)
            << dir.Read("SABR.ERR");
    }
}

TEST(Sabrout, TheGameFindsItsPlayersAfterARemoval)
{
    GameDirectory dir;
    World world{.Players = Crew(), .Caller = DropFileFields{.FirstName = "Calico", .LastName = "Jack"}};
    WriteWorld(dir, world);
    auto run = StartSabrout(dir);
    run->Type("anne bonny\nq");
    EXPECT_EQ(run->Wait(), 0);
    std::string screen;
    auto call = CallToMenu(dir, {}, &screen);
    EXPECT_NE(screen.find("Jack Commanding The Sea Wolf"), std::string::npos);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(Aliases(ReadUserFile(dir.Read("SABR.usr"))), (std::vector<std::string>{"Mary", "Jack"}));
}

} // namespace
} // namespace e2e
