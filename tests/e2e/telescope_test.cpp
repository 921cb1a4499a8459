// What the caller sees around the ship: the telescope's eight reports with
// their pauses, the wrap of the east-west coordinate and the blind rows
// beyond the northern and southern edges, and the list of what shares the
// caller's own square on every menu.
#include <gtest/gtest.h>

#include <array>

#include "tests/e2e/expected_screen.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

// What the telescope reports for one direction.
struct Sight {
    int Pirates = 0;
    int Treasure = 0;
    bool Armada = false;
};
// North, Northeast, East, Southeast, South, Southwest, West, Northwest.
using Sights = std::array<Sight, 8>;

void TelescopePicture(Screen& s)
{
    for (const char* line : {"          ______", "         ////// \\        _________ _",
                             "        /////  (-0======(___((((__(_)", "       |///(C    _\\         \\  /",
                             "        \\     (__\\          | |", "         |  \\____|          | |"})
        s.PrintLine(line, 15);
    s.NewLine().PrintLine("Looking...", 15);
}

// The reports; the first pause comes after Southeast, the second at the end.
void TelescopeReports(Screen& s, const Sights& sights)
{
    static const char* const labels[8] = {"North...", "Northeast...", "East...", "Southeast...",
                                          "South...", "Southwest...", "West...", "Northwest..."};
    s.NewLine().NewLine();
    for (int i = 0; i < 8; ++i) {
        const Sight& sight = sights[i];
        s.PrintLine(labels[i], 14);
        if (sight.Pirates > 0)
            s.Print("I see ", 12).Print(sight.Pirates, 12).PrintLine(" pirate ships!", 12);
        if (sight.Treasure > 0)
            s.Print("I see ", 12).Print(sight.Treasure, 12).PrintLine(" treasure ships!", 12);
        if (sight.Armada)
            s.PrintLine("I see the Spanish Armada!!", 12);
        if (sight.Pirates == 0 && sight.Treasure == 0 && !sight.Armada)
            s.PrintLine("Nothing sighted!", 12);
        s.NewLine();
        if (i == 3)
            s.PressReturn();
    }
    s.PressReturn().NewLine().NewLine();
}

Player Other(const std::string& alias, int x, int y, bool afloat = true)
{
    return Player{.RealName = alias + " Senior", .Alias = alias, .ShipName = alias + "'s Ship", .XPlane = x,
                  .YPlane = y, .Afloat = afloat};
}

TEST(Telescope, ReportsTheEightSquaresAroundTheShipAfterSavingTheTurn)
{
    GameDirectory dir;
    // The caller on the eastern edge with the last turn of the day.
    const Player me{.XPlane = 7, .YPlane = 13, .TurnsLeft = 1};
    const std::vector<Player> players = {
        me,
        Other("Blackbeard", 8, 13),
        Other("Anne Bonny", 8, 13),
        Other("Calico Jack", 8, 13, false), // sunk ships are not counted
        Other("Mary Read", 7, 1, false),
        Other("Long Ben", 6, 13),
        Other("Kidd", 7, 12),
        Other("Roberts", 7, 13), // the caller's own square is never reported
    };
    Ships ships{};
    ships[0] = Ship{8, 1, false, 5};
    ships[1] = Ship{8, 1, true, 0};
    ships[2] = Ship{6, 13, false, 4};
    ships[3] = Ship{6, 13, false, 6};
    ships[4] = Ship{6, 12, true, 0};
    ships[5] = Ship{8, 12, false, 7};
    ships[6] = Ship{7, 13, false, 9};
    WriteWorld(dir, World{.Players = players, .TreasureShips = ships, .ArmadaX = 6, .ArmadaY = 13});
    auto call = CallToMenu(dir);

    MenuView view = ViewOf(me);
    view.Here = [](Screen& s) {
        s.Print("     Treasure ship bearing $", 14).Print(9, 14).PrintLine("000 in gold and jewels", 14);
        s.Print("     ", 7).Print("Roberts", 14).Print(" Commanding The ", 14).PrintLine("Roberts's Ship", 14);
    };
    const Sights sights = {Sight{.Pirates = 2}, Sight{.Treasure = 1}, Sight{}, Sight{},
                           Sight{.Pirates = 1, .Treasure = 2, .Armada = true}, Sight{}, Sight{.Pirates = 1},
                           Sight{.Treasure = 1}};
    Screen s(true);
    s.Echo('T');
    TelescopePicture(s);
    TelescopeReports(s, sights);
    view.TurnsLeft = 0;
    DrawMenu(s, view);

    call->Type("t");
    std::string seen = call->WaitFor("Press <RETURN> to continue...");
    // The turn is spent and the record saved before anything is counted.
    std::vector<Player> onFile = ReadUserFile(dir.Read("SABR.usr"));
    EXPECT_EQ(onFile.at(0).TurnsLeft, 0);
    EXPECT_EQ(dir.Read("SABR.usr").substr(120), UserFile(players).substr(120));
    call->Type("x");
    seen += call->WaitFor("Press <RETURN> to continue...");
    call->Type(" ");
    seen += call->WaitFor(MenuPrompt);
    EXPECT_EQ(seen, s.Bytes());

    // With no turn left the telescope prints nothing and changes nothing.
    Screen again(true);
    again.Echo('T');
    DrawMenu(again, view);
    call->Type("T");
    EXPECT_EQ(call->WaitFor(MenuPrompt), again.Bytes());
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr")).at(0).TurnsLeft, 0);
    EXPECT_EQ(ReadShipFile(dir.Read("sabrship.dat"))[6].Treasure, 9);
}

