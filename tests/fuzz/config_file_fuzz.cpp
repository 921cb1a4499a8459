// SABR.CFG: any file gives two settable values that are not comments, and
// the fixed values whatever the file holds.
#include "data/game_config.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    FuzzKit::CatchFileErrors();
    FuzzKit::WriteFile("SABR.CFG", FuzzKit::Text(data, size));
    LoadConfig();
    for (const std::string* value : {&GameConfig.DropFilePath, &GameConfig.BulletinFile}) {
        Expect(!value->empty() && value->find(';') == std::string::npos, "a comment taken for a value");
        Expect(value->find_first_of("\r\n\x1a") == std::string::npos, "a line end in a value");
        Expect(value->size() <= 4096, "a value beyond a line");
    }
    Expect(GameConfig.TurnsPerDay == 15 && GameConfig.BuyGunsPrice == 2000.0, "a fixed value changed");
    return 0;
}
