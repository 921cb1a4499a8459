// Mutiny: the check under the menu heading on every draw, the warnings,
// the rising of a restless crew, and what makes a crew restless or content.
// The rolls come from a frozen clock: the log-in seeds the generator and
// places the Flying Dutchman, then every menu draw that checks rolls once.
#include <gtest/gtest.h>

#include "tests/e2e/menu_scenarios.h"

namespace e2e {
namespace {

const std::string Talking = Sgr(14, 0, true) + "     Your crew is talking about mutiny...\r\n";
const std::string Grumbling = Sgr(14, 0, true) + "     Your crew is talking about mutiny!\r\n\r\n";
const std::string Mutinied = Sgr(15, 0, true) + "     Your crew has mutinied!\r\n";
const std::string TookTheGold = Sgr(14) + "     They took the gold you had onboard and sank the ship.\r\n";
// The menu's empty line and the colour of its location line, after the check.
const std::string ToLocation = "\r\n" + Sgr(11);

// A ship on the northern edge, where N changes nothing but the crew's mood.
Player Captain(double buried, double onBoard, int crew = 5)
{
    return Player{.GoldBuried = buried, .GoldOnBoard = onBoard, .Crew = crew, .XPlane = 13, .YPlane = 5};
}

// What the last menu in the screen showed between its heading and its
// location line.
std::string UnderHeading(const std::string& screen)
{
    const std::string bottom = "\xBC\r\n";
    const size_t from = screen.rfind(bottom);
    const size_t to = screen.find("     Location:", from);
    if (from == std::string::npos || to == std::string::npos)
        return "<no menu in: " + screen + ">";
    return screen.substr(from + bottom.size(), to - from - bottom.size());
}

// Types keys and returns the whole next menu screen.
std::string NextMenu(Call& call, std::string_view keys, const std::string& prompt = MenuPrompt)
{
    call.Type(keys);
    return call.WaitFor(prompt);
}

// N at the northern edge: the move fails, the return prompt takes Enter.
const char* const NorthAtTheEdge = "n\r";

TEST(Mutiny, RestlessCrewRisesUnderTheHeading)
{
    // Rolls after the Dutchman's draws, ship at 13,5. 09:00:08: 34 (first
    // menu, a warning), 90 (after N, the crew rises), 0 (the share of an
    // empty hold's mutiny). 09:00:09: 98 (a grumble only: the crew is not
    // restless yet), 82 (the rising), 68.
    RandomTrace at8 = AfterLogin(9, 0, 8, 13, 5);
    ASSERT_EQ(at8.Random(100), 34);
    ASSERT_EQ(at8.Random(100), 90);
    ASSERT_EQ(at8.Random(100), 0);
    RandomTrace at9 = AfterLogin(9, 0, 9, 13, 5);
    ASSERT_EQ(at9.Random(100), 98);
    ASSERT_EQ(at9.Random(100), 82);
    ASSERT_EQ(at9.Random(100), 68);

    struct Case {
        std::string Clock;
        double OnBoard;
        std::string First;  // under the heading of the first menu
        std::string Rising; // under the heading of the menu after N
        double BuriedAfter;
    };
    const std::string dugUp = Mutinied + Sgr(14) + "     They sank your ship and dug up $";
    const Case cases[] = {
        {"2026-07-04 09:00:08", 999.0, Talking + ToLocation, Mutinied + TookTheGold + ToLocation, 10000.0},
        {"2026-07-04 09:00:08", 0.0, Talking + ToLocation, dugUp + "0.00 on Treasure Island!\r\n" + ToLocation,
         10000.0},
        {"2026-07-04 09:00:09", 0.0, Grumbling + ToLocation,
         dugUp + "6800.00 on Treasure Island!\r\n" + ToLocation, 3200.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Clock + " " + std::to_string(c.OnBoard));
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Captain(10000.0, c.OnBoard)}});
        std::string first;
        auto call = CallToMenu(dir, {.FakeTime = c.Clock}, &first);
        EXPECT_EQ(UnderHeading(first), c.First);

