// Paged text files (the help file and the ship's log) and the price list.
#include <gtest/gtest.h>

#include "tests/e2e/menu_scenarios.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

const std::string CrLf = "\r\n";
const std::string Erase12 = [] {
    std::string s;
    for (int i = 0; i < 12; ++i)
        s += "\b \b";
    return s;
}();

std::string NumberedLines(int last, int first = 1)
{
    std::string text;
    for (int i = first; i <= last; ++i)
        text += "help line " + std::to_string(i) + CrLf;
    return text;
}

struct Paging {
    int Lines;
    std::string KeysAtPrompts; // one key a prompt, in order
    std::string Shown;         // what the caller sees after the H echo
};

TEST(HelpFile, PausesAfterEveryTwentyFourLines)
{
    const std::string more = "More? (Y,n) ";
    const Paging cases[] = {
        {23, "", NumberedLines(23)},
        {24, "\r", NumberedLines(24) + more + Erase12},
        {30, "y", NumberedLines(24) + more + Erase12 + NumberedLines(30, 25)},
        // Other keys are ignored and the prompt stays; N stops the file.
        {30, "N", NumberedLines(24) + more + Erase12},
        {50, "Yn", NumberedLines(24) + more + Erase12 + NumberedLines(48, 25) + more + Erase12},
    };
    for (const Paging& c : cases) {
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 1}}, .Caller = {.Graphics = "0"}});
        dir.Write("sabr.hlp", NumberedLines(c.Lines));
        auto call = CallToMenu(dir);
        call->Type("h");
        std::string shown;
        for (char key : c.KeysAtPrompts) {
            shown += call->WaitFor(more);
            call->Type(std::string(1, key));
        }
        shown += CutMenu(call->WaitFor(MenuPrompt));
        EXPECT_EQ(shown, "H" + CrLf + CrLf + c.Shown) << c.Lines << c.KeysAtPrompts;
        EXPECT_EQ(QuitFromMenu(*call), 0);
    }
}

TEST(HelpFile, OnlyReturnYAndNAnswerTheMorePrompt)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 1}}, .Caller = {.Graphics = "0"}});
    dir.Write("SABR.HLP", NumberedLines(30));
    auto call = CallToMenu(dir);
    call->Type("h");
    call->WaitFor("More? (Y,n) ");
    call->Type("x? qn");
    EXPECT_EQ(CutMenu(call->WaitFor(MenuPrompt)), Erase12);
    EXPECT_EQ(QuitFromMenu(*call), 0);
}

TEST(HelpFile, AMissingFileIsOneLineInItsColours)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 1}}});
    auto call = CallToMenu(dir);
    EXPECT_EQ(Command(*call, "h"), Echo('H') + Sgr(14) + "ShowTextFile error: missing file: " + Sgr(5) + "SABR.hlp" +
                                       CrLf);
    EXPECT_EQ(QuitFromMenu(*call), 0);
}

TEST(ShipsLog, ShowsTheLogBetweenItsRulesAndTheCredit)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 1}}, .Caller = {.Graphics = "0"}});
    dir.Write("sabr.log", "08:00 - Mary logged in.\r\n");
    auto call = CallToMenu(dir);
    call->Type("r");
    const std::string rule = "  " + std::string(76, '=');
    EXPECT_EQ(call->WaitFor("Press <RETURN> to continue..."),
              "R" + CrLf + CrLf + rule + CrLf + std::string(36, ' ') + "SHIP'S LOG" + CrLf + rule + CrLf +
                  "08:00 - Mary logged in." + CrLf + "09:05 - Cutlass Kate logged in." + CrLf + CrLf +
                  "Sabrewake v1.01 by Saltmarsh Software" + CrLf + CrLf + "Press <RETURN> to continue...");
    call->Type("\r");
    call->WaitFor(MenuPrompt);
    EXPECT_EQ(QuitFromMenu(*call), 0);
}

TEST(PriceList, AmountsLineUpUnderTheirLabels)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 1}}});
    dir.Write("SABR.CFG", dir.Path() + "/\r\nSABRHIGH.ASC\r\n1\r\n1\r\n1\r\n100\r\n1\r\n1\r\n1\r\n1\r\n1\r\n+\r\n");
    auto call = CallToMenu(dir);
    call->Type("p");
    const std::string white = Sgr(15);
    EXPECT_EQ(call->WaitFor("Press <RETURN> to continue..."),
              Echo('P') + CrLf + CrLf + CrLf + Sgr(14) + "The following prices are set by the game:" + CrLf +
                  Sgr(11) + std::string(41, '-') + CrLf + white + "HIRE CREW MEMBERS:$1000.00" + CrLf +
                  "FIRE CREW MEMBERS:$500.00" + CrLf + "CREW DEATH REWARD:$500.00" + CrLf + CrLf +
                  "         BUY GUNS:$2000.00" + CrLf + "        SELL GUNS:$1000.00" + CrLf +
                  "  LOST GUN REWARD:$500.00" + CrLf + CrLf + "      EXTRA TURNS:$5000.00" + CrLf + CrLf +
                  Sgr(11) + "Press <RETURN> to continue...");
    call->Type("\r");
    call->WaitFor(MenuPrompt);
    EXPECT_EQ(QuitFromMenu(*call), 0);
}

} // namespace
} // namespace e2e
