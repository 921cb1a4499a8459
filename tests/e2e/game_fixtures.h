// Worlds for end-to-end scenarios: user files, ship tables and day files
// built from the DOS layouts, and a call brought to the command menu.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/call_driver.h"

namespace e2e {

struct Player {
    std::string RealName = "John Smith";
    std::string Alias = "Cutlass Kate";
    std::string ShipName = "Sea Wolf";
    int Guns = 5;
    double GoldBuried = 500.0;
    double GoldOnBoard = 500.0;
    int Crew = 5;
    int XPlane = 1;
    int YPlane = 1;
    bool Afloat = true;
    int Inactive = 0;
    int TurnsLeft = 15;
};

// The user file's bytes for the players, slot 0 first.
std::string UserFile(const std::vector<Player>& players);
// The players a user file holds (whole records only).
std::vector<Player> ReadUserFile(const std::string& bytes);

struct Ship {
    int XPlane = -1; // a negative square is no square at all
    int YPlane = -1;
    bool Sunk = false;
    int Treasure = 0;
};
using Ships = std::array<Ship, 10>;

std::string ShipFile(const Ships& ships);
Ships ReadShipFile(const std::string& bytes);

// The frozen clock of most scenarios: Saturday 4 July 2026, 09:05.
constexpr const char* FrozenClock = "2026-07-04 09:05:00";

// "SABR.DAY" saying that the maintenance of 4 July 2026 has run, with the
// Armada at the square given.
std::string DayFileOfFrozenDay(int armadaX = 13, int armadaY = 13);

// A world whose day has been maintained: user file, ships, day file and a
// drop file for the caller (the first player's real name unless given).
struct World {
    std::vector<Player> Players;
    Ships TreasureShips{};
    int ArmadaX = 13;
    int ArmadaY = 13;
    DropFileFields Caller{};
    // The caller is the first player unless the drop file's names differ
    // from the defaults or this is set.
    bool CallerAsGiven = false;
};
void WriteWorld(const GameDirectory& directory, const World& world);

// Starts a call for the world's caller and brings it to the first command
// prompt: the title passed, the lottery declined when offered. Returns the
// call; *upToMenu receives what the caller saw until the prompt.
std::unique_ptr<Call> CallToMenu(const GameDirectory& directory, CallOptions options = {},
                                 std::string* upToMenu = nullptr);

// The prompt that ends the full menu.
inline const std::string MenuPrompt = "     Your command, Captain:";
// The prompt that ends the expert menu.
inline const std::string ExpertPrompt = "A,B,C,D,E,G,H,I,L,N,P,Q,R,S,T,V,W,X,Y,?:";

// Ends a call at the menu: Q, the top ten declined, and the exit code.
int QuitFromMenu(Call& call);

// The directory's files without those that only coordinate calls (the lock
// file, the calls' numbers, the ships taken in calls), for a test that a
// call left the game as it was.
std::map<std::string, std::string> GameState(const GameDirectory& directory);

} // namespace e2e
