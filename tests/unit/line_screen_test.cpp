// The line's kept screen: what a terminal would show after the game's
// bytes, and the replay that draws it anew, checked cell by cell through a
// second screen fed the replay.
#include <gtest/gtest.h>

#include <string>

#include "sabrnode/console_link.h"
#include "sabrnode/line_screen.h"

namespace {

// The screen's rows as text, trailing blanks cut, rows joined by "|"; the
// cursor as "@row,column".
std::string Shown(const LineScreen& screen)
{
    std::string rows;
    for (int row = 0; row < LineScreen::Rows; ++row) {
        std::string text;
        for (int column = 0; column < LineScreen::Columns; ++column)
            text.push_back(
                static_cast<char>(screen.Cells[static_cast<size_t>(row * LineScreen::Columns + column)].Character));
        text.erase(text.find_last_not_of(' ') + 1);
        rows += text + "|";
    }
    while (rows.size() >= 2 && rows.substr(rows.size() - 2) == "||")
        rows.pop_back();
    return rows + "@" + std::to_string(screen.Row) + "," + std::to_string(screen.Column);
}

struct ScreenCase {
    const char* Name;
    std::string Bytes;
    std::string Expected;
};

class LineScreenFeed : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(LineScreenFeed, ShowsWhatATerminalWould)
{
    LineScreen screen;
    FeedScreen(&screen, GetParam().Bytes);
    EXPECT_EQ(Shown(screen), GetParam().Expected);
    // The replay on a fresh screen gives the same cells, colours and cursor.
    LineScreen again;
    FeedScreen(&again, ScreenReplay(screen));
    EXPECT_EQ(Shown(again), Shown(screen));
    for (size_t i = 0; i < screen.Cells.size(); ++i)
        ASSERT_EQ(again.Cells[i].Attribute, screen.Cells[i].Attribute) << i;
    EXPECT_EQ(again.Attribute, screen.Attribute);
}

const std::string Esc = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Bytes, LineScreenFeed,
    ::testing::Values(
        ScreenCase{"LinesAndBackspace", "ab\r\ncd\b\bX", "ab|Xd|@1,1"},
        ScreenCase{"ColourKeptPerCell", Esc + "[0;1;33;40mGold" + Esc + "[0;0;37;40m!", "Gold!|@0,5"},
        ScreenCase{"CursorMovesAndErases",
                   "12345" + Esc + "[1;3H" + Esc + "[K" + Esc + "[2;2Hx" + Esc + "[A" + Esc + "[2Dy", "y2| x|@0,1"},
        ScreenCase{"ClearTakesTheCursorHome", "old" + Esc + "[2Jnew", "new|@0,3"},
        ScreenCase{"FormFeedClears", "old\x0cnew", "new|@0,3"},
        ScreenCase{"WrapAtTheLastColumnIsDeferred", std::string(80, 'w') + "\r\nz", std::string(80, 'w') + "|z|@1,1"},
        ScreenCase{"ScrollsAtTheBottom",
                   [] {
                       std::string bytes;
                       for (int i = 0; i < 26; ++i)
                           bytes += std::to_string(i) + "\r\n";
                       return bytes;
                   }(),
                   [] {
                       std::string rows;
                       for (int i = 2; i < 26; ++i)
                           rows += std::to_string(i) + "|";
                       return rows + "@24,0";
                   }()},
        ScreenCase{"SaveAndRestoreAndUnknownSequences",
                   "ab" + Esc + "[s" + Esc + "[5;5H" + Esc + "[?25lq" + Esc + "[u" + Esc + "(Bc", "abc||||    q|@0,3"},
        ScreenCase{"LongParametersAreBounded", Esc + "[" + std::string(500, '9') + "mok", "ok|@0,2"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ConsoleFrames, SplitAndJoinedAgain)
{
    std::string stream;
    const std::string big(70000, 'x');
    AppendConsoleFrames(&stream, 'S', big);
    AppendConsoleFrames(&stream, 'R', "");
    char kind = 0;
    std::string text;
    std::string joined;
    ASSERT_TRUE(TakeConsoleFrame(&stream, &kind, &text));
    EXPECT_EQ(text.size(), LongestConsoleFrame);
    joined += text;
    ASSERT_TRUE(TakeConsoleFrame(&stream, &kind, &text));
    joined += text;
    EXPECT_EQ(joined, big);
    ASSERT_TRUE(TakeConsoleFrame(&stream, &kind, &text));
    EXPECT_EQ(kind, 'R');
    EXPECT_EQ(text, "");
    EXPECT_FALSE(TakeConsoleFrame(&stream, &kind, &text));
    stream = std::string("K\x00\x02", 3) + "a";
    EXPECT_FALSE(TakeConsoleFrame(&stream, &kind, &text)); // not yet whole
}

} // namespace
