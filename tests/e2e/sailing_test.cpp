// Sailing and the map end to end: every way a move can go, the wrap of the
// east-west coordinate, the bounded north and south, the turns on the user
// file at the end of the call, and the map with its blinking X.
#include <gtest/gtest.h>

#include "tests/e2e/expected_screen.h"
#include "tests/e2e/random_trace.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

// Types a command key; when the command pauses, answers its prompt with
// Return. Returns everything up to the next menu prompt.
std::string Command(Call& call, char key, bool pauses, const std::string& prompt = MenuPrompt)
{
    // The echo and the whole reply are collected from here on, so a caller can compare every byte
    // between the key and the next prompt.
    call.Type(std::string(1, key));
    std::string seen;
    // The game waits here for a key, so the pause text has to be read and answered before the menu
    // prompt can come. With pauses set wrongly, the wait would be for a text that never arrives.
    if (pauses) {
        seen += call.WaitFor("Press <RETURN> to continue...");
        call.Type("\r");
    }
    return seen + call.WaitFor(prompt);
}

// The line that opens every move the game attempts, including those that the edge then stops.
void MovingText(Screen& s, const char* direction) { s.PrintLine(std::string("Moving ") + direction + "...", 15); }

// The reply at the north or south limit: the move is announced first, then refused, and the pause
// means that Command must be called with pauses true.
void EdgeText(Screen& s, const char* direction)
{
    MovingText(s, direction);
    s.NewLine().PrintLine("Beyond here be dragons!", 14);
    s.Print(std::string("Unable to move farther ") + direction + ". ", 14).PressReturn().NewLine();
}

// The reply when an east or west move crosses from column 13 to 1 or back. It has no pause, unlike
// the edge.
void GlobeText(Screen& s, const char* direction)
{
    MovingText(s, direction);
    s.PrintLine("Globe circumnavigated...the world IS ROUND!!!", 13);
}

TEST(Sailing, MovesStopsAndWrapsAsTheSeaAllows)
{
    // X runs north to south and Y west to east, both 1 to 13: north adds 1 to X and east adds 1 to
    // Y. Output draws only what stands between the echoed key and the menu. The End values are
    // written out, not computed from the start.
    struct Case {
        const char* Name;
        int X, Y, Turns;
        bool Afloat;
        char Key;
        std::function<void(Screen&)> Output;
        bool Pauses;
        int EndX, EndY, EndTurns;
    };
    // Being sunk is reported ahead of having no turns: the case with 0 turns afloat nowhere
    // expects this text, not the one about turns.
    const auto sunk = [](Screen& s) { s.NewLine().PrintLine("     Sunken ships can't be moved.", 14); };
    // The turns are looked at before the border: at Y 13 with 0 turns, east gives this text and Y
    // stays 13 instead of wrapping to 1.
    const auto noTurns = [](Screen& s) {
        s.NewLine().PrintLine("     You have used all of your turns For today.", 14).NewLine();
    };
    // An edge costs nothing, so 15 turns stay 15 at X 13 going north, and a last turn stays 1. A
    // wrap is a full move: from Y 13 with 15 turns, east ends at Y 1 with 14. Keys in both letter
    // cases are included.
    const std::vector<Case> cases = {
        {"sunk with turns", 5, 5, 15, false, 'n', sunk, false, 5, 5, 15},
        {"sunk without turns", 5, 5, 0, false, 'e', sunk, false, 5, 5, 0},
        {"no turns north", 5, 5, 0, true, 'n', noTurns, false, 5, 5, 0},
        {"no turns south", 5, 5, 0, true, 's', noTurns, false, 5, 5, 0},
        {"no turns east", 5, 13, 0, true, 'e', noTurns, false, 5, 13, 0},
        {"no turns west", 13, 1, 0, true, 'w', noTurns, false, 13, 1, 0},
        {"north", 5, 5, 15, true, 'n', [](Screen& s) { MovingText(s, "NORTH"); }, false, 6, 5, 14},
        {"south", 5, 5, 15, true, 's', [](Screen& s) { MovingText(s, "SOUTH"); }, false, 4, 5, 14},
        {"east", 5, 5, 15, true, 'e', [](Screen& s) { MovingText(s, "EAST"); }, false, 5, 6, 14},
        {"west", 5, 5, 15, true, 'w', [](Screen& s) { MovingText(s, "WEST"); }, false, 5, 4, 14},
        {"north edge", 13, 5, 15, true, 'n', [](Screen& s) { EdgeText(s, "NORTH"); }, true, 13, 5, 15},
        {"south edge", 1, 5, 15, true, 's', [](Screen& s) { EdgeText(s, "SOUTH"); }, true, 1, 5, 15},
        {"north edge on the last turn", 13, 7, 1, true, 'N', [](Screen& s) { EdgeText(s, "NORTH"); }, true, 13, 7,
         1},
        {"east wrap", 5, 13, 15, true, 'e', [](Screen& s) { GlobeText(s, "EAST"); }, false, 5, 1, 14},
        {"west wrap", 5, 1, 15, true, 'w', [](Screen& s) { GlobeText(s, "WEST"); }, false, 5, 13, 14},
        {"last turn", 5, 5, 1, true, 'W', [](Screen& s) { MovingText(s, "WEST"); }, false, 5, 4, 0},
        {"north to the edge", 12, 13, 2, true, 'n', [](Screen& s) { MovingText(s, "NORTH"); }, false, 13, 13, 1},
        {"south to the edge", 2, 1, 2, true, 's', [](Screen& s) { MovingText(s, "SOUTH"); }, false, 1, 1, 1},
    };
    // Each case has its own directory and call, so no position or turn count carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameDirectory dir;
        const Player start{.XPlane = c.X, .YPlane = c.Y, .Afloat = c.Afloat, .TurnsLeft = c.Turns};
        // The Armada lies away from every square sailed to.
        WriteWorld(dir, World{.Players = {start}, .ArmadaX = 9, .ArmadaY = 9});
        auto call = CallToMenu(dir);

        Screen s(true);
        // The game echoes the capital whichever case was typed.
        s.Echo(static_cast<char>(std::toupper(c.Key)));
        c.Output(s);
        // Starting from a copy means that the menu must show everything except position and turns
        // as it was before the key.
        Player end = start;
        end.XPlane = c.EndX;
        end.YPlane = c.EndY;
        end.TurnsLeft = c.EndTurns;
        DrawMenu(s, ViewOf(end));
        EXPECT_EQ(Command(*call, c.Key, c.Pauses), s.Bytes());

        // A move writes nothing; the record reaches the file when the call ends.
        EXPECT_EQ(dir.Read("SABR.usr"), UserFile({start}));
        // Quitting is what saves the record, so the file is read again only after this.
        EXPECT_EQ(QuitFromMenu(*call), 0);
        const Player p = ReadUserFile(dir.Read("SABR.usr")).at(0);
        EXPECT_EQ(p.XPlane, c.EndX);
        EXPECT_EQ(p.YPlane, c.EndY);
        EXPECT_EQ(p.TurnsLeft, c.EndTurns);
        EXPECT_EQ(p.Afloat, c.Afloat);
    }
}

