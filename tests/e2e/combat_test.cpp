// Combat end to end: the offers at the caller's square in their order,
// battles against treasure ships and players won and lost with the rolls
// foreseen from a frozen clock, and what the user file, the ship table and
// the log hold afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "tests/e2e/expected_screen.h"
#include "tests/e2e/random_trace.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

std::string LogLine(const std::string& text) { return "09:05 - Cutlass Kate " + text + "\r\n"; }

Player Pirate(const std::string& alias, int x = 5, int y = 5)
{
    return Player{.RealName = alias + " Senior", .Alias = alias, .ShipName = alias + "'s Ship", .XPlane = x,
                  .YPlane = y};
}

void Bearing(Screen& s, int treasure)
{
    s.Print("     Treasure ship bearing $", 14).Print(treasure, 14).PrintLine("000 in gold and jewels", 14);
}
void Debris(Screen& s) { s.PrintLine("     Debris from a sunken treasure ship", 14); }
void ListAfloat(Screen& s, const Player& p)
{
    s.Print("     ", 7).Print(p.Alias, 14).Print(" Commanding The ", 14).PrintLine(p.ShipName, 14);
}
void ListRaft(Screen& s, const Player& p)
{
    s.Print("     Debris from The ", 14).Print(p.ShipName, 14).Print(" and ", 14).Print(p.Alias, 14);
    s.PrintLine(" on a raft.", 14);
}
void OfferShip(Screen& s, int treasure, char answer)
{
    s.Print("     Attack treasure ship bearing $", 14).Print(treasure, 14).Print("000? (Y/N):", 14);
    s.PrintLine(std::string(1, answer), 14);
}
void OfferPlayer(Screen& s, const Player& p, char answer)
{
    s.Print("     Attack ", 11).Print(p.Alias, 11).Print("? (y/N) ", 11).PrintLine(std::string(1, answer), 14);
}

