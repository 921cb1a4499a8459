// Paged text files (the help file and the ship's log) and the price list.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/e2e/menu_scenarios.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_directory.h"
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
        {29, "y", NumberedLines(24) + more + Erase12 + NumberedLines(29, 25)},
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

// The caller's screen as an 80x25 terminal shows it: rows of text, the
// cursor moved by CR, LF and backspace, a wrap after the 80th column and a
// scroll at the bottom; colour sequences take no room.
class Terminal80x25 {
public:
    void Feed(std::string_view bytes)
    {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                i += 2;
                while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7e))
                    ++i;
            } else if (c == '\r') {
                column_ = 0;
                wrapDue_ = false;
            } else if (c == '\n') {
                LineFeed();
            } else if (c == '\b') {
                column_ = column_ > 0 ? column_ - 1 : 0;
                wrapDue_ = false;
            } else if (c != '\a') {
                if (wrapDue_) {
                    column_ = 0;
                    LineFeed();
                    wrapDue_ = false;
                }
                rows_[row_][column_] = c;
                if (column_ == Columns - 1)
                    wrapDue_ = true;
                else
                    ++column_;
            }
        }
    }
    // A row without its trailing blanks.
    std::string Row(int row) const
    {
        const std::string& text = rows_[row];
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    static constexpr int Columns = 80;
    static constexpr int Rows = 25;

private:
    void LineFeed()
    {
        if (row_ < Rows - 1) {
            ++row_;
            return;
        }
        rows_.erase(rows_.begin());
        rows_.push_back(std::string(Columns, ' '));
    }
    std::vector<std::string> rows_ = std::vector<std::string>(Rows, std::string(Columns, ' '));
    int row_ = 0;
    int column_ = 0;
    bool wrapDue_ = false;
};

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find(CrLf, start);
        std::string line = text.substr(start, end - start);
        lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// After a file that ran past one page, a last page longer than the rows
// that the menu leaves free on an 80x25 screen (5 under the full menu, 4 in
// cheat mode, 16 under the expert one) waits for a key before the menu.
struct LastPage {
    const char* Name;
    int Lines;
    bool Expert;
    bool Cheat;
    std::string KeysAtMore;
    bool Pauses;
};

class HelpLastPage : public ::testing::TestWithParam<LastPage> {};

TEST_P(HelpLastPage, WaitsWhereTheMenuWouldPushItAway)
{
    const LastPage& c = GetParam();
    const std::string more = "More? (Y,n) ";
    const std::string pause = "Press <RETURN> to continue...";
    GameDirectory dir;
    // Less than $2 aboard and nothing buried: no lottery, no mutiny talk.
    WriteWorld(dir, World{.Players = {Player{.GoldBuried = 0, .GoldOnBoard = 1}},
                          .Caller = {.Graphics = "0", .Security = c.Cheat ? "32000" : "10"}});
    dir.Write("SABR.hlp", NumberedLines(c.Lines));
    auto call = c.Cheat ? CheatCallToMenu(dir) : CallToMenu(dir);
    if (c.Expert) {
        call->Type("x");
        call->WaitFor(ExpertPrompt);
    }
    call->Type("h");
    std::string expected = "H" + CrLf + CrLf;
    std::string shown;
    int line = 1;
    for (const char key : c.KeysAtMore) {
        shown += call->WaitFor(more);
        expected += NumberedLines(line + 23, line) + more + Erase12;
        line += 24;
        call->Type(std::string(1, key));
    }
    if (c.KeysAtMore.empty() || c.KeysAtMore.back() != 'n')
        expected += NumberedLines(c.Lines, line);
    if (c.Pauses) {
        shown += call->WaitFor(pause);
        for (size_t i = 0; i < pause.size(); ++i)
            expected += "\b \b";
        expected.insert(expected.size() - 3 * pause.size(), pause);
        call->Type("\r");
    }
    shown += c.Expert ? call->WaitFor(ExpertPrompt) : CutMenu(call->WaitFor(MenuPrompt));
    if (c.Expert)
        shown.erase(shown.rfind(CrLf + CrLf + "     Location:"));
    EXPECT_EQ(shown, expected);
    // Where no pause came, a last page after another stands whole above the
    // menu on the 80x25 screen.
    const int lastPage = c.Lines % 24;
    if (!c.Pauses && c.Lines > 24 && lastPage > 0 && c.KeysAtMore.back() != 'n') {
        Terminal80x25 screen;
        screen.Feed(call->Caller());
        for (int i = 0; i < lastPage; ++i)
            EXPECT_EQ(screen.Row(i), "help line " + std::to_string(c.Lines - lastPage + 1 + i));
        EXPECT_EQ(screen.Row(24), c.Expert ? ExpertPrompt : MenuPrompt);
    }
    EXPECT_EQ(QuitFromMenu(*call), 0);
}