TEST(Sailing, AVoyageOfSeveralMovesSpendsOneTurnEach)
{
    GameDirectory dir;
    const Player start{.XPlane = 12, .YPlane = 12, .TurnsLeft = 4};
    // Graphics "0" is a caller without colour, which is why the expected screens below are built
    // with Screen(false).
    WriteWorld(dir, World{.Players = {start}, .ArmadaX = 9, .ArmadaY = 9, .Caller = {.Graphics = "0"}});
    auto call = CallToMenu(dir);
    // Around the north-east corner and over the date line, then out of turns.
    struct Step {
        char Key;
        std::function<void(Screen&)> Output;
        bool Pauses;
        int X, Y, Turns;
    };
    // One call runs through all the steps, so each row holds the state after its key and the next
    // row starts from there. Six keys spend four turns: the second north is stopped by the edge
    // and keeps 3, and the final south finds none left.
    const std::vector<Step> steps = {
        {'n', [](Screen& s) { MovingText(s, "NORTH"); }, false, 13, 12, 3},
        {'n', [](Screen& s) { EdgeText(s, "NORTH"); }, true, 13, 12, 3},
        {'e', [](Screen& s) { MovingText(s, "EAST"); }, false, 13, 13, 2},
        {'e', [](Screen& s) { GlobeText(s, "EAST"); }, false, 13, 1, 1},
        {'w', [](Screen& s) { GlobeText(s, "WEST"); }, false, 13, 13, 0},
        {'s',
         [](Screen& s) { s.NewLine().PrintLine("     You have used all of your turns For today.", 14).NewLine(); },
         false, 13, 13, 0},
    };
    for (const Step& step : steps) {
        Screen s(false);
        s.Echo(static_cast<char>(std::toupper(step.Key)));
        step.Output(s);
        // Built from the start each time, since the step's values are absolute and not
        // differences.
        Player now = start;
        now.XPlane = step.X;
        now.YPlane = step.Y;
        now.TurnsLeft = step.Turns;
        DrawMenu(s, ViewOf(now));
        EXPECT_EQ(Command(*call, step.Key, step.Pauses), s.Bytes()) << "key " << step.Key;
    }
    EXPECT_EQ(QuitFromMenu(*call), 0);
    const Player p = ReadUserFile(dir.Read("SABR.usr")).at(0);
    EXPECT_EQ(std::tie(p.XPlane, p.YPlane, p.TurnsLeft), std::make_tuple(13, 13, 0));
}

