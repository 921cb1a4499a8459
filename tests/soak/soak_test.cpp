// The soak: four copies of the real game, each on a pseudo-terminal of its
// own with a drop file of its own, play scripted calls on one game
// directory at the same time, round after round, each round a new day
// whose first calls all four start at the same moment. Six captains share
// one square, four of them the lines' callers, who fight the others and
// the treasure ship there; newcomers enrol two by two under the same alias
// and ship name at once; calls play the lottery. After each round the files must hold what the calls' screens
// say they did (soak_checks.h), whatever order their steps took.
//
// SABREWAKE_SOAK_SECONDS sets how long the rounds go on (30 by default);
// for a long run, start build/tests/soak/soak_tests directly, since ctest stops
// a test after five minutes.
//
// The same soak against the game built with its locks switched off
// (sabrewake-unlocked beside this test) must find losses: that is what
// shows that the soak can fail.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "tests/kit/call_driver.h"
#include "tests/kit/game_files.h"
#include "tests/soak/soak_calls.h"
#include "tests/soak/soak_checks.h"

namespace soak {
namespace {

using namespace std::chrono_literals;

constexpr int LineCount = 4;
constexpr const char* TimeOfDay = "09:05:00";
// The game built with its locks switched off.
const std::string UnlockedTwin = SABREWAKE_BUILD_DIR "/tests/sabrewake-unlocked";

struct Captain {
    std::string FirstName, LastName, Alias, Ship;
    int Guns, Crew; // until a new month gives everyone 5 of each
};
// The captains at the square: one for each line, and two who never call,
// whom the others fight in their absence; of unequal strength, so that
// attackers win and lose.
const Captain Captains[] = {
    {"Anne", "Bonny", "Anne", "Revenge", 10, 10},     {"Mary", "Read", "Mary", "Ranger", 2, 8},
    {"Jack", "Rackham", "Calico", "Kingston", 9, 3},  {"Edward", "Low", "Ned", "Fancy", 6, 6},
    {"Black", "Bart", "Bart", "Royal Fortune", 4, 4}, {"Stede", "Bonnet", "Stede", "Adventure", 1, 9}};
constexpr int CaptainCount = sizeof Captains / sizeof Captains[0];

// The soak's first day: the fifth round starts a new month.
const std::chrono::sys_days FirstDay{std::chrono::year{2026} / std::chrono::July / 28};

Date DateOf(std::chrono::sys_days day)
{
    const std::chrono::year_month_day ymd{day};
    return Date{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                static_cast<int>(static_cast<unsigned>(ymd.day())),
                static_cast<int>(std::chrono::weekday{day}.c_encoding())};
}

std::string FakeTimeOf(const Date& date)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %s", date.Year, date.Month, date.Day, TimeOfDay);
    return text;
}

// What a soak needs to know before it starts: where the day's maintenance
// puts the treasure ships and the Armada, and which four digits the
// lottery draws, at the soak's frozen time of day (both come from a seed
// taken from the time of day alone). A call in a scratch directory tells.
struct Probe {
    SoakWorld World;
    std::string Tickets[4]; // tickets matching the draw in 0, 1, 2 and 3 digits
};

Probe ProbeTheDay(const std::string& program, std::chrono::sys_days firstDay)
{
    Probe probe;
    kit::GameDirectory scratch;
    const Date day = DateOf(firstDay);
    kit::WriteWorld(scratch,
                    {.Players = {kit::Player{.RealName = "Probe Caller", .Alias = "Probe", .ShipName = "Probe"}}});
    scratch.Write("SABR.DAY", DayFile(DateOf(firstDay - std::chrono::days{1}), 13, 13));
    const CallRecord call = RunCall(
        {.Program = program, .Directory = &scratch, .FakeTime = FakeTimeOf(day)},
        CallPlan{.FirstName = "Probe", .LastName = "Caller", .Alias = "Probe", .Ship = "Probe", .Ticket = "0000"}, 0);
    const size_t picked = call.Screen.find("Davy picked:");
    EXPECT_NE(picked, std::string::npos) << call.Screen;
    const std::string draw = picked == std::string::npos ? "0000" : call.Screen.substr(picked + 12, 4);
    // The first k digits drawn and a digit that was not drawn match in k.
    char absent = '0';
    while (draw.find(absent) != std::string::npos)
        ++absent;
    for (size_t k = 0; k < 4; ++k)
        probe.Tickets[k] = draw.substr(0, k) + std::string(4 - k, absent);

    SoakWorld& world = probe.World;
    const std::string ships = scratch.Read("sabrship.dat");
    EXPECT_EQ(ships.size(), sizeof world.Placed);
    std::memcpy(world.Placed.data(), ships.data(), std::min(ships.size(), sizeof world.Placed));
    const std::vector<std::string> dayFile = ScreenLines(scratch.Read("SABR.DAY"));
    EXPECT_GE(dayFile.size(), 6u);
    world.ArmadaX = dayFile.size() > 5 ? std::atoi(dayFile[4].c_str()) : 13;
    world.ArmadaY = dayFile.size() > 5 ? std::atoi(dayFile[5].c_str()) : 13;

    // The captains' square: one that a single treasure ship lies on, away
    // from the Armada and from where newcomers start.
    world.SquareX = 2;
    world.SquareY = 2;
    for (size_t i = 0; i < ShipCount && world.TreasureShipHere < 0; ++i) {
        const int x = world.Placed[i].XPlane, y = world.Placed[i].YPlane;
        int here = 0;
        for (const ShipRecord& ship : world.Placed)
            here += ship.XPlane == x && ship.YPlane == y ? 1 : 0;
        if (here == 1 && !(x == world.ArmadaX && y == world.ArmadaY) && !(x == 1 && y == 1)) {
            world.TreasureShipHere = static_cast<int>(i);
            world.SquareX = x;
            world.SquareY = y;
        }
    }
    for (const Captain& c : Captains)
        world.Captains.push_back(c.FirstName + " " + c.LastName);
    return probe;
}

// The calls of one line in one round: two as its captain and one as a
// newcomer, in an order that changes from round to round so that the
// day's first calls are sometimes the captains', sometimes the newcomers'.
std::vector<CallPlan> PlansOf(int round, int line, const Probe& probe, Rendezvous* shipNames)
{
    const Captain& c = Captains[line];
    const std::string r = std::to_string(round);
    const std::string l = std::to_string(line + 1);
    auto captain = [&](int call) {
        const bool plays = (round + line + call) % 2 == 0;
        return CallPlan{.FirstName = c.FirstName,
                        .LastName = c.LastName,
                        .Alias = c.Alias,
                        .Ship = c.Ship,
                        .Ticket = plays ? probe.Tickets[(round + line + call) % 4] : "",
                        .TakesTreasureShip = (round + line) % 3 == call,
                        // Sparing one changes who fights whom first.
                        .Spares = Captains[(round + 2 * line + call) % CaptainCount].Alias};
    };
    // Lines 1 and 2 pick one alias, 3 and 4 another; 1 and 3 one ship
    // name, 2 and 4 another.
    const std::string alias = (line < 2 ? "Kate " : "Jack ") + r;
    const std::string ship = (line % 2 == 0 ? "Wolf " : "Hawk ") + r;
    const CallPlan newcomer{.Kind = CallKind::Newcomer,
                            .FirstName = "Sailor",
                            .LastName = r + "-" + l,
                            .Alias = alias,
                            .FallbackAlias = alias + " L" + l,
                            .Ship = ship,
                            .FallbackShip = ship + " L" + l,
                            .Ticket = (round + line) % 2 == 1 ? probe.Tickets[(round + 2 * line + 1) % 4] : "",
                            .BeforeShipName = shipNames};
    if (round % 2 == 0)
        return {captain(0), newcomer, captain(1)};
    return {newcomer, captain(0), captain(1)};
}

void WriteSoakWorld(const kit::GameDirectory& dir, const Probe& probe, std::chrono::sys_days firstDay)
{
    const SoakWorld& world = probe.World;
    std::vector<kit::Player> players;
    for (const Captain& c : Captains)
        players.push_back(kit::Player{.RealName = c.FirstName + " " + c.LastName,
                                      .Alias = c.Alias,
                                      .ShipName = c.Ship,
                                      .Guns = c.Guns,
                                      .Crew = c.Crew,
                                      .XPlane = world.SquareX,
                                      .YPlane = world.SquareY});
    // Two players who never call, away from everyone: only the maintenance
    // touches them.
    players.push_back(kit::Player{.RealName = "Idle Ida",
                                  .Alias = "Ida",
                                  .ShipName = "Driftwood",
                                  .GoldBuried = 1200.0,
                                  .GoldOnBoard = 0.0,
                                  .XPlane = 13,
                                  .YPlane = 13});
    players.push_back(kit::Player{.RealName = "Sleepy Sam",
                                  .Alias = "Sam",
                                  .ShipName = "Hammock",
                                  .GoldBuried = 0.0,
                                  .GoldOnBoard = 300.0,
                                  .XPlane = 13,
                                  .YPlane = 7,
                                  .Afloat = false,
                                  .TurnsLeft = 0});
    kit::WriteWorld(dir, {.Players = players});
    dir.Write("SABR.DAY", DayFile(DateOf(firstDay - std::chrono::days{1}), world.ArmadaX, world.ArmadaY));
    dir.Write("SABR.POT", "10000\r\n");
    dir.Remove("DORINFO1.DEF"); // each line has its own
}

struct SoakResult {
    int Rounds = 0;
    int Calls = 0;
    // What the calls did, by the screens: battles, plays, enrolments...
    int Battles = 0, BattlesLost = 0, TreasureFights = 0, Plays = 0, Enrolments = 0, Refusals = 0;
    std::vector<Finding> Findings;
    std::map<std::string, int> RoundsWithKind; // how many rounds showed each kind of finding
};

void Tally(const std::vector<CallRecord>& calls, SoakResult* result)
{
    for (const CallRecord& call : calls) {
        ++result->Calls;
        result->Battles += static_cast<int>(call.Battles.size());
        for (const Battle& battle : call.Battles)
            result->BattlesLost += battle.AttackerWon ? 0 : 1;
        result->TreasureFights += static_cast<int>(call.TreasureFights.size());
        result->Plays += call.Lottery ? 1 : 0;
        result->Enrolments += call.Plan.Kind == CallKind::Newcomer && !call.Ship.empty() ? 1 : 0;
        result->Refusals += call.Refusals;
    }
}

// Rounds of calls on four lines, a new day each, from the first day on
// until the time is up; the lines' calls all at once, or for a check of the
// ledger itself one line after the other.
enum class Lines { AtOnce, OneAfterAnother };

struct SoakPlan {
    std::string Program;
    std::chrono::seconds Duration{0};
    int MinRounds = 1;
    int MaxRounds = 1 << 30;
    Lines How = Lines::AtOnce;
    std::chrono::sys_days FirstDay = soak::FirstDay;
};

SoakResult Soak(const SoakPlan& plan)
{
    const std::string& program = plan.Program;
    const Probe probe = ProbeTheDay(program, plan.FirstDay);
    kit::GameDirectory dir;
    WriteSoakWorld(dir, probe, plan.FirstDay);
    SoakResult result;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0;
         round < plan.MaxRounds && (round < plan.MinRounds || std::chrono::steady_clock::now() - start < plan.Duration);
         ++round) {
        Round played{.Number = round, .Today = DateOf(plan.FirstDay + std::chrono::days{round})};
        const CallSetting setting{.Program = program, .Directory = &dir, .FakeTime = FakeTimeOf(played.Today)};
        const GameFiles before = ReadGameFiles(dir);
        const bool atOnce = plan.How == Lines::AtOnce;
        Rendezvous dayBegins(LineCount);
        Rendezvous shipNames(LineCount);
        std::vector<CallRecord> calls[LineCount];
        std::vector<std::thread> lines;
        for (int line = 0; line < LineCount; ++line) {
            lines.emplace_back([&, line] {
                if (atOnce)
                    dayBegins.ArriveAndWait(30s);
                for (const CallPlan& call : PlansOf(round, line, probe, atOnce ? &shipNames : nullptr))
                    calls[line].push_back(RunCall(setting, call, line));
            });
            if (!atOnce)
                lines.back().join();
        }
        for (std::thread& line : lines)
            if (line.joinable())
                line.join();
        for (const std::vector<CallRecord>& lineCalls : calls)
            played.Calls.insert(played.Calls.end(), lineCalls.begin(), lineCalls.end());
        std::vector<Finding> findings = CheckRound(probe.World, before, ReadGameFiles(dir), played);
        if (!findings.empty()) {
            std::string calls;
            for (const CallRecord& call : played.Calls)
                calls += "\n  " + Describe(call);
            findings.push_back(Finding{"", "round " + std::to_string(round) + "'s calls:" + calls});
        }
        std::set<std::string> kinds;
        for (const Finding& finding : findings)
            kinds.insert(finding.Kind);
        for (const std::string& kind : kinds)
            if (!kind.empty())
                ++result.RoundsWithKind[kind];
        result.Findings.insert(result.Findings.end(), findings.begin(), findings.end());
        Tally(played.Calls, &result);
        result.Rounds = round + 1;
        // The next round's log starts empty, so that it holds all of that
        // round's lines (the log keeps only the last 100).
        dir.Remove("sabr.log");
    }
    return result;
}

