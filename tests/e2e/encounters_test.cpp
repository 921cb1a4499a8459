// The Flying Dutchman and the Spanish Armada end to end. The Dutchman's
// square comes from the clock at log-in, so with a frozen clock the scenario
// knows it, sails onto it and foresees every roll of the encounter; the log
// and the record on the file show what befell the ship.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/expected_screen.h"
#include "tests/e2e/random_trace.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

std::string LogLine(const std::string& text) { return "09:05 - Cutlass Kate " + text + "\r\n"; }

// The rolls of one Dutchman encounter: the square the ship is carried to,
// then the gift roll and the gift.
struct DutchmanRolls {
    Square CarriedTo;
    int GiftRoll = 0; // above 90 a gift follows
    int Gift = 0;     // 0: none
};

DutchmanRolls RollDutchman(Generator& g)
{
    DutchmanRolls r{};
    r.CarriedTo.XPlane = g.Random(12) + 1;
    r.CarriedTo.YPlane = g.Random(12) + 1;
    r.GiftRoll = g.Random(100);
    if (r.GiftRoll > 90)
        r.Gift = (g.Random(99) + 1) * 100;
    return r;
}

// A caller one diagonal step from the Dutchman: two moves reach it.
struct Voyage {
    FrozenTime Clock;
    int StartX = 0, StartY = 0;
    Square Dutchman{};
    Generator AfterPlacing{};
};

// The first clock time and starting square where the Dutchman lies one
// diagonal step away and the encounter's rolls suit the scenario. With
// `redrawn`, both of the Dutchman's coordinates are drawn twice, the first
// draws falling in the caller's row and column.
Voyage FindVoyage(bool redrawn, const std::function<bool(const Voyage&)>& wanted)
{
    for (int second = 0; second < 60; ++second)
        for (int hundredths = 0; hundredths < 100; ++hundredths)
            for (int x = 1; x <= 13; ++x)
                for (int y = 1; y <= 13; ++y) {
                    Voyage v{FrozenTime{second, hundredths}, x, y};
                    v.AfterPlacing = v.Clock.Seeded();
                    int xDraws = 0, yDraws = 0;
                    v.Dutchman = PlaceDutchman(v.AfterPlacing, x, y, &xDraws, &yDraws);
                    if (std::abs(v.Dutchman.XPlane - x) != 1 || std::abs(v.Dutchman.YPlane - y) != 1)
                        continue;
                    if (redrawn ? xDraws < 2 || yDraws < 2 : xDraws + yDraws != 2)
                        continue;
                    if (wanted(v))
                        return v;
                }
    ADD_FAILURE() << "no clock time of 09:05 gives the voyage wanted";
    return {};
}

struct DutchmanCase {
    const char* Name;
    bool Redrawn;
    int Guns;
    int GiftRoll;    // the roll wanted; -1: any
    bool OntoArmada; // the Armada waits where the ship is carried to
};


