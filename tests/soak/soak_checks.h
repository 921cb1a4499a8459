// The soak's ledger: the game directory's files before a round of calls,
// what the calls' screens said they did, and the files after it. Whatever
// order the calls' steps took, the files after the round must be the files
// before it with the day's maintenance done once and every call's changes
// applied; each way in which they are not is a finding.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "data/player_record.h"
#include "data/ship_table.h"
#include "tests/kit/game_directory.h"
#include "tests/soak/soak_calls.h"

namespace soak {

// The shared files of a game directory as they stand.
struct GameFiles {
    std::string UserFile;
    std::string Pot;
    std::string Ships;
    std::string Day;
    std::string Log;
};
GameFiles ReadGameFiles(const kit::GameDirectory& directory);

struct Date {
    int Year = 0, Month = 0, Day = 0, DayOfWeek = 0;
};

// "SABR.DAY" as the maintenance of the day leaves it.
std::string DayFile(const Date& today, int armadaX, int armadaY);

// What stays the same for the whole soak.
struct SoakWorld {
    std::vector<std::string> Captains;        // real names of the players who fight at the square
    int SquareX = 0, SquareY = 0;             // where they fight
    std::array<ShipRecord, ShipCount> Placed; // the maintenance's treasure ships (the clock is frozen)
    int TreasureShipHere = -1;                // index of the one ship at the square, or -1
    int ArmadaX = 0, ArmadaY = 0;
};

struct Round {
    int Number = 0;
    Date Today;
    std::vector<CallRecord> Calls;
};

// One way in which the files do not hold what the calls did.
struct Finding {
    std::string Kind; // a short name, for the count of each kind
    std::string What;
};

std::vector<Finding> CheckRound(const SoakWorld& world, const GameFiles& before, const GameFiles& after,
                                const Round& round);

// What a call did, in a line, for the report of a round with findings.
std::string Describe(const CallRecord& call);

// The whole records of a user file.
std::vector<PlayerRecord> Records(const std::string& userFile);

// The amount written in the pot file (10000 for a file not yet made).
double PotOf(const std::string& potFile);

// The crew's death and the gun's loss pay this much each to the winner of a
// battle (the price list of the configuration that the soak writes).
constexpr double BattleReward = 500.0;

} // namespace soak
