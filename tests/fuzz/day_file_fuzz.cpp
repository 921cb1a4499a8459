// SABR.DAY: any file either ends the run as a bad number or short file, or
// the day's work is done (or found done) and the file holds six numbers.
#include "data/game_config.h"
#include "data/maintenance.h"
#include "data/player_record.h"
#include "data/ship_table.h"
#include "platform/checked_files.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

namespace {

void LayOutWorld()
{
    PlayerRecord player{};
    player.RealName = "ANNE BONNY";
    player.Alias = "Anne";
    player.ShipName = "Revenge";
    player.GoldOnBoard = 0.0;
    player.GoldBuried = 1200.0;
    FuzzKit::WriteFile("SABR.usr", std::string(reinterpret_cast<const char*>(&player), sizeof player));
    FuzzKit::WriteFile("sabrship.dat", std::string(70, '\x01'));
    CurrentPlayer = player;
    PlayerSlot = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    FuzzKit::CatchFileErrors();
    static const bool configured = (LoadConfig(), true);
    (void)configured;
    LayOutWorld();
    FuzzKit::WriteFile("SABR.DAY", FuzzKit::Text(data, size));
    try {
        RunMaintenance();
    } catch (const FuzzKit::FileError& error) {
        Expect(error.Number == InvalidNumericFormat || error.Number == DiskReadError, "an unexpected file error");
        return 0;
    }
    // What the work leaves is read again without a fault.
    LayOutWorld();
    try {
        RunMaintenance();
    } catch (const FuzzKit::FileError&) {
        FuzzKit::Fail("the day file as the maintenance left it is unreadable");
    }
    Expect(ShipTableValid, "no ship table after the maintenance");
    return 0;
}
