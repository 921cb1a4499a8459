#include "data/ship_table.h"

#include <cstring>
#include <string>

#include "common/game_files.h"
#include "platform/checked_files.h"
#include "door/door_link.h"
#include "platform/file_locks.h"

ShipRecord ShipTable[ShipCount + 1];
bool ShipTableValid = false;

namespace {

constexpr size_t ShipFileSize = ShipCount * sizeof(ShipRecord);

// The table as this call last read it from or wrote it to "sabrship.dat".
ShipRecord ShipsOnFile[ShipCount + 1];

bool SameShip(const ShipRecord& a, const ShipRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The same ship as placed, sunk or not.
bool SamePlacing(const ShipRecord& a, const ShipRecord& b)
{
    return a.XPlane == b.XPlane && a.YPlane == b.YPlane && a.Treasure == b.Treasure;
}

std::string TableBytes(const ShipRecord* ships)
{
    return std::string(reinterpret_cast<const char*>(&ships[1]), ShipFileSize);
}

void WriteTable(const char* name, const ShipRecord* ships) { WriteWholeFile(name, TableBytes(ships)); }

// A file of ten ship records into ships 1..10; false when it is missing or
// short.
bool ReadTable(const char* name, ShipRecord* ships)
{
    std::string contents;
    if (!ReadWholeFileIfThere(name, &contents) || contents.size() < ShipFileSize)
        return false;
    contents.copy(reinterpret_cast<char*>(&ships[1]), ShipFileSize);
    return true;
}

// Under the ships' lock: the ships that other lines changed in the file
// since this call read it, and those they took and hold until their end.
void TakeUpOtherLinesShips()
{
    if (!LocksInForce() || !ShipTableValid)
        return;
    ShipRecord onFile[ShipCount + 1];
    if (ReadTable(ShipFileLoadName, onFile)) {
        for (int i = 1; i <= ShipCount; ++i) {
            if (!SameShip(onFile[i], ShipsOnFile[i]))
                ShipTable[i] = ShipsOnFile[i] = onFile[i];
        }
    }
    ShipRecord taken[ShipCount + 1];
    if (ReadTable(TakenShipsFileName, taken)) {
        for (int i = 1; i <= ShipCount; ++i) {
            if (taken[i].Sunk && !ShipTable[i].Sunk && SamePlacing(taken[i], ShipTable[i])) {
                ShipTable[i].Sunk = true;
                ShipTable[i].Treasure = 0;
            }
        }
    }
}

// Under the ships' lock: each ship this call took marked in "sabrtook.dat",
// as it was placed; with a step, at its commit.
void MarkShipsTaken(StepJournal* step)
{
    ShipRecord taken[ShipCount + 1] = {};
    ReadTable(TakenShipsFileName, taken);
    for (int i = 1; i <= ShipCount; ++i) {
        if (ShipTable[i].Sunk && !ShipsOnFile[i].Sunk) {
            taken[i] = ShipsOnFile[i];
            taken[i].Sunk = true;
        }
    }
    if (step)
        step->WholeFile(TakenShipsFileName, TableBytes(taken));
    else
        WriteTable(TakenShipsFileName, taken);
}

} // namespace

void LoadShips()
{
    const LockedStep step(GameLock::Ships);
    RecordFile file = OpenRecordsForReading(ShipFileLoadName);
    ReadBytesAt(file, 0, &ShipTable[1], ShipFileSize);
    CloseRecords(file);
    std::memcpy(ShipsOnFile, ShipTable, sizeof ShipTable);
    ShipTableValid = true;
}

void SaveShips(StepJournal* step)
{
    StepJournal own;
    StepJournal& journal = step ? *step : own;
    journal.Hold(GameLock::Ships);
    journal.WholeFile(ShipFileName, TableBytes(ShipTable));
    std::memcpy(ShipsOnFile, ShipTable, sizeof ShipTable);
    // The ships taken from the table before went with it.
    if (FileExists(TakenShipsFileName)) {
        const ShipRecord none[ShipCount + 1] = {};
        journal.WholeFile(TakenShipsFileName, TableBytes(none));
    }
    if (!step)
        own.Commit();
}

void SaveShipsIfValid()
{
    if (!ShipTableValid)
        return;
    const LockedStep step(GameLock::Ships);
    ShipRecord onFile[ShipCount + 1];
    if (LocksInForce() && ReadTable(ShipFileLoadName, onFile)) {
        for (int i = 1; i <= ShipCount; ++i) {
            const bool ours = !SameShip(ShipTable[i], ShipsOnFile[i]);
            if (!ours || !SameShip(onFile[i], ShipsOnFile[i]))
                ShipTable[i] = onFile[i];
        }
    }
    WriteTable(ShipFileName, ShipTable);
    std::memcpy(ShipsOnFile, ShipTable, sizeof ShipTable);
}

void RefreshShips()
{
    const LockedStep step(GameLock::Ships);
    TakeUpOtherLinesShips();
}

void UpdateShipTable(const std::function<bool()>& change) { UpdateShipTable(nullptr, change); }

void UpdateShipTable(StepJournal* step, const std::function<bool()>& change)
{
    if (!LocksInForce()) {
        change();
        return;
    }
    if (step)
        step->Hold(GameLock::Ships);
    const LockedStep lock(GameLock::Ships);
    TakeUpOtherLinesShips();
    if (change())
        MarkShipsTaken(step);
}

void RebaseShipsOnFile()
{
    if (!LocksInForce() || !ShipTableValid)
        return;
    const LockedStep step(GameLock::Ships);
    ReadTable(ShipFileLoadName, ShipsOnFile);
}
