// Sailing the 13 x 13 sea and the map of it. North and south are bounded
// (XPlane 1 south .. 13 north); east and west wrap (YPlane 1 west .. 13 east).
#include <string>

#include "data/player_record.h"
#include "door/door_link.h"
#include "game/commands.h"

namespace {

// Moves the player's ship one square and draws the sea as a grid. Sail checks that the ship is
// afloat and has turns, shifts the position in CurrentPlayer, charges the turn, and then lets the
// Dutchman and the Armada act on the new square. ViewMap reads the same position and changes
// nothing.
constexpr int SeaSize = 13;

// The edge of the sea to the north or south: no turn, no encounter.
void ReachEdge(const char* text)
{
    NewLine();
    PrintLine(Black, Yellow, Steady, "Beyond here be dragons!");
    Print(Black, Yellow, Steady, text);
    PressReturn();
    NewLine();
}

void RoundTheGlobe() { PrintLine(Black, LightMagenta, Steady, "Globe circumnavigated...the world IS ROUND!!!"); }

} // namespace

void Sail(char direction)
{
    PlayerRecord& ship = CurrentPlayer;
    if (!ship.Afloat) {
        NewLine();
        PrintLine(Black, Yellow, Steady, "     Sunken ships can't be moved.");
        return;
    }
    if (ship.TurnsLeft < 1) {
        NewLine();
        PrintLine(Black, Yellow, Steady, "     You have used all of your turns For today.");
        NewLine();
        return;
    }
    switch (direction) {
    case 'N':
        PrintLine(Black, White, Steady, "Moving NORTH...");
        if (ship.XPlane >= SeaSize) {
            ReachEdge("Unable to move farther NORTH. ");
            return;
        }
        ship.XPlane = static_cast<uint16_t>(ship.XPlane + 1);
        break;
    case 'S':
        PrintLine(Black, White, Steady, "Moving SOUTH...");
        if (ship.XPlane <= 1) {
            ReachEdge("Unable to move farther SOUTH. ");
            return;
        }
        ship.XPlane = static_cast<uint16_t>(ship.XPlane - 1);
        break;
    case 'E':
        PrintLine(Black, White, Steady, "Moving EAST...");
        ship.YPlane = static_cast<uint16_t>(ship.YPlane + 1);
        // Tested after the step: from 13 the ship reaches 14 and is put back to 1.
        if (ship.YPlane == SeaSize + 1) {
            RoundTheGlobe();
            ship.YPlane = 1;
        }
        break;
    case 'W':
        PrintLine(Black, White, Steady, "Moving WEST...");
        ship.YPlane = static_cast<uint16_t>(ship.YPlane - 1);
        // From 1 the step gives 0, which becomes 13, so the unsigned value does not drop below
        // zero.
        if (ship.YPlane == 0) {
            RoundTheGlobe();
            ship.YPlane = SeaSize;
        }
        break;
    // Any other letter leaves before the turn is charged.
    default: return;
    }
    // Charged once for all four directions; the check at the top guarantees at least 1 here.
    ship.TurnsLeft = static_cast<uint16_t>(ship.TurnsLeft - 1);
    // Must follow the move, as both meetings compare the ship's new square with their own.
    MeetFlyingDutchman();
    MeetArmada();
}

void ViewMap()
{
    NewLine();
    NewLine();
    PrintLine(Black, Yellow, Steady, " _ _ _ _ _ _ _ _ _ _ _ _ _");
    for (int row = 1; row <= SeaSize; ++row) {
        for (int column = 1; column <= SeaSize; ++column) {
            Print(Black, Yellow, Steady, "|");
            // Row 1 is the northern edge, so rows run against XPlane: XPlane 13 falls in row 1 and
            // XPlane 4 in row 10.
            if (CurrentPlayer.XPlane == SeaSize + 1 - row && CurrentPlayer.YPlane == column)
                Print(Black, White, Blinking, "X");
            else
                Print(Black, Yellow, Steady, "_");
        }
        PrintLine(Black, Yellow, Steady, "|");
    }
    NewLine();
    PressReturn();
}
