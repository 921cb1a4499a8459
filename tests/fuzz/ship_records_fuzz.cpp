// The ship table's records, whatever bytes they hold: what is seen at each
// ship's square and through the telescope, and the table written back byte
// for byte; a short file is a read error (100).
#include "data/game_config.h"
#include "data/player_record.h"
#include "data/ship_table.h"
#include "platform/checked_files.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    FuzzKit::CatchFileErrors();
    static const bool configured = (LoadConfig(), FuzzKit::WriteFile("SABR.usr", ""), true);
    (void)configured;
    const std::string_view contents = FuzzKit::Text(data, size);
    FuzzKit::WriteFile("sabrship.dat", contents);
    try {
        LoadShips();
    } catch (const FuzzKit::FileError& error) {
        Expect(size < 70 && error.Number == DiskReadError, "a ship table error other than a short file");
        return 0;
    }
    PlayerSlot = -1;
    CurrentPlayer = PlayerRecord{};
    CurrentPlayer.TurnsLeft = 10;
    FuzzKit::StartRemoteCall();
    for (int i = 1; i <= ShipCount; ++i) {
        CurrentPlayer.XPlane = static_cast<uint16_t>(static_cast<int16_t>(ShipTable[i].XPlane));
        CurrentPlayer.YPlane = static_cast<uint16_t>(static_cast<int16_t>(ShipTable[i].YPlane));
        ShowVisibleHere();
        FuzzKit::TypeKeys("\r\r");
        UseTelescope();
        FuzzKit::TakeCallerOutput();
    }
    DropInfo.LocalMode = true;
    SaveShips();
    Expect(FuzzKit::ReadFile("sabrship.dat") == contents.substr(0, 70), "the table not written back as read");
    return 0;
}