std::chrono::seconds SoakDuration()
{
    const char* setting = std::getenv("SABREWAKE_SOAK_SECONDS");
    return std::chrono::seconds(setting ? std::max(1, std::atoi(setting)) : 30);
}

// The findings themselves, without the reports of the rounds' calls.
size_t Losses(const SoakResult& result)
{
    size_t losses = 0;
    for (const Finding& finding : result.Findings)
        losses += finding.Kind.empty() ? 0 : 1;
    return losses;
}

std::string Summary(const SoakResult& result)
{
    std::string text = std::to_string(result.Rounds) + " rounds, " + std::to_string(result.Calls) + " calls (" +
                       std::to_string(result.Battles) + " battles, " + std::to_string(result.BattlesLost) +
                       " of them lost by the attacker; " + std::to_string(result.TreasureFights) +
                       " treasure ship fights; " + std::to_string(result.Plays) + " lottery plays; " +
                       std::to_string(result.Enrolments) + " enrolments, " + std::to_string(result.Refusals) +
                       " names refused as taken); ";
    text += std::to_string(Losses(result)) + " findings";
    for (const auto& [kind, rounds] : result.RoundsWithKind)
        text += "\n  " + kind + ": in " + std::to_string(rounds) + " of " + std::to_string(result.Rounds) + " rounds";
    return text;
}

