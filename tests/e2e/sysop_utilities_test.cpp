// The sysop utilities launcher: * in cheat mode starts SABRDEMO.EXE from the
// game's directory and the game carries on where it was; without the program
// "DOS ERROR"; without cheat mode * does nothing.
#include <gtest/gtest.h>

#include <tuple>

#include <sys/stat.h>

#include "tests/e2e/menu_scenarios.h"

namespace e2e {
namespace {

const std::string MenuLine = Sgr(14) + "   *> SABRDEMO (Sysop utilities)\r\n";

// A utilities program that notes its arguments, keeps the user file as it
// found it and puts another one in its place.
const std::string Utilities = "#!/bin/sh\n"
                              "echo \"$#\" > ran.txt\n"
                              "cp SABR.usr seen.usr\n"
                              "cp other.usr SABR.usr\n"
                              "echo SABRDEMO HERE\n";

const World Sysop{.Players = {Player{.GoldOnBoard = 100000.0, .XPlane = 6, .YPlane = 9, .TurnsLeft = 12}},
                  .Caller = {.Security = "32000"}};

TEST(SysopUtilities, RunsTheProgramAndTheGameCarriesOn)
{
    for (const std::string name : {"SABRDEMO.EXE", "sabrdemo.exe", "SabrDemo.Exe"}) {
        SCOPED_TRACE(name);
        GameDirectory dir;
        WriteWorld(dir, Sysop);
        dir.Write(name, Utilities);
        chmod(dir.PathOf(name).c_str(), 0755);
        dir.Write("other.usr", UserFile({Player{.GoldOnBoard = 1.0, .XPlane = 2, .YPlane = 2, .TurnsLeft = 1}}));
        auto call = CheatCallToMenu(dir);
        Command(*call, "gb1\r"); // a purchase is written at once
        Command(*call, "n");     // a move is not: nothing is saved before the program
        call->Type("*");
        const std::string screen = call->WaitFor(MenuPrompt);
        EXPECT_EQ(CutMenu(screen), Echo('*') + "\r\n");
        EXPECT_NE(screen.find(Sgr(11) + "     Location:7,9\r\n"), std::string::npos);
        EXPECT_NE(screen.find(Sgr(10) + "11 turns remaining.\r\n"), std::string::npos);
        EXPECT_NE(screen.find("?> What's a Sabrewake?\r\n" + MenuLine), std::string::npos);
        EXPECT_EQ(dir.Read("ran.txt"), "0\n");
        EXPECT_NE(call->Local().find("SABRDEMO HERE\n"), std::string::npos);
        const auto seen = ReadUserFile(dir.Read("seen.usr"));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(std::tie(seen[0].Guns, seen[0].XPlane, seen[0].TurnsLeft), std::make_tuple(6, 6, 12));
        EXPECT_EQ(QuitFromMenu(*call), 0);
        // What the program left in the user file is replaced by the game's record.
        const Player after = ReadUserFile(dir.Read("SABR.usr"))[0];
        EXPECT_EQ(after.XPlane, 7);
        EXPECT_EQ(after.YPlane, 9);
        EXPECT_EQ(after.TurnsLeft, 11);
        EXPECT_EQ(after.GoldOnBoard, 98000.0);
        EXPECT_EQ(after.Guns, 6);
    }
}

// Whether the utilities program is there when * is typed.
class IdentityUndoneAfterTheUtilities : public testing::TestWithParam<bool> {};

// A gun bought (written at once), *, then the identity change's No: the No
// undoes every change since the call last saved the record, the purchase
// too, whether or not the program ran.
TEST_P(IdentityUndoneAfterTheUtilities, GoesBackToTheCallsLastSave)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.Guns = 5, .GoldOnBoard = 5000.0}}, .Caller = {.Security = "32000"}});
    if (GetParam()) {
        dir.Write("SABRDEMO.EXE", "#!/bin/sh\necho SABRDEMO HERE\n");
        chmod(dir.PathOf("SABRDEMO.EXE").c_str(), 0755);
    }
    auto call = CheatCallToMenu(dir);
    Command(*call, "gb1\r");
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].Guns, 6);
    const std::string screen = Command(*call, "*");
    EXPECT_EQ(screen.find("DOS ERROR") == std::string::npos, GetParam());
    call->Type("i");
    call->WaitFor("    COMMAND:");
    call->Type("r");
    call->WaitFor("Save new info? <y/N>:");
    Command(*call, "n");
    call->Type("y\r");
    const std::string stats = call->WaitFor("Press <RETURN> to continue...");
    EXPECT_NE(stats.find("   GOLD ON BOARD:" + Sgr(14) + "5000.00\r\n"), std::string::npos) << stats;
    EXPECT_NE(stats.find("       GUNS HELD:" + Sgr(14) + "5\r\n"), std::string::npos) << stats;
    Command(*call, "\r");
    EXPECT_EQ(QuitFromMenu(*call), 0);
    const Player after = ReadUserFile(dir.Read("SABR.usr"))[0];
    EXPECT_EQ(std::tie(after.Guns, after.GoldOnBoard), std::make_tuple(5, 5000.0));
}

INSTANTIATE_TEST_SUITE_P(SysopUtilities, IdentityUndoneAfterTheUtilities, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "ProgramRan" : "NoProgram";
                         });

TEST(SysopUtilities, AProgramThatCannotStartIsADosError)
{
    struct Case {
        std::string Name;
        mode_t Mode; // 0: no program at all
    };
    const Case cases[] = {{"none", 0}, {"not executable", 0644}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameDirectory dir;
        WriteWorld(dir, Sysop);
        if (c.Mode) {
            dir.Write("SABRDEMO.EXE", Utilities);
            chmod(dir.PathOf("SABRDEMO.EXE").c_str(), c.Mode);
        }
        auto call = CheatCallToMenu(dir);
        call->Type("*");
        const std::string screen = call->WaitFor(MenuPrompt);
        EXPECT_EQ(CutMenu(screen), Echo('*') + Sgr(13) + "DOS ERROR\r\n\r\n");
        EXPECT_NE(screen.find(MenuLine), std::string::npos);
        EXPECT_FALSE(dir.Exists("ran.txt"));
        EXPECT_EQ(QuitFromMenu(*call), 0);
    }
}

TEST(SysopUtilities, StarDoesNothingWithoutCheatMode)
{
    for (const std::string security : {"10", "32000"}) {
        SCOPED_TRACE(security);
        GameDirectory dir;
        World world = Sysop;
        world.Caller.Security = security;
        WriteWorld(dir, world);
        dir.Write("SABRDEMO.EXE", Utilities);
        chmod(dir.PathOf("SABRDEMO.EXE").c_str(), 0755);
        std::unique_ptr<Call> call;
        if (security == "10") {
            call = CallToMenu(dir);
        } else { // the cheat offer declined
            call = std::make_unique<Call>(dir, CallOptions{.FakeTime = FrozenClock});
            call->WaitFor("Press <RETURN> to continue...");
            call->Type("\r");
            call->WaitFor("Do you want to cheat?  (y/N):");
            call->Type("n");
            DeclineLotteryToMenu(*call);
        }
        call->Type("*");
        const std::string screen = call->WaitFor(MenuPrompt);
        EXPECT_EQ(CutMenu(screen), Echo('*'));
        EXPECT_EQ(screen.find("SABRDEMO"), std::string::npos);
        EXPECT_EQ(QuitFromMenu(*call), 0);
        EXPECT_FALSE(dir.Exists("ran.txt"));
        EXPECT_EQ(call->Caller().find("*> SABRDEMO"), std::string::npos);
    }
}

} // namespace
} // namespace e2e
