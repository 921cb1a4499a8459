// What the player sees at the square and around it, and the two dangers of
// the sea: the Flying Dutchman and the Spanish Armada.
#include <string>
#include <vector>

#include "common/random.h"
#include "data/caller_record.h"
#include "data/game_log.h"
#include "data/player_record.h"
#include "data/sea.h"
#include "data/ship_table.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "game/game_state.h"

SeaSquare DutchmanPosition{0, 0};

namespace {

bool AtSquare(int xPlane, int yPlane, int x, int y) { return xPlane == x && yPlane == y; }

bool AtPlayersSquare(int xPlane, int yPlane)
{
    return AtSquare(xPlane, yPlane, CurrentPlayer.XPlane, CurrentPlayer.YPlane);
}

// Raw strings with their own delimiter: the third line ends in ")".
const char* const TelescopePicture[6] = {
    R"~(          ______)~",
    R"~(         ////// \        _________ _)~",
    R"~(        /////  (-0======(___((((__(_))~",
    R"~(       |///(C    _\         \  /)~",
    R"~(        \     (__\          | |)~",
    R"~(         |  \____|          | |)~",
};

struct Direction {
    const char* Label;
    int North; // +1 north, -1 south
    int East;  // +1 east, -1 west
};

const Direction Directions[8] = {
    {"North...", 1, 0},     {"Northeast...", 1, 1},  {"East...", 0, 1},  {"Southeast...", -1, 1},
    {"South...", -1, 0},    {"Southwest...", -1, -1}, {"West...", 0, -1}, {"Northwest...", 1, -1},
};

struct Sighting {
    int X;
    int Y;
    int PirateShips = 0;
    int TreasureShips = 0;
    bool Armada = false;
};

void ReportCount(int count, const char* what)
{
    if (count <= 0)
        return;
    Print(0, 12, 0, "I see ");
    PrintInt(0, 12, 0, count);
    PrintLine(0, 12, 0, what);
}

} // namespace

void ShowVisibleHere()
{
    TargetHere = false;
    if (ExpertMode)
        NewLine();
    for (int i = 1; i <= ShipCount; ++i) {
        const ShipRecord& ship = ShipTable[i];
        if (!AtPlayersSquare(ship.XPlane, ship.YPlane))
            continue;
        if (ship.Sunk) {
            if (!ExpertMode)
                PrintLine(0, 14, 0, "     Debris from a sunken treasure ship");
        } else {
            Print(0, 14, 0, "     Treasure ship bearing $");
            PrintInt(0, 14, 0, ship.Treasure);
            PrintLine(0, 14, 0, "000 in gold and jewels");
            TargetHere = true;
        }
    }
    const std::string ownAlias = CurrentPlayer.Alias.Get();
    std::vector<PlayerRecord> here;
    ForEachPlayer([&](int32_t, const PlayerRecord& other) {
        // The square first: it rules out nearly every record more cheaply.
        if (AtPlayersSquare(other.XPlane, other.YPlane) && !(other.Alias == ownAlias))
            here.push_back(other);
        return true;
    });
    for (const PlayerRecord& other : here) {
        if (other.Afloat) {
            TargetHere = true;
            Print(0, 7, 0, "     ");
            Print(0, 14, 0, other.Alias.Get());
            if (!ExpertMode) {
                Print(0, 14, 0, " Commanding The ");
                PrintLine(0, 14, 0, other.ShipName.Get());
            }
        } else if (!ExpertMode) {
            Print(0, 14, 0, "     Debris from The ");
            Print(0, 14, 0, other.ShipName.Get());
            Print(0, 14, 0, " and ");
            Print(0, 14, 0, other.Alias.Get());
            PrintLine(0, 14, 0, " on a raft.");
        }
    }
}

