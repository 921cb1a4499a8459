// Numbers as typed and as stored: every reader gives a finite value, the
// whole-number readers agree with each other, and a real reads back from
// its own printed form.
#include <cmath>
#include <cstdio>

#include "common/number_entry.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = FuzzKit::Text(data, size);
    const int64_t whole = ParseWholeNumber(text);
    int64_t stored = 0;
    Expect(TryParseWholeNumber(text, &stored) ? stored == whole : whole == 0, "the whole-number readers disagree");
    const int64_t drop = ParseDropNumber(text);
    Expect(drop >= -(int64_t{1} << 40) && drop <= (int64_t{1} << 40), "a drop-file number beyond 2^40");
    if (const auto real = TryParseRealNumber(text)) {
        Expect(std::isfinite(*real), "a real that is not finite");
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.17g", *real);
        const auto again = TryParseRealNumber(printed);
        Expect(again && *again == *real, "a real that does not read back");
    }
    Expect(std::isfinite(ParseRealNumber(text)), "a real that is not finite");
    return 0;
}
