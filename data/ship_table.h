// The ten treasure ships and their file "sabrship.dat": ten 7-byte records,
// ship 1 first, no header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/record_fields.h"

struct ShipRecord {
    Integer16 XPlane;    // placed at 2..12
    Integer16 YPlane;    // placed at 1..12
    Flag Sunk;           // taken by a player; shows only as debris
    Integer16 Treasure;  // cargo in thousands of gold, 1..29
};

static_assert(sizeof(ShipRecord) == 7);
static_assert(offsetof(ShipRecord, XPlane) == 0);
static_assert(offsetof(ShipRecord, YPlane) == 2);
static_assert(offsetof(ShipRecord, Sunk) == 4);
static_assert(offsetof(ShipRecord, Treasure) == 5);

constexpr int ShipCount = 10;

// The treasure ships, numbered 1 to 10 (element 0 is not used); placed by
// the daily maintenance or loaded, changed by sightings and attacks.
extern ShipRecord ShipTable[ShipCount + 1];
// True once the table was loaded or placed in this run; only then may it be
// written.
extern bool ShipTableValid;

void LoadShips();
void SaveShips();
// The end-of-call save: SaveShips when the table is valid.
void SaveShipsIfValid();
