// One scripted call that uses every command once, from enrolment to the top
// ten.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/e2e/random_trace.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

TEST(WholeCall, EveryCommandOnceFromEnrolmentToTheTopTen)
{
    // The Armada and the Flying Dutchman must not lie on the squares sailed.
    Generator armada = Generator::At(14, 5, 0, 0);
    const Square armadaSquare{armada.Random(12) + 1, armada.Random(12) + 1};
    Generator dutchman = Generator::At(14, 5, 0, 0);
    const Square dutchmanSquare = PlaceDutchman(dutchman, 1, 1);
    for (const Square sailed : {Square{1, 2}, Square{2, 2}, Square{1, 1}}) {
        ASSERT_FALSE(armadaSquare == sailed);
        ASSERT_FALSE(dutchmanSquare == sailed);
    }

    GameDirectory dir;
    dir.Write("DORINFO1.DEF", DropFile({.Graphics = "1", .Security = "32000"}));
    dir.Write("sabrdemo.exe", "#!/bin/sh\necho ran > demo-ran\n");
    chmod(dir.PathOf("sabrdemo.exe").c_str(), 0755);
    Call call(dir, {.FakeTime = "2026-07-15 14:05:00"});
    auto step = [&](const std::string& keys, const std::string& until) {
        call.Type(keys);
        return call.WaitFor(until);
    };
    call.WaitFor("Press <RETURN> to continue...");
    step("\r", "(y/N):");
    step("y", "):");
    step("\r", "Enter an alias:");
    step("sea dog\r", "Enter a name for your ship:");
    step("the black pearl\r", "Would you like to play the lottery? Y/n:");
    step("y", "Enter a four digit number:");
    step("12a34", "You matched ");
    call.WaitFor(MenuPrompt);

    step("a", "     No one here to attack!");
    step("b", "     Extra turns cost $5000.00 each.  You must have cash ONBOARD.");
    step("c", " Do you wish to (H)ire or (F)ire crew members? ");
    step("f", "     How many do you wish to fire? ");
    step("1\r", MenuPrompt);
    step("d", "(L)eave the island? :");
    step("b", "bury: $");
    step("100\r", "(L)eave the island? :");
    step("l", MenuPrompt);
    step("e", "Moving EAST...");
    step("f", "Fire crew members.");
    step("g", "(S)ell guns? ");
    step("s", "     How many do you wish to sell? ");
    step("2\r", MenuPrompt);
    step("h", "ShowTextFile error: missing file: ");
    step("i", "    COMMAND:");
    step("a", "Enter new ALIAS:");
    step("old salt\r", "    COMMAND:");
    step("r", "Save new info? <y/N>:");
    step("y", MenuPrompt);
    step("l", "Press <RETURN> to continue...");
    step("\r", MenuPrompt);
    step("n", "Moving NORTH...");
    step("p", "Press <RETURN> to continue...");
    step("\r", MenuPrompt);
    step("r", "SHIP'S LOG");
    call.WaitFor("Press <RETURN> to continue...");
    step("\r", MenuPrompt);
    step("s", "Moving SOUTH...");
    step("t", "Press <RETURN> to continue...");
    step("\r", "Press <RETURN> to continue...");
    step("\r", MenuPrompt);
    step("v", "Press <RETURN> to continue...");
    step("\r", MenuPrompt);
    step("w", "Moving WEST...");
    step("x", ExpertPrompt);
    step("x", MenuPrompt);
    step("y", "Enter REAL NAME or press ENTER to view yourself:");
    step("\r", "Press <RETURN> to continue...");
    step("\r", MenuPrompt);
    step("?", "A: The white scar a fast ship cuts across the sea!");
    step("*", MenuPrompt);
    step("q", "Want to see the high score list? (y/N) ");
    step("y", "Press <RETURN> to continue...");
    call.Type("\r");
    EXPECT_EQ(call.Wait(), 0);

    EXPECT_TRUE(dir.Exists("demo-ran"));
    const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
    ASSERT_EQ(players.size(), 1u);
    const Player& p = players[0];
    EXPECT_EQ(p.RealName, "John Smith");
    EXPECT_EQ(p.Alias, "Old Salt");
    EXPECT_EQ(p.ShipName, "Black Pearl");
    EXPECT_EQ(p.XPlane, 1);
    EXPECT_EQ(p.YPlane, 1);
    EXPECT_EQ(p.TurnsLeft, 15 - 4 - 1);
    EXPECT_EQ(p.Crew, 4);
    EXPECT_EQ(p.Guns, 3);
    EXPECT_EQ(p.GoldBuried, 600.0);
    EXPECT_EQ(p.Inactive, 0);
    EXPECT_TRUE(p.Afloat);
    // 500 less the ticket, the buried 100, plus a fired hand and two guns,
    // plus whatever the lottery paid.
    const double prize = p.GoldOnBoard - (500.0 - 2.0 - 100.0 + 500.0 + 2000.0);
    EXPECT_TRUE(prize == 0 || prize == 2 || prize == 100 || prize == 1000 || prize >= 10000) << prize;

    const std::string log = dir.Read("sabr.log");
    EXPECT_EQ(log.substr(0, log.find("14:05 - Sea Dog changed")),
              "14:05 - NEW PLAYER => Sea Dog of The Black Pearl\r\n**** Log entries for 07/15/2026 ****\r\n"
              "14:05 - Sea Dog logged in.\r\n" +
                  std::string(prize >= 10000 ? "14:05 - Sea Dog won the lottery!\r\n" : ""));
    EXPECT_NE(log.find("14:05 - Sea Dog changed his alias to Old Salt\r\n"), std::string::npos);
    EXPECT_NE(dir.Read("SABRHIGH.ASC").find("1.   Old Salt............"), std::string::npos);
    EXPECT_NE(dir.Read("SABR.POT"), "");
}

} // namespace
} // namespace e2e