std::string LastPageName(const ::testing::TestParamInfo<LastPage>& info) { return info.param.Name; }

INSTANTIATE_TEST_SUITE_P(Help, HelpLastPage,
                         ::testing::Values(LastPage{"OnePage", 20, false, false, "", false},
                                           LastPage{"FiveLinesStayAboveTheMenu", 29, false, false, "\r", false},
                                           LastPage{"SixLinesWouldScrollAway", 30, false, false, "\r", true},
                                           LastPage{"FourLinesStayAboveTheCheatMenu", 28, false, true, "\r", false},
                                           LastPage{"FiveWouldScrollAwayInCheatMode", 29, false, true, "\r", true},
                                           LastPage{"SixteenLinesStayAboveTheExpertMenu", 40, true, false, "\r", false},
                                           LastPage{"SeventeenWouldScrollAwayInExpertMode", 41, true, false, "\r",
                                                    true},
                                           LastPage{"EndingAtAMorePrompt", 48, false, false, "\ry", false},
                                           LastPage{"StoppedByN", 40, false, false, "n", false}),
                         LastPageName);

// The starter help on an 80x25 screen: every page fills the rows above its
// More? prompt, no line wraps, and the last page stands whole above the
// pause that keeps the menu from pushing it away.
TEST(StarterHelpOnScreen, EveryPageIsReadableAt80x25)
{
    GameDirectory dir;
    const std::string help = ReadFile(std::string(SABREWAKE_SOURCE_DIR) + "/starter/SABR.hlp");
    const std::vector<std::string> lines = LinesOf(help);
    ASSERT_GT(lines.size(), 24u);
    WriteWorld(dir, World{.Players = {Player{.GoldBuried = 0, .GoldOnBoard = 1}}});
    dir.Write("SABR.hlp", help);
    auto call = CallToMenu(dir);
    Terminal80x25 screen;
    screen.Feed(call->Caller());
    call->Type("h");
    const std::vector<std::string> prompts = {"More? (Y,n) ", "Press <RETURN> to continue..."};
    size_t shown = 0;
    for (int page = 0;; ++page) {
        const size_t fed = call->Caller().size();
        const int prompt = call->WaitForAny(prompts);
        ASSERT_GE(prompt, 0);
        screen.Feed(std::string_view(call->Caller()).substr(fed));
        const size_t onPage = std::min<size_t>(24, lines.size() - shown);
        SCOPED_TRACE("page " + std::to_string(page + 1));
        for (size_t i = 0; i < onPage; ++i)
            EXPECT_EQ(screen.Row(static_cast<int>(24 - onPage + i)), lines[shown + i]) << "line " << shown + i + 1;
        EXPECT_EQ(screen.Row(24), prompts[prompt].substr(0, prompts[prompt].find_last_not_of(' ') + 1));
        shown += onPage;
        call->Type("\r");
        if (prompt == 1)
            break;
        ASSERT_LT(shown, lines.size()) << "a More prompt after the last line";
    }
    EXPECT_EQ(shown, lines.size());
    call->WaitFor(MenuPrompt);
    EXPECT_EQ(QuitFromMenu(*call), 0);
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