        const std::string second = NextMenu(*call, NorthAtTheEdge);
        EXPECT_EQ(UnderHeading(second), c.Rising);
        EXPECT_NE(second.find(Sgr(13) + "Debris from The Sea Wolf and Cutlass Kate on a raft.\r\n"),
                  std::string::npos);
        EXPECT_NE(second.find(Sgr(10) + "0 turns remaining.\r\n"), std::string::npos);
        // A sunk ship without crew is not checked again.
        EXPECT_EQ(UnderHeading(NextMenu(*call, "z")), ToLocation);
        EXPECT_EQ(QuitFromMenu(*call), 0);

        const auto players = ReadUserFile(dir.Read("SABR.usr"));
        ASSERT_EQ(players.size(), 1u);
        EXPECT_FALSE(players[0].Afloat);
        EXPECT_EQ(players[0].TurnsLeft, 0);
        EXPECT_EQ(players[0].Crew, 0);
        EXPECT_EQ(players[0].Guns, 5);
        EXPECT_EQ(players[0].GoldOnBoard, 0.0);
        EXPECT_NEAR(players[0].GoldBuried, c.BuriedAfter, 1e-6);
        EXPECT_NE(dir.Read("sabr.log").find("\r\n09:00 - Cutlass Kate had a mutiny.\r\n"), std::string::npos);
    }
}

TEST(Mutiny, EveryOrderToSailMakesTheCrewRestless)
{
    // 09:00:08, ship at 13,5: the first menu warns (34), the next rises (90).
    // No move here meets the Dutchman, who is never in row 13 or column 5.
    struct Case {
        std::string Keys;
        int Turns;
    };
    const Case cases[] = {{"n\r", 15}, {"e", 15}, {"w", 15}, {"s", 15}, {"n", 0}, {"e", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys + " with " + std::to_string(c.Turns) + " turns");
        Player captain = Captain(10000.0, 999.0);
        captain.TurnsLeft = c.Turns;
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {captain}});
        std::string first;
        auto call = CallToMenu(dir, {.FakeTime = "2026-07-04 09:00:08"}, &first);
        EXPECT_EQ(UnderHeading(first), Talking + ToLocation);
        EXPECT_EQ(UnderHeading(NextMenu(*call, c.Keys)), Mutinied + TookTheGold + ToLocation);
        EXPECT_EQ(QuitFromMenu(*call), 0);
        EXPECT_FALSE(ReadUserFile(dir.Read("SABR.usr"))[0].Afloat);
    }
}

TEST(Mutiny, OnlyATenthOnBoardOfABuriedFortuneIsChecked)
{
    struct Case {
        Player Who;
        int Warnings; // over the three menus drawn
    };
    Player sunk = Captain(10000.0, 999.0);
    sunk.Afloat = false;
    const Case cases[] = {
        {Captain(0.0, 0.0), 0},
        {Captain(10000.0, 1500.0), 0},
        {Captain(10000.0, 1000.0), 0}, // exactly a tenth
        {sunk, 0},
        {Captain(10000.0, 999.0, 0), 0},
        {Captain(10000.0, 999.0), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Who.GoldBuried << " buried, " << c.Who.GoldOnBoard << " on board, "
                                          << c.Who.Crew << " crew, afloat " << c.Who.Afloat);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {c.Who}});
        auto call = CallToMenu(dir);
        NextMenu(*call, "z");
        NextMenu(*call, "?");
        EXPECT_EQ(QuitFromMenu(*call), 0);
        int warnings = 0;
        for (size_t at = call->Caller().find("     Your crew is talking about mutiny"); at != std::string::npos;
             at = call->Caller().find("     Your crew is talking about mutiny", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, c.Warnings);
        EXPECT_EQ(call->Caller().find("mutinied"), std::string::npos);
    }
}

