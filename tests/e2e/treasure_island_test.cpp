// Treasure Island: the banner, the loop of balances and choices, every
// answer to an amount, and the balances the record keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/e2e/menu_scenarios.h"

namespace e2e {
namespace {

// Walks the island's loop of balances, choice and amount, and checks each pass byte for byte or by
// its balance lines. This text closes every pass, so the tests wait for it before typing again;
// whatever WaitFor returns next then belongs to the new keys alone. Balances builds the expected
// end of a pass from the two sums. The final sums are read from the record after the call has
// ended.
const std::string Choice = "     Do you want to (B)ury, (D)ig up or (L)eave the island? :";

std::string Amount(double value)
{
    // Room for the sums used here; a longer number would be cut to 63 characters, not written past
    // the end.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The balances and the choice, as each pass of the loop shows them; the
// yellow is sent unless the text before was yellow already.
std::string Balances(double buried, double onBoard, bool afterYellow = false)
{
    return "\r\n\r\n" + (afterYellow ? "" : Sgr(14)) + "     You have $" + Amount(buried) + " buried.\r\n" + "     You have $" +
           Amount(onBoard) + " in your ship's hold.\r\n\r\n" + Sgr(15) + Choice;
}

TEST(TreasureIsland, BannerRuleFollowsTheCallersTerminal)
{
    for (const bool ansi : {true, false}) {
        SCOPED_TRACE(ansi ? "ANSI" : "plain");
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Player{}}, .Caller = {.Graphics = ansi ? "1" : "0"}});
        auto call = CallToMenu(dir);
        // Yields nothing for a plain caller, so one expected text describes both terminals.
        auto colour = [ansi](int foreground) { return ansi ? Sgr(foreground) : std::string(); };
        const std::string rule = std::string(19, ' ') + "-" + std::string(40, ansi ? '\xCD' : '=') + "-\r\n";
        // Spelled out because Balances puts in colour codes that a plain caller must not get.
        const std::string balances = "\r\n\r\n" + colour(14) + "     You have $500.00 buried.\r\n"
                                     "     You have $500.00 in your ship's hold.\r\n\r\n" + colour(15) + Choice;
        EXPECT_EQ(Command(*call, "dl"), colour(15) + "D\r\n\r\n\r\n" + colour(13) + rule + colour(11) +
                                            std::string(33, ' ') + "Treasure Island\r\n" + colour(13) + rule +
                                            balances + colour(14) + "L\r\n\r\n\r\n");
        EXPECT_EQ(QuitFromMenu(*call), 0);
        if (!ansi) {
            // Goes beyond the one command compared above: no escape byte may appear anywhere in
            // the caller's text.
            EXPECT_EQ(call->Caller().find('\x1b'), std::string::npos);
        }
    }
}

// The steps share one call and each starts from the sums the last one left, so adding or moving a
// step changes the expected balances of those after it.
TEST(TreasureIsland, EveryAnswerToAnAmount)
{
    const std::string bury = Sgr(11) + "     Please enter the amount you want to bury: $";
    const std::string dig = Sgr(11) + "     Please enter the amount you want to dig up: $";
    const std::string tooMuch = "     You don't have that much!\r\n"; // in the prompt's colour
    const std::string deficit = Sgr(15) + "     Deficit financing, eh?\r\n";
    const std::string politician = Sgr(15) + "     What are you a pirate or a politician?\r\n";
    struct Step {
        std::string Keys;
        std::string Answer; // after the accepted letter's echo and the two empty lines
        double Buried, OnBoard;
        bool AfterYellow = false;
    };
    // Text that is not wholly a number counts as 0 and moves nothing; a leading blank is accepted,
    // a trailing one is not. After 1.5E-1 (0.15) is buried, 99.35 is on board, so 99.36 is one
    // cent too much. 1e999 is beyond a double and is handled as too large, with a message when
    // burying but none when digging. The last step's keys are split into two literals because the
    // b would otherwise be read as part of the hex escape.
    const Step steps[] = {
        {"b200\r", bury + "200\r\n", 700.0, 300.0},
        {"b.5\r", bury + ".5\r\n", 700.0, 300.0},         // no digit before the point: 0
        {"d.25\r", dig + ".25\r\n", 700.0, 300.0},
        {"b-.5\r", bury + "-.5\r\n", 700.0, 300.0},       // 0, so no answer to a negative amount
        {"b5.\r", bury + "5.\r\n", 705.0, 295.0},          // digits, then a point: 5
        {"d5.\r", dig + "5.\r\n", 700.0, 300.0},
        {"b100.5\r", bury + "100.5\r\n", 800.5, 199.5},
        {"b1e2\r", bury + "1e2\r\n", 900.5, 99.5},
        {"b+1.5E-1\r", bury + "+1.5E-1\r\n", 900.65, 99.35},
        {"b99.36\r", bury + "99.36\r\n" + tooMuch, 900.65, 99.35},
        {"b1e999\r", bury + "1e999\r\n" + tooMuch, 900.65, 99.35},
        {"b-5\r", bury + "-5\r\n" + deficit, 900.65, 99.35},
        {"b-1e999\r", bury + "-1e999\r\n" + deficit, 900.65, 99.35},
        {"babc\r", bury + "abc\r\n", 900.65, 99.35},
        {"b\r", bury + "\r\n", 900.65, 99.35},
        {"b1e\r", bury + "1e\r\n", 900.65, 99.35},
        {"b12,5\r", bury + "12,5\r\n", 900.65, 99.35},
        {"b5 \r", bury + "5 \r\n", 900.65, 99.35},
        {"b 99.35\r", bury + " 99.35\r\n", 1000.0, 0.0}, // all that is on board
        {"b", "     You have nothing to deposit!\r\n", 1000.0, 0.0, true}, // yellow as the echo
        {"d-5\r", dig + "-5\r\n" + politician, 1000.0, 0.0},
        {"d1000.01\r", dig + "1000.01\r\n", 1000.0, 0.0},
        {"d1e999\r", dig + "1e999\r\n", 1000.0, 0.0},
        {"dxyz\r", dig + "xyz\r\n", 1000.0, 0.0},
        {"d12.25\r", dig + "12.25\r\n", 987.75, 12.25},
        {"d987.75\r", dig + "987.75\r\n", 0.0, 1000.0},
        {"d", Sgr(11) + "       You have nothing buried!\r\n", 0.0, 1000.0}, // seven blanks
        {"x?1\r\x1b" "b0\r", bury + "0\r\n", 0.0, 1000.0},   // other keys are ignored without an echo
    };
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.GoldBuried = 500.0, .GoldOnBoard = 500.0}}});
    auto call = CallToMenu(dir);
    call->Type("d");
    call->WaitFor(Balances(500.0, 500.0));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Keys);
        // Finds the accepted letter. A bare "b" or "d" is the last key; otherwise the first b or d
        // counts, which skips the ignored keys in "x?1" and is not misled by the b inside "babc".
        const char letter = step.Keys.back() == 'b' || step.Keys.back() == 'd'
                                ? step.Keys.back()
                                : step.Keys[step.Keys.find_first_of("bd")];
        call->Type(step.Keys);
        // The echo is a capital although the key typed was small.
        const std::string expected = Sgr(14) + std::string(1, static_cast<char>(letter - 'a' + 'A')) +
                                     "\r\n\r\n\r\n" + step.Answer + Balances(step.Buried, step.OnBoard, step.AfterYellow);
        EXPECT_EQ(call->WaitFor(Choice), expected);
    }
    EXPECT_EQ(Command(*call, "L"), Sgr(14) + "L\r\n\r\n\r\n");
    EXPECT_EQ(QuitFromMenu(*call), 0);
    const Player after = ReadUserFile(dir.Read("SABR.usr"))[0];
    EXPECT_EQ(after.GoldBuried, 0.0);
    EXPECT_EQ(after.GoldOnBoard, 1000.0);
}