// The ledger finds nothing when each call has the files to itself: what
// it expects is what the game does.
TEST(Soak, OneLineAfterAnotherLosesNothing)
{
    // Two days, the second a new month.
    const SoakResult result = Soak({.Program = kit::SabrewakePath(),
                                    .MinRounds = 2,
                                    .MaxRounds = 2,
                                    .How = Lines::OneAfterAnother,
                                    .FirstDay = std::chrono::year{2026} / std::chrono::July / 31});
    std::cout << Summary(result) << "\n";
    for (const Finding& finding : result.Findings)
        ADD_FAILURE() << (finding.Kind.empty() ? "" : finding.Kind + ": ") << finding.What;
}

TEST(Soak, FourLinesAtOnceLoseNothing)
{
    const SoakResult result = Soak({.Program = kit::SabrewakePath(), .Duration = SoakDuration()});
    std::cout << Summary(result) << "\n";
    for (const Finding& finding : result.Findings)
        ADD_FAILURE() << (finding.Kind.empty() ? "" : finding.Kind + ": ") << finding.What;
}

// The game without its locks loses data under the same soak, or the soak
// could not tell. Every round of it so far has lost data in several ways
// (the two newcomers of one alias both pass its check before either is on
// file, so that alias is taken twice, unless one's record overwrote the
// other's); a soak in which nothing was lost, or whose calls did not all
// go their way, is tried again a few times before the test gives up.
TEST(Soak, TheGameWithoutLocksLosesData)
{
    ASSERT_TRUE(std::filesystem::exists(UnlockedTwin));
    constexpr int Attempts = 3;
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        testing::TestPartResultArray troubles;
        SoakResult result;
        {
            // What went wrong on the way (a prompt that never came) is
            // part of what the unlocked game does; it is told, not failed.
            testing::ScopedFakeTestPartResultReporter intercept(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &troubles);
            result = Soak({.Program = UnlockedTwin, .Duration = SoakDuration() / 3});
        }
        std::cout << "attempt " << attempt << ": " << Summary(result) << "\n";
        for (int i = 0; i < troubles.size(); ++i)
            std::cout << "  on the way: " << troubles.GetTestPartResult(i).message() << "\n";
        for (const Finding& finding : result.Findings)
            std::cout << "  " << (finding.Kind.empty() ? "" : finding.Kind + ": ") << finding.What << "\n";
        // Only a soak whose calls all went their way counts.
        if (troubles.size() == 0 && Losses(result) > 0)
            return;
    }
    ADD_FAILURE() << "the game without locks lost nothing in " << Attempts
                  << " soaks, or their calls did not go their way";
}

} // namespace
} // namespace soak
