// SABROUT driven through its prompts on small user files.
#include <gtest/gtest.h>

#include <csignal>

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

// The game watches SIGHUP and SIGTERM to end the call its own way; the tool
// keeps their default and ends at once, its files untouched at a prompt.
TEST(Sabrout, EndsOnAHangupOrTerminateSignal)
{
    for (int signal : {SIGTERM, SIGHUP}) {
        GameDirectory dir;
        dir.Write("SABR.usr", UserFile(Crew()));
        auto run = StartSabrout(dir);
        run->WaitForLocal("record:");
        run->Signal(signal);
        EXPECT_EQ(run->Wait(5s), -1) << "signal " << signal; // ended by the signal
        EXPECT_EQ(Aliases(ReadUserFile(dir.Read("SABR.usr"))), Aliases(Crew()));
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"SABR.usr"});
    }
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

TEST(Sabrout, AFailureBetweenTheRenamesSaysWhereThePlayersAre)
{
    GameDirectory dir;
    // A second spelling of the user file stands where the new file must go;
    // the game and SABROUT both take SABR.USR.
    dir.Write("SABR.USR", UserFile(Crew()));
    dir.Write("sabr.usr", "another spelling");
    auto run = StartSabrout(dir);
    run->Type("mary read\n");
    EXPECT_EQ(run->Wait(), 5);
    EXPECT_NE(run->Local().find("The players are in sabrold.bak; sabrsabr.bak holds the copy without the removed\n"
                                "player. Rename one of them to sabr.usr, then run SABROUT again.\n"),
              std::string::npos);
    EXPECT_EQ(dir.Read("sabrold.bak"), UserFile(Crew()));
    EXPECT_EQ(ReadUserFile(dir.Read("sabrsabr.bak")).size(), 3u);
    EXPECT_EQ(dir.Read("sabr.usr"), "another spelling");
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
