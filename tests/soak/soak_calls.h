// One scripted call of the soak: the real game on a pseudo-terminal of its
// own with a drop file of its own, driven through its prompts, and what the
// caller's screen says the call did (the lottery's outcome, every battle,
// the treasure ship, the maintenance, the names an enrolment ended with),
// so that the files can be checked against it exactly afterwards.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/game_directory.h"

namespace soak {

// Calls on several lines that wait for one another at one step: all arrive,
// then all go on at once. A call that never comes lets the others go on
// after the timeout (false), so that one failed call cannot hang the rest.
class Rendezvous {
public:
    explicit Rendezvous(int parties) : parties_(parties) {}
    bool ArriveAndWait(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable allHere_;
    int parties_;
    int arrived_ = 0;
};

enum class CallKind {
    Captain,  // a player on file: the lottery as planned, then A (the offers taken as planned), then Q
    Newcomer, // a caller without a record: enrolment, the lottery as planned, then Q
};

struct CallPlan {
    CallKind Kind = CallKind::Captain;
    std::string FirstName, LastName; // the drop file's caller
    // A captain's alias on file; a newcomer's names as typed: the first
    // choice, and the one typed once the game has refused it.
    std::string Alias, FallbackAlias;
    std::string Ship, FallbackShip;
    std::string Ticket;                   // four digits; empty: the lottery is declined
    bool TakesTreasureShip = false;       // a captain attacks the treasure ship at his square
    std::string Spares;                   // the one captain he does not attack
    Rendezvous* BeforeShipName = nullptr; // newcomers name their ships at the same moment
};

// A battle between two captains as the attacker's screen tells it: the
// loser's dead crew and guns thrown overboard, each paid to the winner.
struct Battle {
    std::string Attacker, Defender;
    bool AttackerWon = false;
    int CrewLost = 0;
    int GunsLost = 0;
};

// A fight with a treasure ship: won, the booty; lost, the gold on board and
// the crew that went down with the ship.
struct TreasureFight {
    bool Won = false;
    double Booty = 0;
    double GoldLost = 0;
    int CrewLost = 0;
};

struct LotteryPlay {
    int Matches = 0;
    double Prize = 0; // won back, besides the $2 paid
};

struct CallRecord {
    CallPlan Plan;
    int Line = 0;
    std::string RealName;
    std::string Alias, Ship; // as stored: the names the call played under
    int Refusals = 0;        // names the enrolment refused as taken
    int ExitCode = -1;
    bool Maintained = false; // this call ran the day's maintenance
    bool LoggedIn = false;   // the call got past its start (the log-in was logged)
    bool ReachedMenu = false;
    std::optional<LotteryPlay> Lottery;
    std::vector<TreasureFight> TreasureFights;
    std::vector<Battle> Battles;
    // The log lines the call wrote, in order.
    std::vector<std::string> LogLines;
    // The caller's screen without colour sequences.
    std::string Screen;
};

// Where and when a call runs.
struct CallSetting {
    std::string Program; // the game's binary
    const kit::GameDirectory* Directory = nullptr;
    std::string FakeTime; // a frozen clock: "2026-07-27 09:05:00"
};

// Runs the call to its end on the line's own drop file (a directory of the
// game directory named after the line) and reads its screen.
CallRecord RunCall(const CallSetting& setting, const CallPlan& plan, int line);

// The screen's text without colour sequences, one entry a line.
std::vector<std::string> ScreenLines(const std::string& caller);

} // namespace soak