// Both sums start equal, so burying once and digging twice runs through (2h, 0), (h, h) and (0,
// 2h), emptying each side once.
TEST(TreasureIsland, TheWholeAmountTypedAsShownMovesExactly)
{
    // Amounts that binary fractions hold only approximately: typed as the
    // balance shows them, they empty the balance to the last bit.
    for (const char* typed : {"0.1", "0.01", "1234.56", "99999.99", "1.23456789e5"}) {
        SCOPED_TRACE(typed);
        const double value = std::strtod(typed, nullptr);
        // Expected sums come from Held(value), while the keys typed are the original text.
        // Doubling a double adds no rounding of its own.
        const double held = Held(value);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Player{.GoldBuried = value, .GoldOnBoard = value}}});
        auto call = CallToMenu(dir);
        call->Type("d");
        call->WaitFor(Choice);
        const std::string amount = std::string(typed) + "\r";
        call->Type("b" + amount);
        EXPECT_NE(call->WaitFor(Choice).find(Balances(2 * held, 0.0)), std::string::npos);
        call->Type("d" + amount);
        EXPECT_NE(call->WaitFor(Choice).find(Balances(held, held)), std::string::npos);
        call->Type("d" + amount);
        EXPECT_NE(call->WaitFor(Choice).find(Balances(0.0, 2 * held)), std::string::npos);
        Command(*call, "l");
        EXPECT_EQ(QuitFromMenu(*call), 0);
        const Player after = ReadUserFile(dir.Read("SABR.usr"))[0];
        // Compared exactly: a tiny remainder would still show as 0.00 on the screen and only fail
        // here.
        EXPECT_EQ(after.GoldBuried, 0.0);
        EXPECT_EQ(after.GoldOnBoard, 2 * held);
    }
}

// Neither a sunken ship nor a turn count of zero closes the island, and digging up 100 moves the
// gold as usual.
TEST(TreasureIsland, OpensToASunkenShipWithoutTurns)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.GoldBuried = 500.0, .GoldOnBoard = 500.0, .Afloat = false,
                                             .TurnsLeft = 0}}});
    auto call = CallToMenu(dir);
    call->Type("d");
    call->WaitFor(Choice);
    call->Type("d100\r");
    EXPECT_NE(call->WaitFor(Choice).find(Balances(400.0, 600.0)), std::string::npos);
    Command(*call, "l");
    EXPECT_EQ(QuitFromMenu(*call), 0);
    const Player after = ReadUserFile(dir.Read("SABR.usr"))[0];
    EXPECT_EQ(after.GoldBuried, 400.0);
    EXPECT_EQ(after.GoldOnBoard, 600.0);
    // An unsigned count that was charged for the visit would not stay at 0.
    EXPECT_EQ(after.TurnsLeft, 0);
}

} // namespace
} // namespace e2e
