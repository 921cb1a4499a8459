// SABR.POT: any file is a pot the real type holds, written back in its
// 17-character form and read again as the same, or a bad number (106).
#include "data/lottery_pot.h"
#include "platform/checked_files.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    FuzzKit::CatchFileErrors();
    FuzzKit::WriteFile("SABR.POT", FuzzKit::Text(data, size));
    double pot = 0;
    try {
        pot = LoadPot();
    } catch (const FuzzKit::FileError& error) {
        Expect(error.Number == InvalidNumericFormat, "a pot file error other than a bad number");
        return 0;
    }
    const std::string written = FormatPot(pot);
    Expect(written.size() == 17, "a pot outside the 17-character form");
    SavePot(pot);
    Expect(FormatPot(LoadPot()) == written, "a pot that does not read back as written");
    return 0;
}
