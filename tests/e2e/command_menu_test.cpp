// The command menu end to end: the screen byte for byte for ANSI and plain
// callers in the full and the expert form, the echo of every key and the
// commands that the menu answers itself.
#include <gtest/gtest.h>

#include "tests/e2e/expected_screen.h"
#include "tests/e2e/random_trace.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

// A captain with less than $2 aboard and nothing buried: no lottery, no mutiny.
Player PoorCaptain()
{
    return Player{.GoldBuried = 0.0, .GoldOnBoard = 1.0, .XPlane = 7, .YPlane = 12, .Inactive = 3, .TurnsLeft = 9};
}

TEST(CommandMenu, IsDrawnByteForByteInBothModesForEveryCaller)
{
    struct Case {
        bool Ansi;
        bool Cheat;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(std::string(c.Ansi ? "ANSI" : "plain") + (c.Cheat ? " in cheat mode" : ""));
        GameDirectory dir;
        const Player me = PoorCaptain();
        WriteWorld(dir, World{.Players = {me},
                              .Caller = {.Graphics = c.Ansi ? "1" : "0", .Security = c.Cheat ? "32000" : "10"}});
        auto call = c.Cheat ? CheatCallToMenu(dir) : CallToMenu(dir);
        MenuView view = ViewOf(me);
        view.Cheat = c.Cheat;

        // An unknown key redraws the full menu; X toggles to the expert one
        // and back; in expert mode a digit redraws the short screen.
        for (const char key : {'z', 'x', '5', 'X', '\r'}) {
            call->Type(std::string(1, key));
            if (key == 'x' || key == 'X')
                view.Expert = !view.Expert;
            Screen s(c.Ansi);
            s.Echo(static_cast<char>(std::toupper(key)));
            DrawMenu(s, view);
            EXPECT_EQ(call->WaitFor(view.Expert ? ExpertPrompt : MenuPrompt), s.Bytes()) << "after key " << key;
        }
        EXPECT_EQ(QuitFromMenu(*call), 0);
        if (!c.Ansi) {
            EXPECT_EQ(call->Caller().find('\x1b'), std::string::npos);
        }
        // The * line shows only in cheat mode.
        EXPECT_EQ(call->Caller().find("*> SABRDEMO") != std::string::npos, c.Cheat);
    }
}

TEST(CommandMenu, AnswersEveryKeyAfterItsUpperCaseEcho)
{
    GameDirectory dir;
    const Player me = PoorCaptain();
    WriteWorld(dir, World{.Players = {me}});
    auto call = CallToMenu(dir);
    MenuView view = ViewOf(me);

    struct Case {
        char Key;
        std::function<void(Screen&)> Output; // between the echo and the next menu
        std::function<void(MenuView&)> Changes;
    };
    const std::vector<Case> cases = {
        {'z', {}, {}},
        {'7', {}, {}},
        {'\r', {}, {}},
        {'f', [](Screen& s) { s.PrintLine("Fire crew members.", 15); }, {}},
        {'?',
         [](Screen& s) {
             s.PrintLine("Q: What IS a Sabrewake?", 14).PrintLine("A: The white scar a fast ship cuts across the sea!", 14);
         },
         {}},
        {'*', {}, {}},
        {'a', [](Screen& s) { s.PrintLine("     No one here to attack!", 11); }, {}},
        {'n', [](Screen& s) { s.PrintLine("Moving NORTH...", 15); },
         [](MenuView& v) {
             v.XPlane += 1;
             v.TurnsLeft -= 1;
         }},
        {'x', {}, [](MenuView& v) { v.Expert = true; }},
        {'f', [](Screen& s) { s.PrintLine("Fire crew members.", 15); }, {}},
        {'x', {}, [](MenuView& v) { v.Expert = false; }},
    };
    for (const Case& c : cases) {
        call->Type(std::string(1, c.Key));
        Screen s(true);
        s.Echo(static_cast<char>(std::toupper(c.Key)));
        if (c.Output)
            c.Output(s);
        if (c.Changes)
            c.Changes(view);
        DrawMenu(s, view);
        EXPECT_EQ(call->WaitFor(view.Expert ? ExpertPrompt : MenuPrompt), s.Bytes()) << "key " << c.Key;
    }
    EXPECT_EQ(QuitFromMenu(*call), 0);

    // Only the move changed the record; the loop set Inactive to 0.
    Player expected = me;
    expected.XPlane = 8;
    expected.TurnsLeft = 8;
    expected.Inactive = 0;
    const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
    ASSERT_EQ(players.size(), 1u);
    const Player& p = players[0];
    EXPECT_EQ(std::tie(p.XPlane, p.YPlane, p.TurnsLeft, p.Inactive, p.Guns, p.Crew, p.Afloat, p.GoldOnBoard,
                       p.GoldBuried),
              std::tie(expected.XPlane, expected.YPlane, expected.TurnsLeft, expected.Inactive, expected.Guns,
                       expected.Crew, expected.Afloat, expected.GoldOnBoard, expected.GoldBuried));
}

