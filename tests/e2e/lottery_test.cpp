// Davy Jones' lottery after log-in: the offer, the pot file in every form it
// may hold, the ticket, a draw known from a frozen clock, every prize.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/e2e/menu_scenarios.h"

namespace e2e {
namespace {

const std::string Question = "Would you like to play the lottery? Y/n:";
const std::string DashLine = std::string(30, ' ') + std::string(20, '-') + "\r\n";

// The lottery's screen up to its question, for a pot as shown.
std::string Offer(const std::string& pot)
{
    return Sgr(15) + DashLine + Sgr(14) + std::string(30, ' ') + "DAVY JONES' LOTTERY\r\n" + Sgr(15) + DashLine +
           "\r\n" + Sgr(11) + "Current pot:" + Sgr(14) + "$" + pot + "\r\n\r\nLottery costs $2 to play.\r\n" +
           Sgr(15) + Question;
}

// Starts a call and brings it to the lottery's question; *screen receives
// the lottery's part of what the caller saw.
std::unique_ptr<Call> CallToLottery(const GameDirectory& dir, const std::string& clock, std::string* screen)
{
    auto call = std::make_unique<Call>(dir, CallOptions{.FakeTime = clock});
    call->WaitFor("Press <RETURN> to continue...");
    call->Type("\r");
    const std::string seen = call->WaitFor(Question);
    const size_t from = seen.find(Sgr(15) + DashLine);
    *screen = from == std::string::npos ? seen : seen.substr(from);
    return call;
}

// The gold and the pot file after a call that answered and typed the keys.
struct Played {
    std::string Screen; // from the answer's echo up to the menu
    double Gold;
    std::string Pot;
};

Played Play(const GameDirectory& dir, const std::string& clock, const std::string& keys,
            std::string* offer = nullptr)
{
    std::string seen;
    auto call = CallToLottery(dir, clock, &seen);
    if (offer)
        *offer = seen;
    call->Type(keys);
    Played played{CutMenu(call->WaitFor(MenuPrompt)), 0.0, ""};
    EXPECT_EQ(QuitFromMenu(*call), 0);
    played.Gold = ReadUserFile(dir.Read("SABR.usr"))[0].GoldOnBoard;
    played.Pot = dir.Exists("SABR.POT") ? dir.Read("SABR.POT") : "<missing>";
    return played;
}

// The draw at 09:05:01: the lottery reseeds from the frozen clock, then
// rolls Random(10) four times.
const std::string DrawClock = "2026-07-04 09:05:01";

std::string DrawAt(int hour, int minute, int second)
{
    RandomTrace trace = RandomTrace::At(hour, minute, second, 0);
    std::string digits;
    for (int i = 0; i < 4; ++i)
        digits += static_cast<char>('0' + trace.Random(10));
    return digits;
}

// The screen from the answer to the count of matches.
std::string Ticket(const std::string& shown, const std::string& drawn, int matches, char answer = 'Y')
{
    return Sgr(14) + std::string(1, answer) + "\r\n\r\n\r\n" + Sgr(11) + "Enter a four digit number:" + Sgr(14) + shown + "\r\n" + Sgr(15) +
           "              Davy picked:" + Sgr(14) + drawn + "\r\n\r\n" + Sgr(11) + "You matched " +
           std::to_string(matches) + " digit" + (matches == 1 ? "." : "s.") + "\r\n";
}

// A case's name as a test name: "an end-of-file mark" is AnEndOfFileMark.
template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    bool wordStart = true;
    for (char c : info.param.Name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = false;
    }
    return name;
}

// Every count of matches with ticket 12340 in the pot: each case a call of
// its own, and each call its own test, so that the draws run side by side.
struct MatchCase {
    std::string Name;
    std::string Typed, Shown;
    int Matches;
    std::string Prize;
    double Gold;
    std::string Pot;
};

std::string Jackpot()
{
    return "\r\n\r\n" + Sgr(15) + std::string(22, ' ') + std::string(25, '=') + "\r\n" + Sgr(13, 0, true) +
           std::string(22, ' ') + "! ! ! J A C K P O T ! ! !\r\n" + Sgr(15) + std::string(22, ' ') +
           std::string(25, '=') + "\r\n\r\n" + Sgr(11) + std::string(11, ' ') + "Congratulations!  You just won $" +
           Sgr(14) + "12340.00\r\n";
}

void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.Name; }