TEST(Mutiny, IsCheckedInExpertModeToo)
{
    // 09:00:21, ship at 13,5: rolls 82 (first menu), 38 (after X: a warning
    // in the short menu), 76 (after N: the crew rises).
    RandomTrace trace = AfterLogin(9, 0, 21, 13, 5);
    ASSERT_EQ(trace.Random(100), 82);
    ASSERT_EQ(trace.Random(100), 38);
    ASSERT_EQ(trace.Random(100), 76);

    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Captain(10000.0, 999.0)}});
    std::string first;
    auto call = CallToMenu(dir, {.FakeTime = "2026-07-04 09:00:21"}, &first);
    EXPECT_EQ(UnderHeading(first), Grumbling + ToLocation);
    EXPECT_EQ(NextMenu(*call, "x", ExpertPrompt),
              Echo('X') + "\r\n" + Talking + ToLocation + "     Location:13,5\r\n" + Sgr(14) + "     \r\n\r\n\r\n" +
                  "     " + Sgr(10) + "15 turns remaining.\r\n\r\n" + Sgr(13) + ExpertPrompt);
    const std::string rising = NextMenu(*call, NorthAtTheEdge, ExpertPrompt);
    EXPECT_NE(rising.find("Press <RETURN> to continue..."), std::string::npos);
    EXPECT_NE(rising.find("\r\n\r\n" + Mutinied + TookTheGold + ToLocation + "     Location:13,5\r\n"),
              std::string::npos);
    call->Type("x");
    call->WaitFor(MenuPrompt);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_FALSE(ReadUserFile(dir.Read("SABR.usr"))[0].Afloat);
}

TEST(Mutiny, CrewCommandsAndWonBattlesContentTheCrew)
{
    // 09:00:21, ship at 13,5: rolls 82 (first menu), 38 (after N: a warning),
    // then 76 at the next menu: a grumble if the crew is content, a rising if
    // it is still restless. A treasure-ship battle rolls in between: 76 of
    // 1..99 wins it, and the next menu rolls 82.
    RandomTrace trace = AfterLogin(9, 0, 21, 13, 5);
    ASSERT_EQ(trace.Random(100), 82);
    ASSERT_EQ(trace.Random(100), 38);
    RandomTrace battle = trace;
    ASSERT_EQ(trace.Random(100), 76);
    ASSERT_EQ(battle.Random(99) + 1, 76);
    ASSERT_EQ(battle.Random(100), 82);

    struct Case {
        std::string Keys;
        bool Content;
    };
    const Case cases[] = {
        {"cx", true},      // neither hire nor fire
        {"ch0\r", true},   // a hire of none
        {"ch5\r", true},   // a denied hire: more than offered
        {"ch-1\r", true},  // a denied hire: negative
        {"ch1\r", true},
        {"cf0\r", true},   // a firing of none
        {"cf\r", true},    // an empty entry counts as none
        {"cfab\r", true},  // letters count as none
        {"cf99\r", false}, // more than the crew: an early return
        {"cf-1\r", false}, // negative: an early return
        {"ay", true},      // the treasure ship attacked and taken
        {"an", false},     // the treasure ship let go
        {"z", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        GameDirectory dir;
        Ships ships{};
        ships[0] = Ship{13, 5, false, 1};
        WriteWorld(dir, World{.Players = {Captain(1000000.0, 5000.0, 9)}, .TreasureShips = ships});
        std::string first;
        auto call = CallToMenu(dir, {.FakeTime = "2026-07-04 09:00:21"}, &first);
        EXPECT_EQ(UnderHeading(first), Grumbling + ToLocation);
        EXPECT_EQ(UnderHeading(NextMenu(*call, NorthAtTheEdge)), Talking + ToLocation);
        EXPECT_EQ(UnderHeading(NextMenu(*call, c.Keys)),
                  c.Content ? Grumbling + ToLocation : Mutinied + TookTheGold + ToLocation);
        EXPECT_EQ(QuitFromMenu(*call), 0);
        EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].Afloat, c.Content);
    }
}

} // namespace
} // namespace e2e
