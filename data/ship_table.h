// The ten treasure ships and their file "sabrship.dat": ten 7-byte records,
// ship 1 first, no header, read and written under the ships' lock.
//
// A call changes the table in memory and saves it at its end; other lines
// meanwhile take ships and, on a new day, place them anew. So the call keeps
// the table as it last read or wrote the file: where the file now differs,
// another line changed the ship, and that stands; where memory differs, this
// call took the ship, and only that goes into the file at the end. A ship
// taken is also marked at once in "sabrtook.dat", so that other lines see it
// taken before this call ends; each menu and each attack take up both files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "data/record_fields.h"
#include "platform/step_journal.h"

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
// The table written, and the ships marked taken dropped with it: at once,
// or with a step as part of it (the ships' lock held until its commit).
void SaveShips(StepJournal* step = nullptr);
// The end-of-call save: when the table is valid, the ships this call took
// written into the file as other lines left it.
void SaveShipsIfValid();
// The table in memory with what other lines changed or took since.
void RefreshShips();
// One step on the ship table under its lock: the table refreshed, then
// change(), which may take ships (and returns whether it did); the ships
// taken are marked in "sabrtook.dat" at once, or with a step at its commit
// (the ships' lock held until then). Without locks (the soak test's twin)
// the step only calls change().
void UpdateShipTable(const std::function<bool()>& change);
void UpdateShipTable(StepJournal* step, const std::function<bool()>& change);
// The file as it is now becomes the table's base, so that the table in
// memory replaces it whole at the end of the call.
void RebaseShipsOnFile();