TEST(Attack, WithNobodyToFightOrASunkShipOnlyAnswers)
{
    struct Case {
        const char* Name;
        bool Afloat;
        Ships TreasureShips;
        std::vector<Player> Others;
        const char* Answer;
    };
    Ships none{};
    Ships sunkHere{};
    sunkHere[2] = Ship{5, 5, true, 0};
    Ships afloatHere{};
    afloatHere[9] = Ship{5, 5, false, 4};
    Player wreck = Pirate("Calico Jack");
    wreck.Afloat = false;
    const std::vector<Case> cases = {
        {"nobody", true, none, {Pirate("Kidd", 5, 6)}, "     No one here to attack!"},
        {"nobody, sunk", false, none, {}, "     No one here to attack!"},
        {"only wrecks", true, sunkHere, {wreck}, "     No one here to attack!"},
        {"sunk beside a treasure ship", false, afloatHere, {}, "     You're sunk...you can't attack."},
        {"sunk beside a player", false, none, {Pirate("Kidd")}, "     You're sunk...you can't attack."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameDirectory dir;
        const Player me{.XPlane = 5, .YPlane = 5, .Afloat = c.Afloat};
        std::vector<Player> players = {me};
        players.insert(players.end(), c.Others.begin(), c.Others.end());
        WriteWorld(dir, World{.Players = players, .TreasureShips = c.TreasureShips});
        auto call = CallToMenu(dir);
        call->Type("a");
        const std::string seen = call->WaitFor(MenuPrompt);
        Screen s(true);
        s.Echo('A').PrintLine(c.Answer, 11);
        EXPECT_EQ(seen.substr(0, s.Bytes().size()), s.Bytes());
        EXPECT_EQ(QuitFromMenu(*call), 0);
        EXPECT_EQ(dir.Read("sabrship.dat"), ShipFile(c.TreasureShips));
        EXPECT_EQ(dir.Read("SABR.usr").substr(120), UserFile(players).substr(120));
    }
}

// Treasure ships 2 and 5 lie at the caller's square, with a wreck between
// them; Blackbeard is there too.
struct TreasureWorld {
    Player Me{.Crew = 10, .XPlane = 5, .YPlane = 5};
    Player Blackbeard = Pirate("Blackbeard");
    Ships TreasureShips = [] {
        Ships ships{};
        ships[1] = Ship{5, 5, false, 7};
        ships[2] = Ship{5, 6, false, 4};
        ships[3] = Ship{5, 5, true, 0};
        ships[4] = Ship{5, 5, false, 20};
        return ships;
    }();
};

TEST(Attack, OffersTreasureShipsInTableOrderThenPlayers)
{
    GameDirectory dir;
    const TreasureWorld w;
    WriteWorld(dir, World{.Players = {w.Me, w.Blackbeard}, .TreasureShips = w.TreasureShips});
    auto call = CallToMenu(dir);
    // Any key but Y declines.
    Screen s(true);
    s.Echo('A');
    OfferShip(s, 7, 'N');
    OfferShip(s, 20, 'N');
    OfferPlayer(s, w.Blackbeard, 'N');
    MenuView view = ViewOf(w.Me);
    view.Here = [&](Screen& s) {
        Bearing(s, 7);
        Debris(s);
        Bearing(s, 20);
        ListAfloat(s, w.Blackbeard);
    };
    DrawMenu(s, view);
    call->Type("a");
    std::string seen = call->WaitFor("(Y/N):");
    call->Type("n");
    seen += call->WaitFor("(Y/N):");
    call->Type("q");
    seen += call->WaitFor("? (y/N) ");
    call->Type("\r");
    seen += call->WaitFor(MenuPrompt);
    EXPECT_EQ(seen, s.Bytes());
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(dir.Read("sabrship.dat"), ShipFile(w.TreasureShips));
    EXPECT_EQ(dir.Read("SABR.usr").substr(120), UserFile({w.Blackbeard}));
    EXPECT_EQ(dir.Read("sabr.log"), LogLine("logged in."));
}

// After the Dutchman's placement: Random(99) + 1 above 33 wins; a lost battle
// then draws the dead, Random(crew), and Random(5) instead when that gives
// more than 5.
struct TreasureRolls {
    int Roll = 0;
    bool Won = false;
    int FirstDead = 0;
    int Dead = 0;
};

TreasureRolls RollTreasureBattle(Generator& g, const Player& me)
{
    TreasureRolls r;
    PlaceDutchman(g, me.XPlane, me.YPlane);
    r.Roll = g.Random(99) + 1;
    r.Won = r.Roll > 33;
    if (!r.Won) {
        r.FirstDead = g.Random(me.Crew);
        r.Dead = r.FirstDead > 5 ? g.Random(5) : r.FirstDead;
    }
    return r;
}

TEST(Attack, TreasureShipBattlesWonAndLost)
{
    struct Case {
        const char* Name;
        int Roll; // Random(99) + 1: above 33 wins
        int Crew;
    };
    for (const Case c : {Case{"won", 34, 10}, Case{"lost", 33, 10}, Case{"lost without crew", 1, 0}}) {
        SCOPED_TRACE(c.Name);
        TreasureWorld w;
        w.Me.Crew = c.Crew;
        // The cap of 5 dead shows when the first draw of the dead exceeds 5.
        const FrozenTime clock = ClockWhere([&](Generator g) {
            const TreasureRolls r = RollTreasureBattle(g, w.Me);
            return r.Roll == c.Roll && (r.Won || c.Crew == 0 || (r.FirstDead > 5 && r.Dead > 0));
        });
        Generator g = clock.Seeded();
        const int dead = RollTreasureBattle(g, w.Me).Dead;
        const bool won = c.Roll > 33;

        GameDirectory dir;
        WriteWorld(dir, World{.Players = {w.Me, w.Blackbeard}, .TreasureShips = w.TreasureShips});
        auto call = CallToMenu(dir, {.FakeTime = clock.FakeTime()});

        Screen s(true);
        s.Echo('A');
        OfferShip(s, 7, 'Y');
        s.PrintLine("Attacking ship.", 14);
        Player me = w.Me;
        Ships ships = w.TreasureShips;
        std::string log = LogLine("logged in.");
        MenuView view;
        if (won) {
            s.Print("You sank them and got $", 14).Print(7, 14).PrintLine("000 in booty!", 14);
            // The next ship and the player are still offered.
            OfferShip(s, 20, 'N');
            OfferPlayer(s, w.Blackbeard, 'N');
            me.GoldOnBoard += 7000.0;
            ships[1] = Ship{5, 5, true, 0};
            log += LogLine("sank a treasure ship!");
            view = ViewOf(me);
            view.Here = [&](Screen& s) {
                Debris(s);
                Debris(s);
                Bearing(s, 20);
                ListAfloat(s, w.Blackbeard);
            };
        } else {
            s.PrintLine("They sank your ship.", 14);
            s.Print("You lost your treasure of $500.00", 14).NewLine();
            s.Print("and ", 14).Print(dead, 14).PrintLine(" members of your crew.", 14);
            me.Afloat = false;
            me.GoldOnBoard = 0.0;
            me.Crew -= dead;
            me.TurnsLeft = 0;
            log += LogLine("attacked a treasure ship and lost.");
            view = ViewOf(me);
            view.Here = [&](Screen& s) {
                Bearing(s, 7);
                Debris(s);
                Bearing(s, 20);
                ListAfloat(s, w.Blackbeard);
            };
        }
        DrawMenu(s, view);

        call->Type("a");
        std::string seen = call->WaitFor("(Y/N):");
        call->Type("y");
        if (won) {
            seen += call->WaitFor("(Y/N):");
            call->Type("n");
            seen += call->WaitFor("? (y/N) ");
            call->Type("n");
        }
        seen += call->WaitFor(MenuPrompt);
        EXPECT_EQ(seen, s.Bytes());
        EXPECT_EQ(dir.Read("sabr.log"), log);
        // The caller's record is written at once; the ship table at the
        // call's end.
        EXPECT_EQ(dir.Read("SABR.usr"), UserFile({me, w.Blackbeard}));
        EXPECT_EQ(dir.Read("sabrship.dat"), ShipFile(w.TreasureShips));

        EXPECT_EQ(QuitFromMenu(*call), 0);
        EXPECT_EQ(dir.Read("sabrship.dat"), ShipFile(ships));
        const Player p = ReadUserFile(dir.Read("SABR.usr")).at(0);
        EXPECT_EQ(std::tie(p.Afloat, p.Crew, p.TurnsLeft, p.Guns), std::tie(me.Afloat, me.Crew, me.TurnsLeft, me.Guns));
        EXPECT_EQ(p.GoldOnBoard, me.GoldOnBoard);
        EXPECT_LE(w.Me.Crew - p.Crew, 5);
        EXPECT_EQ(dir.Read("SABR.usr").substr(120), UserFile({w.Blackbeard}));
    }
}

// A battle with a treasure ship, won or lost, and how the caller leaves in
// the pause after "Attacking ship.": the line dropped, or SIGHUP from the
// BBS.
struct LeftInThePause {
    const char* Name;
    bool Won;
    bool ByHangupSignal;
};

class HangupAfterAttackingShip : public testing::TestWithParam<LeftInThePause> {};

// The battle is decided once the caller has said Y: hanging up in the pause
// does not call it off. It is fought, written and logged, and the call then
// ends as a lost carrier, its end saving the ship table.
TEST_P(HangupAfterAttackingShip, KeepsTheBattlesOutcome)
{
    const LeftInThePause& c = GetParam();
    const TreasureWorld w;
    const FrozenTime clock = ClockWhere([&](Generator g) { return RollTreasureBattle(g, w.Me).Won == c.Won; });
    Generator g = clock.Seeded();
    const TreasureRolls rolls = RollTreasureBattle(g, w.Me);

    GameDirectory dir;
    WriteWorld(dir, World{.Players = {w.Me, w.Blackbeard}, .TreasureShips = w.TreasureShips});
    auto call = CallToMenu(dir, {.FakeTime = clock.FakeTime()});
    call->Type("a");
    call->WaitFor("(Y/N):");
    call->Type("y");
    call->WaitFor("Attacking ship.\r\n");
    if (c.ByHangupSignal)
        call->Signal(SIGHUP);
    else
        call->Hangup();
    EXPECT_EQ(call->Wait(), 1);

    Player me = w.Me;
    Ships ships = w.TreasureShips;
    std::string log = LogLine("logged in.");
    if (c.Won) {
        me.GoldOnBoard += 7000.0;
        ships[1] = Ship{5, 5, true, 0};
        log += LogLine("sank a treasure ship!");
    } else {
        me.Afloat = false;
        me.GoldOnBoard = 0.0;
        me.Crew -= rolls.Dead;
        me.TurnsLeft = 0;
        log += LogLine("attacked a treasure ship and lost.");
    }
    EXPECT_EQ(dir.Read("SABR.usr"), UserFile({me, w.Blackbeard}));
    EXPECT_EQ(dir.Read("sabrship.dat"), ShipFile(ships));
    EXPECT_EQ(dir.Read("sabr.log"), log);
}

INSTANTIATE_TEST_SUITE_P(Attack, HangupAfterAttackingShip,
                         testing::Values(LeftInThePause{"WonLineDropped", true, false},
                                         LeftInThePause{"WonSighup", true, true},
                                         LeftInThePause{"LostLineDropped", false, false},
                                         LeftInThePause{"LostSighup", false, true}),
                         [](const testing::TestParamInfo<LeftInThePause>& info) { return info.param.Name; });

TEST(Attack, BattlesBetweenPlayersWriteBothRecordsAtOnce)
{
    struct Case {
        const char* Name;
        Player Us, Them;
        std::function<bool(const BattleRolls&)> Wanted;
    };
    const auto at = [](Player p, int crew, int guns, double gold) {
        p.Crew = crew;
        p.Guns = guns;
        p.GoldOnBoard = gold;
        p.GoldBuried = 0.0;
        return p;
    };
    const Player me{.XPlane = 5, .YPlane = 5, .TurnsLeft = 12};
    const std::vector<Case> cases = {
        // Strengths 10 (5 crew, 8 guns) and 13 (8 crew, 5 guns).
        {"won, with their losses", at(me, 5, 8, 500.0), at(Pirate("Blackbeard"), 8, 5, 300.0),
         [](const BattleRolls& r) { return r.Won && r.CrewLost > 0 && r.GunsRoll == 76 && r.GunsLost > 0; }},
        // Strength 1 for no crew and no guns; no gold and no losses to show:
        // the crew roll gives 0 and the guns roll comes up with 0.
        {"won by a crew of none", at(me, 0, 0, 500.0), at(Pirate("Blackbeard"), 3, 4, 0.0),
         [](const BattleRolls& r) { return r.Won && r.CrewLost == 0 && r.GunsRolled && r.GunsLost == 0; }},
        {"lost, with our losses", at(me, 8, 5, 500.0), at(Pirate("Blackbeard"), 0, 0, 100.0),
         [](const BattleRolls& r) { return !r.Won && r.CrewLost > 0 && r.GunsLost > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const FrozenTime clock = ClockWhere([&](Generator g) {
            PlaceDutchman(g, c.Us.XPlane, c.Us.YPlane);
            return c.Wanted(RollBattle(g, c.Us, c.Them));
        });
        Generator g = clock.Seeded();
        PlaceDutchman(g, c.Us.XPlane, c.Us.YPlane);
        const BattleRolls rolls = RollBattle(g, c.Us, c.Them);

        // Slot 0 is Blackbeard, slot 1 the caller, slot 2 a record with the
        // caller's alias (never offered), slot 3 Long Ben, offered only while
        // the caller has not lost.
        Player impostor = Pirate("Cutlass Kate");
        impostor.RealName = "Jack Sparrow";
        const Player longBen = Pirate("Long Ben");
        Player us = c.Us;
        us.RealName = "Jane Doe";
        GameDirectory dir;
        const std::vector<Player> players = {c.Them, us, impostor, longBen};
        WriteWorld(dir, World{.Players = players, .Caller = {.FirstName = "Jane", .LastName = "Doe"}});
        auto call = CallToMenu(dir, {.FakeTime = clock.FakeTime()});

        Screen s(true);
        s.Echo('A');
        OfferPlayer(s, c.Them, 'Y');
        s.Print("     The odds in the battle are US:", 14).Print(BattleStrength(c.Us), 14).Print(" to THEM:", 14);
        s.Print(BattleStrength(c.Them), 14).NewLine();
        Player after = us;
        Player them = c.Them;
        std::string log = LogLine("logged in.");
        if (rolls.Won) {
            s.PrintLine("     We won!", 14);
            if (them.GoldOnBoard > 0)
                s.PrintLine("     We got their gold!", 14);
            if (rolls.CrewLost > 0)
                s.Print("     They lost ", 14).Print(rolls.CrewLost, 14).PrintLine(" members of their crew.", 14);
            if (rolls.GunsLost > 0)
                s.Print("     They dropped ", 14).Print(rolls.GunsLost, 14).PrintLine(" guns overboard.", 14);
            OfferPlayer(s, longBen, 'N');
            after.GoldOnBoard += 500.0 * (rolls.CrewLost + rolls.GunsLost) + them.GoldOnBoard;
            them.Crew -= rolls.CrewLost;
            them.Guns -= rolls.GunsLost;
            them.Afloat = false;
            them.TurnsLeft = 0;
            them.GoldOnBoard = 0.0;
            log += LogLine("attacked Blackbeard and won!");
        } else {
            s.PrintLine("     They won!", 14);
            if (after.GoldOnBoard > 0)
                s.PrintLine("     They got our gold!", 14);
            if (rolls.CrewLost > 0)
                s.Print("     We lost ", 14).Print(rolls.CrewLost, 14).PrintLine(" members of our crew!", 14);
            if (rolls.GunsLost > 0)
                s.Print("     We dropped ", 14).Print(rolls.GunsLost, 14).PrintLine(" guns overboard!", 14);
            them.GoldOnBoard += 500.0 * (rolls.CrewLost + rolls.GunsLost) + after.GoldOnBoard;
            after.Crew -= rolls.CrewLost;
            after.Guns -= rolls.GunsLost;
            after.Afloat = false;
            after.TurnsLeft = 0;
            after.GoldOnBoard = 0.0;
            log += LogLine("attacked Blackbeard and lost!");
        }
        MenuView view = ViewOf(after);
        view.Here = [&](Screen& s) {
            if (them.Afloat)
                ListAfloat(s, them);
            else
                ListRaft(s, them);
            ListAfloat(s, longBen);
        };
        DrawMenu(s, view);

        call->Type("a");
        std::string seen = call->WaitFor("? (y/N) ");
        call->Type("Y");
        if (rolls.Won) {
            seen += call->WaitFor("? (y/N) ");
            call->Type("n");
        }
        seen += call->WaitFor(MenuPrompt);
        EXPECT_EQ(seen, s.Bytes());
        EXPECT_EQ(dir.Read("sabr.log"), log);

        // Both records are on the file before the call ends.
        const std::vector<Player> onFile = ReadUserFile(dir.Read("SABR.usr"));
        ASSERT_EQ(onFile.size(), 4u);
        for (const auto& [got, want] : {std::pair{onFile[0], them}, std::pair{onFile[1], after}}) {
            SCOPED_TRACE(want.Alias);
            EXPECT_EQ(std::tie(got.Crew, got.Guns, got.Afloat, got.TurnsLeft, got.XPlane, got.YPlane),
                      std::tie(want.Crew, want.Guns, want.Afloat, want.TurnsLeft, want.XPlane, want.YPlane));
            EXPECT_EQ(got.GoldOnBoard, want.GoldOnBoard);
            EXPECT_EQ(got.GoldBuried, want.GoldBuried);
        }
        EXPECT_EQ(dir.Read("SABR.usr").substr(240), UserFile({impostor, longBen}));
        EXPECT_EQ(QuitFromMenu(*call), 0);
        EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr")).at(0).GoldOnBoard, them.GoldOnBoard);
    }
}

} // namespace
} // namespace e2e