void UseTelescope()
{
    if (CurrentPlayer.TurnsLeft < 1)
        return;
    if (!ExpertMode) {
        for (const char* line : TelescopePicture)
            PrintLine(0, 15, 0, line);
        NewLine();
        PrintLine(0, 15, 0, "Looking...");
    }
    CurrentPlayer.TurnsLeft = static_cast<uint16_t>(CurrentPlayer.TurnsLeft - 1);
    SavePlayer();

    // The eight squares around the ship; east-west wraps, beyond the
    // northern or southern edge nothing is ever found.
    Sighting sightings[8];
    for (int d = 0; d < 8; ++d) {
        int y = CurrentPlayer.YPlane + Directions[d].East;
        if (y == 0)
            y = 13;
        if (y == 14)
            y = 1;
        sightings[d].X = CurrentPlayer.XPlane + Directions[d].North;
        sightings[d].Y = y;
    }
    ForEachPlayer([&](int32_t, const PlayerRecord& record) {
        for (Sighting& s : sightings) {
            if (record.Afloat && AtSquare(record.XPlane, record.YPlane, s.X, s.Y))
                ++s.PirateShips;
        }
        return true;
    });
    for (Sighting& s : sightings) {
        for (int i = 1; i <= ShipCount; ++i) {
            if (!ShipTable[i].Sunk && AtSquare(ShipTable[i].XPlane, ShipTable[i].YPlane, s.X, s.Y))
                ++s.TreasureShips;
        }
        s.Armada = AtSquare(ArmadaPosition.XPlane, ArmadaPosition.YPlane, s.X, s.Y);
    }

    NewLine();
    NewLine();
    for (int d = 0; d < 8; ++d) {
        const Sighting& s = sightings[d];
        PrintLine(0, 14, 0, Directions[d].Label);
        ReportCount(s.PirateShips, " pirate ships!");
        ReportCount(s.TreasureShips, " treasure ships!");
        if (s.Armada)
            PrintLine(0, 12, 0, "I see the Spanish Armada!!");
        if (s.PirateShips == 0 && s.TreasureShips == 0 && !s.Armada)
            PrintLine(0, 12, 0, "Nothing sighted!");
        NewLine();
        if (d == 3)
            PressReturn();
    }
    PressReturn();
    NewLine();
    NewLine();
}

void PlaceFlyingDutchman()
{
    Randomize();
    do
        DutchmanPosition.XPlane = static_cast<int16_t>(Random(12) + 1);
    while (DutchmanPosition.XPlane == CurrentPlayer.XPlane);
    do
        DutchmanPosition.YPlane = static_cast<int16_t>(Random(12) + 1);
    while (DutchmanPosition.YPlane == CurrentPlayer.YPlane);
}

void MeetFlyingDutchman()
{
    if (!AtPlayersSquare(DutchmanPosition.XPlane, DutchmanPosition.YPlane))
        return;
    LogEvent("found THE FLYING DUTCHMAN.");
    Print(0, 14, 0, "You have encountered ");
    PrintLine(0, 11, 0, "THE FLYING DUTCHMAN");
    CurrentPlayer.XPlane = static_cast<uint16_t>(Random(12) + 1);
    CurrentPlayer.YPlane = static_cast<uint16_t>(Random(12) + 1);
    if (CurrentPlayer.Guns > 0) {
        CurrentPlayer.Guns = 0;
        PrintLine(0, 15, 0, "He took all of your guns!");
    }
    if (Random(100) > 90) {
        Print(0, 13, 0, "The Dutchman gave you $");
        const int gift = (Random(99) + 1) * 100;
        PrintInt(0, 13, 0, gift);
        CurrentPlayer.GoldOnBoard = CurrentPlayer.GoldOnBoard + gift;
        LogEvent("got a bonus!");
    }
}

void MeetArmada()
{
    if (!AtPlayersSquare(ArmadaPosition.XPlane, ArmadaPosition.YPlane))
        return;
    Print(0, 14, 0, "You have encountered ");
    PrintLine(0, 11, 0, "THE SPANISH ARMADA!!");
    if (Random(100) + 1 > 80) {
        PrintLine(0, 14, 0, "They have not spotted you yet.  I highly recommend you move on!");
        LogEvent("saw the SPANISH ARMADA.");
        return;
    }
    LogEvent("was sunk by the SPANISH ARMADA.");
    CurrentPlayer.GoldOnBoard = CurrentPlayer.GoldOnBoard / 2;
    CurrentPlayer.GoldBuried = CurrentPlayer.GoldBuried / 2;
    CurrentPlayer.Afloat = false;
    CurrentPlayer.TurnsLeft = 0;
    CurrentPlayer.Crew = 0;
    PrintLine(0, 11, 0, "Your ship has been sunk, your crew imprisoned and half your gold has been");
    PrintLine(0, 11, 0, "confiscated.");
}