TEST(CommandMenu, ShowsTheArmadaAndAWreckInBothModes)
{
    for (const bool ansi : {true, false}) {
        GameDirectory dir;
        Player me = PoorCaptain();
        me.Afloat = false;
        me.XPlane = 4;
        me.YPlane = 4;
        WriteWorld(dir, World{.Players = {me}, .ArmadaX = 4, .ArmadaY = 4, .Caller = {.Graphics = ansi ? "1" : "0"}});
        auto call = CallToMenu(dir);
        MenuView view = ViewOf(me);
        view.ArmadaHere = true;
        for (const char key : {'0', 'x', '0'}) {
            call->Type(std::string(1, key));
            view.Expert = view.Expert != (key == 'x');
            Screen s(ansi);
            s.Echo(static_cast<char>(std::toupper(key)));
            DrawMenu(s, view);
            EXPECT_EQ(call->WaitFor(view.Expert ? ExpertPrompt : MenuPrompt), s.Bytes()) << "key " << key;
        }
        call->Type("q");
        call->WaitFor("Want to see the high score list? (y/N) ");
        call->Type("n");
        EXPECT_EQ(call->Wait(), 0);
    }
}

// The mutiny check runs under the heading on every draw, in expert mode too:
// a captain with $999 aboard and $10,000 buried draws Random(100) each time,
// and with a crew that has not been ordered to sail only warnings come.
TEST(CommandMenu, RunsTheMutinyCheckOnEveryDrawInExpertModeToo)
{
    const Player me{.GoldBuried = 10000.0, .GoldOnBoard = 999.0, .XPlane = 3, .YPlane = 3};
    const auto warning = [](int roll) {
        return [roll](Screen& s) {
            if (roll <= 75)
                s.PrintLine("     Your crew is talking about mutiny...", 14, true);
            else
                s.PrintLine("     Your crew is talking about mutiny!", 14, true).NewLine();
        };
    };
    // Both kinds of warning among the three draws checked below.
    const FrozenTime clock = ClockWhere([&](Generator g) {
        PlaceDutchman(g, me.XPlane, me.YPlane);
        g.Random(100); // the first draw, after the lottery is declined
        int low = 0;
        for (int i = 0; i < 3; ++i)
            low += g.Random(100) <= 75;
        return low == 1 || low == 2;
    });
    Generator g = clock.Seeded();
    PlaceDutchman(g, me.XPlane, me.YPlane);
    g.Random(100);

    GameDirectory dir;
    WriteWorld(dir, World{.Players = {me}});
    auto call = CallToMenu(dir, {.FakeTime = clock.FakeTime()});
    MenuView view = ViewOf(me);
    for (const char key : {'x', '%', 'x'}) {
        call->Type(std::string(1, key));
        view.Expert = view.Expert != (key == 'x');
        view.Mutiny = warning(g.Random(100));
        Screen s(true);
        s.Echo(static_cast<char>(std::toupper(key)));
        DrawMenu(s, view);
        EXPECT_EQ(call->WaitFor(view.Expert ? ExpertPrompt : MenuPrompt), s.Bytes()) << "key " << key;
    }
    EXPECT_EQ(QuitFromMenu(*call), 0);
    // Warnings change nothing.
    const Player p = ReadUserFile(dir.Read("SABR.usr")).at(0);
    EXPECT_TRUE(p.Afloat);
    EXPECT_EQ(p.Crew, me.Crew);
    EXPECT_EQ(p.GoldOnBoard, me.GoldOnBoard);
}

} // namespace
} // namespace e2e
