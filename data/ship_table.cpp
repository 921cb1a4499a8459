#include "data/ship_table.h"

#include <string>

#include "common/game_files.h"
#include "door/checked_files.h"

ShipRecord ShipTable[ShipCount + 1];
bool ShipTableValid = false;

void LoadShips()
{
    RecordFile file = OpenRecordsForReading(ShipFileLoadName);
    ReadBytesAt(file, 0, &ShipTable[1], ShipCount * sizeof(ShipRecord));
    CloseRecords(file);
    ShipTableValid = true;
}

void SaveShips()
{
    const std::string contents(reinterpret_cast<const char*>(&ShipTable[1]), ShipCount * sizeof(ShipRecord));
    WriteWholeFile(ShipFileName, contents);
}

void SaveShipsIfValid()
{
    if (ShipTableValid)
        SaveShips();
}
