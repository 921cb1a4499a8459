// Squares of the sea that are no ship's record: the Spanish Armada's, kept by
// the daily maintenance, and the type of the Flying Dutchman's in the game.
#pragma once

#include <cstdint>

// A square of the 13 x 13 sea: XPlane north-south (1 south .. 13 north,
// bounded), YPlane east-west (1 west .. 13 east, wrapping).
struct SeaSquare {
    int16_t XPlane;
    int16_t YPlane;
};

// The Spanish Armada's square: placed once a day by the maintenance (which
// owns it), kept in "SABR.DAY", read by the encounters and the menu.
extern SeaSquare ArmadaPosition;