// N makes the crew restless before Sail looks at the edge: a captain whose
// crew grumbles (less than a tenth of the buried gold aboard) meets a mutiny
// on the next menu when its roll is 76 or more.
TEST(Sailing, AMoveThatTheEdgeStopsStillMakesTheCrewRestless)
{
    // A tenth of the buried 10000 is 1000, so 999 aboard is just too little. X 13 puts the ship at
    // the north edge.
    const Player me{.GoldBuried = 10000.0, .GoldOnBoard = 999.0, .XPlane = 13, .YPlane = 5};
    // The generator comes by value, so each clock time is tried on a fresh copy. The draws must
    // follow the game's order exactly: the Dutchman's square, the first menu's roll, then the roll
    // that decides. A skipped or extra draw would test the wrong number.
    const FrozenTime clock = ClockWhere([&](Generator g) {
        PlaceDutchman(g, me.XPlane, me.YPlane);
        g.Random(100); // the first menu's check: a warning at most
        return g.Random(100) >= 76;
    });
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {me}});
    auto call = CallToMenu(dir, {.FakeTime = clock.FakeTime()});

    // The mutiny takes the gold aboard, the crew, the turns and the ship; the position, guns and
    // buried gold stay.
    Player after = me;
    after.GoldOnBoard = 0.0;
    after.Afloat = false;
    after.TurnsLeft = 0;
    after.Crew = 0;
    MenuView view = ViewOf(after);
    // DrawMenu places this text within the menu, as the mutiny comes up with the next menu and not
    // with the move.
    view.Mutiny = [](Screen& s) {
        s.PrintLine("     Your crew has mutinied!", 15, true);
        s.PrintLine("     They took the gold you had onboard and sank the ship.", 14);
    };
    Screen s(true);
    s.Echo('N');
    EdgeText(s, "NORTH");
    DrawMenu(s, view);
    EXPECT_EQ(Command(*call, 'n', true), s.Bytes());
    // Read before quitting, so the mutiny must be in the log while the call is still going on.
    EXPECT_EQ(dir.Read("sabr.log"), "09:05 - Cutlass Kate logged in.\r\n09:05 - Cutlass Kate had a mutiny.\r\n");
    EXPECT_EQ(QuitFromMenu(*call), 0);
    const Player p = ReadUserFile(dir.Read("SABR.usr")).at(0);
    EXPECT_EQ(std::tie(p.XPlane, p.Afloat, p.TurnsLeft, p.Crew, p.Guns), std::make_tuple(13, false, 0, 0, 5));
    EXPECT_EQ(p.GoldOnBoard, 0.0);
    EXPECT_EQ(p.GoldBuried, 10000.0);
}

TEST(Map, ShowsOnlyTheCallersShipAsABlinkingX)
{
    struct Case {
        int X, Y;
        bool Afloat;
        bool Ansi;
        bool Expert;
    };
    // Three corners and one inner square, which catch a map drawn upside down or mirrored. The
    // sunken ship at 7,12 is still shown, and the last case has no colour.
    for (const Case c : {Case{1, 1, true, true, false}, Case{13, 13, true, true, true}, Case{7, 12, false, true, false},
                         Case{13, 1, true, false, false}}) {
        SCOPED_TRACE("at " + std::to_string(c.X) + "," + std::to_string(c.Y));
        GameDirectory dir;
        const Player me{.XPlane = c.X, .YPlane = c.Y, .Afloat = c.Afloat, .TurnsLeft = 6};
        // Others at sea, a treasure ship and the Armada are not drawn.
        Ships ships{};
        ships[0] = Ship{.XPlane = 3, .YPlane = 3, .Treasure = 5};
        WriteWorld(dir, World{.Players = {me, Player{.RealName = "Anne Read", .Alias = "Blackbeard",
                                                     .ShipName = "Revenge", .XPlane = 2, .YPlane = 2}},
                              .TreasureShips = ships,
                              .ArmadaX = 4,
                              .ArmadaY = 4,
                              .Caller = {.Graphics = c.Ansi ? "1" : "0"}});
        auto call = CallToMenu(dir);
        MenuView view = ViewOf(me);
        // Expert mode has its own prompt. Waiting for it here keeps the output of this key out of
        // the map's text.
        if (c.Expert) {
            call->Type("x");
            call->WaitFor(ExpertPrompt);
            view.Expert = true;
        }

        Screen s(c.Ansi);
        s.Echo('V').NewLine().NewLine().PrintLine(" _ _ _ _ _ _ _ _ _ _ _ _ _", 14);
        for (int row = 1; row <= 13; ++row) {
            for (int column = 1; column <= 13; ++column) {
                s.Print("|", 14);
                // Rows are printed from the north down, so row 1 is X 13 and row 13 is X 1. A ship
                // at 7,12 appears in row 14 - 7 = 7, column 12; one at 13,1 in the first column of
                // the top row.
                if (c.X == 14 - row && c.Y == column)
                    s.Print("X", 15, true);
                else
                    s.Print("_", 14);
            }
            s.PrintLine("|", 14);
        }
        s.NewLine().PressReturn();
        DrawMenu(s, view);
        EXPECT_EQ(Command(*call, 'v', true, view.Expert ? ExpertPrompt : MenuPrompt), s.Bytes());
        EXPECT_EQ(QuitFromMenu(*call), 0);
        // The map costs no turn.
        EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr")).at(0).TurnsLeft, 6);
    }
}

} // namespace
} // namespace e2e