TEST(Telescope, SeesNothingBeyondTheNorthernAndSouthernEdges)
{
    struct Case {
        const char* Name;
        Player Me;
        std::vector<Player> Others;
        Ships TreasureShips;
        int ArmadaX, ArmadaY;
        bool Expert;
        Sights Expected;
    };
    const auto shipsAt = [](std::vector<std::pair<int, int>> squares) {
        Ships ships{};
        for (size_t i = 0; i < squares.size(); ++i)
            ships[i] = Ship{squares[i].first, squares[i].second, false, 3};
        return ships;
    };
    const std::vector<Case> cases = {
        // On the northern edge at the western end: north is blind (a wrap of
        // the north-south coordinate would see row 1), west wraps to 13.
        {"north-west corner", Player{.XPlane = 13, .YPlane = 1, .TurnsLeft = 3},
         {Other("Blackbeard", 1, 13), Other("Anne Bonny", 1, 1), Other("Kidd", 1, 2), Other("Long Ben", 13, 13),
          Other("Roberts", 12, 2)},
         shipsAt({{1, 1}, {1, 13}, {12, 13}, {13, 2}}), 12, 1, false,
         Sights{Sight{}, Sight{}, Sight{.Treasure = 1}, Sight{.Pirates = 1}, Sight{.Armada = true},
                Sight{.Treasure = 1}, Sight{.Pirates = 1}, Sight{}}},
        // On the southern edge at the eastern end, in expert mode: no picture.
        {"south-east corner", Player{.XPlane = 1, .YPlane = 13, .TurnsLeft = 3},
         {Other("Blackbeard", 13, 12), Other("Anne Bonny", 13, 13), Other("Kidd", 13, 1), Other("Long Ben", 2, 13),
          Other("Roberts", 1, 12)},
         shipsAt({{13, 12}, {13, 1}, {2, 1}, {2, 12}}), 1, 1, true,
         Sights{Sight{.Pirates = 1}, Sight{.Treasure = 1}, Sight{.Armada = true}, Sight{}, Sight{}, Sight{},
                Sight{.Pirates = 1}, Sight{.Treasure = 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameDirectory dir;
        std::vector<Player> players = {c.Me};
        players.insert(players.end(), c.Others.begin(), c.Others.end());
        WriteWorld(dir, World{.Players = players, .TreasureShips = c.TreasureShips, .ArmadaX = c.ArmadaX,
                              .ArmadaY = c.ArmadaY});
        auto call = CallToMenu(dir);
        MenuView view = ViewOf(c.Me);
        if (c.Expert) {
            call->Type("x");
            call->WaitFor(ExpertPrompt);
            view.Expert = true;
        }
        Screen s(true);
        s.Echo('T');
        if (!c.Expert)
            TelescopePicture(s);
        TelescopeReports(s, c.Expected);
        view.TurnsLeft -= 1;
        DrawMenu(s, view);

        call->Type("t");
        std::string seen = call->WaitFor("Press <RETURN> to continue...");
        call->Type("\r");
        seen += call->WaitFor("Press <RETURN> to continue...");
        call->Type("\r");
        seen += call->WaitFor(c.Expert ? ExpertPrompt : MenuPrompt);
        EXPECT_EQ(seen, s.Bytes());
        EXPECT_EQ(QuitFromMenu(*call), 0);
        EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr")).at(0).TurnsLeft, 2);
    }
}

TEST(VisibleHere, ListsTreasureShipsThenOtherPlayersInBothModes)
{
    for (const bool ansi : {true, false}) {
        SCOPED_TRACE(ansi ? "ANSI" : "plain");
        GameDirectory dir;
        const Player me{.RealName = "Jane Doe", .XPlane = 5, .YPlane = 5};
        Ships ships{};
        ships[0] = Ship{5, 6, false, 8}; // next door: not listed
        ships[1] = Ship{5, 5, false, 12};
        ships[3] = Ship{5, 5, true, 0};
        ships[6] = Ship{5, 5, false, 3};
        // The caller's record in slot 1; a second record with the caller's
        // alias stands at the square too and is never listed.
        Player impostor = Other("Cutlass Kate", 5, 5);
        impostor.RealName = "Jack Sparrow";
        const std::vector<Player> players = {Other("Blackbeard", 5, 5), me, Other("Calico Jack", 5, 5, false),
                                             impostor, Other("Long Ben", 5, 5), Other("Kidd", 6, 5)};
        WriteWorld(dir, World{.Players = players, .TreasureShips = ships,
                              .Caller = {.FirstName = "Jane", .LastName = "Doe", .Graphics = ansi ? "1" : "0"}});
        auto call = CallToMenu(dir);

        const auto bearing = [](Screen& s, int treasure) {
            s.Print("     Treasure ship bearing $", 14).Print(treasure, 14).PrintLine("000 in gold and jewels", 14);
        };
        MenuView view = ViewOf(me);
        view.Here = [&](Screen& s) {
            bearing(s, 12);
            s.PrintLine("     Debris from a sunken treasure ship", 14);
            bearing(s, 3);
            s.Print("     ", 7).Print("Blackbeard", 14).Print(" Commanding The ", 14).PrintLine("Blackbeard's Ship",
                                                                                                  14);
            s.Print("     Debris from The ", 14).Print("Calico Jack's Ship", 14).Print(" and ", 14);
            s.Print("Calico Jack", 14).PrintLine(" on a raft.", 14);
            s.Print("     ", 7).Print("Long Ben", 14).Print(" Commanding The ", 14).PrintLine("Long Ben's Ship", 14);
        };
        Screen full(ansi);
        full.Echo('?')
            .PrintLine("Q: What IS a Sabrewake?", 14)
            .PrintLine("A: The white scar a fast ship cuts across the sea!", 14);
        DrawMenu(full, view);
        call->Type("?");
        EXPECT_EQ(call->WaitFor(MenuPrompt), full.Bytes());

        // In expert mode no debris, and the afloat ships share one line.
        view.Expert = true;
        view.Here = [&](Screen& s) {
            bearing(s, 12);
            bearing(s, 3);
            s.Print("     ", 7).Print("Blackbeard", 14).Print("     ", 7).Print("Long Ben", 14);
        };
        Screen expert(ansi);
        expert.Echo('X');
        DrawMenu(expert, view);
        call->Type("x");
        EXPECT_EQ(call->WaitFor(ExpertPrompt), expert.Bytes());
        EXPECT_EQ(QuitFromMenu(*call), 0);
    }
}

} // namespace
} // namespace e2e
