// Sailing the 13 x 13 sea and the map of it. North and south are bounded
// (XPlane 1 south .. 13 north); east and west wrap (YPlane 1 west .. 13 east).
#include <string>

#include "data/player_record.h"
#include "door/door_link.h"
#include "game/commands.h"

namespace {

constexpr int SeaSize = 13;

// The edge of the sea to the north or south: no turn, no encounter.
void ReachEdge(const char* text)
{
    NewLine();
    PrintLine(0, 14, 0, "Beyond here be dragons!");
    Print(0, 14, 0, text);
    PressReturn();
    NewLine();
}

void RoundTheGlobe() { PrintLine(0, 13, 0, "Globe circumnavigated...the world IS ROUND!!!"); }

} // namespace

void Sail(char direction)
{
    PlayerRecord& ship = CurrentPlayer;
    if (!ship.Afloat) {
        NewLine();
        PrintLine(0, 14, 0, "     Sunken ships can't be moved.");
        return;
    }
    if (ship.TurnsLeft < 1) {
        NewLine();
        PrintLine(0, 14, 0, "     You have used all of your turns For today.");
        NewLine();
        return;
    }
    switch (direction) {
    case 'N':
        PrintLine(0, 15, 0, "Moving NORTH...");
        if (ship.XPlane >= SeaSize) {
            ReachEdge("Unable to move farther NORTH. ");
            return;
        }
        ship.XPlane = static_cast<uint16_t>(ship.XPlane + 1);
        break;
    case 'S':
        PrintLine(0, 15, 0, "Moving SOUTH...");
        if (ship.XPlane <= 1) {
            ReachEdge("Unable to move farther SOUTH. ");
            return;
        }
        ship.XPlane = static_cast<uint16_t>(ship.XPlane - 1);
        break;
    case 'E':
        PrintLine(0, 15, 0, "Moving EAST...");
        ship.YPlane = static_cast<uint16_t>(ship.YPlane + 1);
        if (ship.YPlane == SeaSize + 1) {
            RoundTheGlobe();
            ship.YPlane = 1;
        }
        break;
    case 'W':
        PrintLine(0, 15, 0, "Moving WEST...");
        ship.YPlane = static_cast<uint16_t>(ship.YPlane - 1);
        if (ship.YPlane == 0) {
            RoundTheGlobe();
            ship.YPlane = SeaSize;
        }
        break;
    default: return;
    }
    ship.TurnsLeft = static_cast<uint16_t>(ship.TurnsLeft - 1);
    MeetFlyingDutchman();
    MeetArmada();
}

void ViewMap()
{
    NewLine();
    NewLine();
    PrintLine(0, 14, 0, " _ _ _ _ _ _ _ _ _ _ _ _ _");
    for (int row = 1; row <= SeaSize; ++row) {
        for (int column = 1; column <= SeaSize; ++column) {
            Print(0, 14, 0, "|");
            if (CurrentPlayer.XPlane == SeaSize + 1 - row && CurrentPlayer.YPlane == column)
                Print(0, 15, 1, "X");
            else
                Print(0, 14, 0, "_");
        }
        PrintLine(0, 14, 0, "|");
    }
    NewLine();
    PressReturn();
}