class Draw : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Draw, EveryCountOfMatchesInAnyOrder)
{
    const MatchCase& c = GetParam();
    ASSERT_EQ(DrawAt(9, 5, 1), "2595");
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 500.0}}});
    dir.Write("SABR.POT", "12340\r\n");
    const Played played = Play(dir, DrawClock, "y" + c.Typed);
    EXPECT_EQ(played.Screen, Ticket(c.Shown, "2595", c.Matches) + c.Prize);
    EXPECT_EQ(played.Gold, c.Gold);
    EXPECT_EQ(played.Pot, c.Pot);
    const bool logged = dir.Read("sabr.log").find("\r\n09:05 - Cutlass Kate won the lottery!\r\n") != std::string::npos;
    EXPECT_EQ(logged, c.Matches == 4);
}

INSTANTIATE_TEST_SUITE_P(
    Lottery, Draw,
    ::testing::Values(
        MatchCase{"no match", "0134", "0134", 0,
                  Sgr(14) + "Sorry, better luck next time!\r\nThe pot is now $10 richer.\r\n", 498.0,
                  " 1.2350000000E+04\r\n"},
        MatchCase{"one match", "2222", "2222", 1,
                  Sgr(14) + "You get your $2 back.  It could be worse....\r\nThe pot is now $10 richer...good luck "
                            "next time!\r\n",
                  500.0, " 1.2350000000E+04\r\n"},
        MatchCase{"two matches", "5555", "5555", 2,
                  Sgr(14) + "You win $100!. Way to go!\r\nThe pot is now $10 richer too.  Maybe next time....\r\n",
                  598.0, " 1.2350000000E+04\r\n"},
        MatchCase{"three matches", "9520", "9520", 3,
                  Sgr(14) + "You won $1000! Congratulations!\r\n$10 has been added to the pot.\r\n", 1498.0,
                  " 1.2350000000E+04\r\n"},
        // No digit in its place; letters and other keys are neither shown nor counted.
        MatchCase{"four among other keys", "a5Bx2\r-5 z9", "5259", 4, Jackpot(), 498.0 + 12340.0,
                  " 1.0000000000E+04\r\n"}),
    CaseName<MatchCase>);

// Ticket 0147 against the draw 2593 of 09:05:00: no match, the pot grows
// by 10. Enter at the question means yes.
struct PotCase {
    std::string Name;
    const char* Before; // nullptr: no pot file
    std::string Shown;
    std::string After;
};

void PrintTo(const PotCase& c, std::ostream* out) { *out << c.Name; }

class PotFile : public ::testing::TestWithParam<PotCase> {};

TEST_P(PotFile, IsReadInEveryFormAndRewrittenInSeventeenCharacters)
{
    const PotCase& c = GetParam();
    ASSERT_EQ(DrawAt(9, 5, 0), "2593");
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 500.0}}});
    if (c.Before)
        dir.Write("SABR.POT", c.Before);
    std::string offer;
    const Played played = Play(dir, "2026-07-04 09:05:00", "\r0147", &offer);
    EXPECT_EQ(offer, Offer(c.Shown));
    EXPECT_EQ(played.Screen, Ticket("0147", "2593", 0, '\r') + Sgr(14) +
                                 "Sorry, better luck next time!\r\nThe pot is now $10 richer.\r\n");
    EXPECT_EQ(played.Gold, 498.0);
    EXPECT_EQ(played.Pot, c.After);
}