// The caller's record on the user file after the call, field by field.
void ExpectStoredAs(const GameDirectory& dir, const Player& now)
{
    const Player p = ReadUserFile(dir.Read("SABR.usr")).at(0);
    EXPECT_EQ(std::tie(p.XPlane, p.YPlane, p.TurnsLeft, p.Guns, p.Crew, p.Afloat),
              std::tie(now.XPlane, now.YPlane, now.TurnsLeft, now.Guns, now.Crew, now.Afloat));
    EXPECT_EQ(p.GoldOnBoard, now.GoldOnBoard);
    EXPECT_EQ(p.GoldBuried, now.GoldBuried);
}
TEST(FlyingDutchman, CarriesTheShipOffWhereTheClockPlacedHim)
{
    const std::vector<DutchmanCase> cases = {
        {"guns taken, no gift", false, 5, 90, false},
        {"no guns, a gift, placement drawn again", true, 0, 91, false},
        {"carried onto the Armada", false, 5, -1, true},
    };
    for (const DutchmanCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Voyage v = FindVoyage(c.Redrawn, [&](const Voyage& v) {
            Generator g = v.AfterPlacing;
            const DutchmanRolls rolls = RollDutchman(g);
            if (c.GiftRoll >= 0 && rolls.GiftRoll != c.GiftRoll)
                return false;
            if (!c.OntoArmada)
                return true;
            // The Armada must not lie on the first move's square; it sinks
            // the ship (a roll of 80 or less).
            const Square firstMove{v.Dutchman.XPlane, v.StartY};
            return !(rolls.CarriedTo == firstMove) && g.Random(100) + 1 <= 80;
        });
        Generator g = v.AfterPlacing;
        const DutchmanRolls rolls = RollDutchman(g);
        const Square armada = c.OntoArmada ? rolls.CarriedTo : Square{13, 13};

        GameDirectory dir;
        const Player me{.Guns = c.Guns, .XPlane = v.StartX, .YPlane = v.StartY, .TurnsLeft = 15};
        WriteWorld(dir, World{.Players = {me}, .ArmadaX = armada.XPlane, .ArmadaY = armada.YPlane});
        auto call = CallToMenu(dir, {.FakeTime = v.Clock.FakeTime()});

        // First move: into the Dutchman's row, beside him; nothing happens.
        const char upDown = v.Dutchman.XPlane < v.StartX ? 'S' : 'N';
        const char side = v.Dutchman.YPlane < v.StartY ? 'W' : 'E';
        Player now = me;
        now.XPlane = v.Dutchman.XPlane;
        now.TurnsLeft = 14;
        Screen first(true);
        first.Echo(upDown).PrintLine(upDown == 'S' ? "Moving SOUTH..." : "Moving NORTH...", 15);
        DrawMenu(first, ViewOf(now));
        call->Type(std::string(1, upDown));
        EXPECT_EQ(call->WaitFor(MenuPrompt), first.Bytes());

        // Second move: onto the Dutchman.
        Screen s(true);
        s.Echo(side).PrintLine(side == 'W' ? "Moving WEST..." : "Moving EAST...", 15);
        s.Print("You have encountered ", 14).PrintLine("THE FLYING DUTCHMAN", 11);
        std::string log = LogLine("logged in.") + LogLine("found THE FLYING DUTCHMAN.");
        now.XPlane = rolls.CarriedTo.XPlane;
        now.YPlane = rolls.CarriedTo.YPlane;
        now.TurnsLeft = 13;
        now.Guns = 0;
        if (c.Guns > 0)
            s.PrintLine("He took all of your guns!", 15);
        if (rolls.Gift > 0) {
            s.Print("The Dutchman gave you $", 13).Print(rolls.Gift, 13);
            now.GoldOnBoard += rolls.Gift;
            log += LogLine("got a bonus!");
        }
        MenuView view = ViewOf(now);
        if (c.OntoArmada) {
            s.Print("You have encountered ", 14).PrintLine("THE SPANISH ARMADA!!", 11);
            s.PrintLine("Your ship has been sunk, your crew imprisoned and half your gold has been", 11);
            s.PrintLine("confiscated.", 11);
            log += LogLine("was sunk by the SPANISH ARMADA.");
            now.GoldOnBoard /= 2;
            now.GoldBuried /= 2;
            now.Afloat = false;
            now.TurnsLeft = 0;
            now.Crew = 0;
            view = ViewOf(now);
            view.ArmadaHere = true;
        }
        DrawMenu(s, view);
        call->Type(std::string(1, static_cast<char>(std::tolower(side))));
        EXPECT_EQ(call->WaitFor(MenuPrompt), s.Bytes());
        EXPECT_EQ(dir.Read("sabr.log"), log);

        EXPECT_EQ(QuitFromMenu(*call), 0);
        ExpectStoredAs(dir, now);
    }
}

TEST(SpanishArmada, EitherMissesTheShipOrSinksIt)
{
    struct Case {
        const char* Name;
        int Roll; // Random(100) + 1: above 80 the Armada misses the ship
        double GoldOnBoard, GoldBuried;
    };
    for (const Case c : {Case{"not spotted", 81, 500.0, 500.0}, Case{"sunk", 80, 500.0, 500.0},
                         Case{"sunk with no gold", 1, 0.0, 0.0}}) {
        SCOPED_TRACE(c.Name);
        // The caller sails south onto the Armada; the roll after the
        // Dutchman's placement decides.
        const bool sunk = c.Roll <= 80;
        const Player me{.GoldBuried = c.GoldBuried, .GoldOnBoard = c.GoldOnBoard, .XPlane = 7, .YPlane = 6};
        const FrozenTime clock = ClockWhere([&](Generator g) {
            PlaceDutchman(g, me.XPlane, me.YPlane);
            return g.Random(100) + 1 == c.Roll;
        });
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {me}, .ArmadaX = 6, .ArmadaY = 6});
        auto call = CallToMenu(dir, {.FakeTime = clock.FakeTime()});

        Player now = me;
        now.XPlane = 6;
        now.TurnsLeft = 14;
        Screen s(true);
        s.Echo('S').PrintLine("Moving SOUTH...", 15);
        s.Print("You have encountered ", 14).PrintLine("THE SPANISH ARMADA!!", 11);
        std::string log = LogLine("logged in.");
        if (sunk) {
            s.PrintLine("Your ship has been sunk, your crew imprisoned and half your gold has been", 11);
            s.PrintLine("confiscated.", 11);
            log += LogLine("was sunk by the SPANISH ARMADA.");
            now.GoldOnBoard /= 2;
            now.GoldBuried /= 2;
            now.Afloat = false;
            now.TurnsLeft = 0;
            now.Crew = 0;
        } else {
            s.PrintLine("They have not spotted you yet.  I highly recommend you move on!", 14);
            log += LogLine("saw the SPANISH ARMADA.");
        }
        MenuView view = ViewOf(now);
        view.ArmadaHere = true;
        DrawMenu(s, view);
        call->Type("s");
        EXPECT_EQ(call->WaitFor(MenuPrompt), s.Bytes());
        EXPECT_EQ(dir.Read("sabr.log"), log);

        EXPECT_EQ(QuitFromMenu(*call), 0);
        ExpectStoredAs(dir, now);
    }
}

} // namespace
} // namespace e2e
