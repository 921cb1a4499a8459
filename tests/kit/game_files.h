// The game's files as a BBS and earlier calls leave them, built from the
// DOS layouts: the drop file, user files of a few named players or of
// generated ones by the hundred thousand, the ship table and the day file,
// and whole worlds of them in a game directory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/player_record.h"
#include "tests/kit/game_directory.h"

namespace kit {

// ---- The drop file ---------------------------------------------------------------

struct DropFileFields {
    std::string FirstName = "John";
    std::string LastName = "Smith";
    std::string Port = "COM1";
    std::string Graphics = "1";
    std::string Security = "10";
    std::string Minutes = "60";
};

// The drop file's twelve lines, CR LF ended.
std::string DropFile(const DropFileFields& fields = {});

// ---- User files of named players ---------------------------------------------------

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

// ---- Generated user files ------------------------------------------------------------

// The caller's name of the generated record in a slot ("Caller 000042 Smith").
std::string CallerNameOf(int32_t slot);
// Writes a user file of count valid records with unique real names, aliases
// and ship names, scores spread so that the top ten changes along the file,
// the ships spread evenly over the sea; adjust, when given, changes each
// record before it is written.
void WriteGeneratedUserFile(const std::string& path, int32_t count,
                            const std::function<void(int32_t slot, PlayerRecord&)>& adjust = {});

// The square of the caller at the menu, and how the others lie around it.
constexpr int MenuSquareX = 7;
constexpr int MenuSquareY = 7;
enum class Crowd { NobodyElse, SpreadEvenly, OneInTen };
// A generated user file for menu draws: the last player is the caller,
// afloat at the menu square with gold aboard and no cause for mutiny; the
// others keep their even spread (about one in 169 shares the caller's
// square), are moved off that square, or every tenth of them is moved onto
// it and the rest off it. Returns how many others are at the square.
int32_t WriteMenuUserFile(const std::string& path, int32_t count, Crowd crowd);

// ---- Ships, the day file and whole worlds ----------------------------------------------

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

// The directory's files without those that only coordinate calls (the lock
// file, the calls' numbers, the ships taken in calls) and the sysop's report
// file SABR.ERR, for a test that a call left the game as it was.
std::map<std::string, std::string> GameState(const GameDirectory& directory);
// The names of those files, sorted.
std::vector<std::string> GameFileNames(const GameDirectory& directory);
// The lines of the sysop's report file SABR.ERR, LF ended, without the line
// that heads each run's part ("--- date time caller"); empty when there is
// no such file.
std::string ReportFileLines(const GameDirectory& directory);

} // namespace kit