INSTANTIATE_TEST_SUITE_P(
    Lottery, PotFile,
    ::testing::Values(PotCase{"missing", nullptr, "10000.00", " 1.0010000000E+04\r\n"},
                      PotCase{"as created", "10000\r\n", "10000.00", " 1.0010000000E+04\r\n"},
                      PotCase{"as rewritten", " 1.0010000000E+04\r\n", "10010.00", " 1.0020000000E+04\r\n"},
                      PotCase{"empty", "", "0.00", " 1.0000000000E+01\r\n"},
                      PotCase{"blanks and line ends", "   \r\n\r\n  ", "0.00", " 1.0000000000E+01\r\n"},
                      PotCase{"an end-of-file mark", " \r\n\x1a", "0.00", " 1.0000000000E+01\r\n"},
                      PotCase{"the rest of the line ignored", "\t 12340 pieces of eight\r\nand more\r\n", "12340.00",
                              " 1.2350000000E+04\r\n"},
                      PotCase{"negative", "-50\r\n", "-50.00", "-4.0000000000E+01\r\n"},
                      PotCase{"exponent", "+2.5e3", "2500.00", " 2.5100000000E+03\r\n"},
                      PotCase{"a point after the digits", "5.\r\n", "5.00", " 1.5000000000E+01\r\n"},
                      PotCase{"eleven significant digits", "123456789012", "123456789012.00", " 1.2345678902E+11\r\n"},
                      // Below the game's real type's smallest magnitude, as the type takes it.
                      PotCase{"too small for the real type", "1E-50\r\n", "0.00", " 1.0000000000E+01\r\n"}),
    CaseName<PotCase>);

TEST(Lottery, DecliningPaysNothingAndLeavesThePotFile)
{
    struct Case {
        const char* Before;
        std::string Key;
        std::string After;
    };
    const Case cases[] = {
        {nullptr, "n", "10000\r\n"},
        {" 12340 \r\n", "N", " 12340 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 500.0}}});
        if (c.Before)
            dir.Write("SABR.POT", c.Before);
        const Played played = Play(dir, FrozenClock, c.Key);
        EXPECT_EQ(played.Screen, Sgr(14) + "N\r\n");
        EXPECT_EQ(played.Gold, 500.0);
        EXPECT_EQ(played.Pot, c.After);
    }
}

TEST(Lottery, IsOfferedFromTwoDollarsOnBoard)
{
    {
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 1.99}}});
        std::string seen;
        auto call = CallToMenu(dir, {}, &seen);
        EXPECT_EQ(seen.find("LOTTERY"), std::string::npos);
        EXPECT_EQ(QuitFromMenu(*call), 0);
        EXPECT_FALSE(dir.Exists("SABR.POT"));
        EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].GoldOnBoard, Held(1.99));
    }
    {
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 2.0}}});
        const Played played = Play(dir, FrozenClock, "y0147");
        EXPECT_EQ(played.Gold, 0.0);
        EXPECT_EQ(played.Pot, " 1.0010000000E+04\r\n");
    }
}

// Not a number, or one beyond the game's real type (about 1.7E38), which the
// file's form with two exponent digits could not hold.
TEST(Lottery, GarbageInThePotFileIsARunTimeError)
{
    for (const std::string garbage : {"abc\r\n", "12x\r\n", "1e\r\n", "--5", "1.2.3 \r\n", ".5\r\n", "-.25 \r\n",
                                      "1.8E38\r\n", "-1E39", "10010.00000E04000\n"}) {
        SCOPED_TRACE(garbage);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 500.0}}});
        dir.Write("SABR.POT", garbage);
        const std::string users = dir.Read("SABR.usr");
        Call call(dir, {.FakeTime = FrozenClock});
        call.WaitFor("Press <RETURN> to continue...");
        call.Type("\r");
        EXPECT_EQ(call.Wait(), 106);
        EXPECT_EQ(call.Caller().find("LOTTERY"), std::string::npos);
        const std::string report = call.Local();
        const size_t at = report.find("Program terminated\nRun-time error occurred\nExitcode = 106\n"
                                      "Address of error:\n  Segment: ");
        ASSERT_NE(at, std::string::npos) << report;
        EXPECT_NE(report.find("\n  Offset:  ", at), std::string::npos);
        EXPECT_EQ(report.find("Halt code"), std::string::npos);
        EXPECT_EQ(dir.Read("SABR.POT"), garbage);
        EXPECT_EQ(dir.Read("SABR.usr"), users);
    }
}

} // namespace
} // namespace e2e
