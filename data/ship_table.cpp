#include "data/ship_table.h"

#include <string>

#include "door/checked_files.h"

ShipRecord ShipTable[ShipCount + 1];
bool ShipTableValid = false;

void LoadShips()
{
    RecordFile file = OpenRecordsForReading("Sabrship.dat");
    ReadBytesAt(file, 0, &ShipTable[1], ShipCount * sizeof(ShipRecord));
    CloseRecords(file);
    ShipTableValid = true;
}

void SaveShips()
{
    const std::string contents(reinterpret_cast<const char*>(&ShipTable[1]), ShipCount * sizeof(ShipRecord));
    WriteWholeFile("sabrship.dat", contents);
}

void SaveShipsIfValid()
{
    if (ShipTableValid)
        SaveShips();
}
