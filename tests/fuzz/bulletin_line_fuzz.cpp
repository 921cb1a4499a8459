// The bulletin's sixth line, the top captain's, made into last month's two
// lines: always the frame's fixed width around the centred name and gold.
#include "data/maintenance.h"
#include "platform/checked_files.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    std::vector<std::string> lines = SplitTextLines(FuzzKit::Text(data, size));
    lines.resize(std::max<size_t>(lines.size(), 6));
    const MonthLines month = BuildLastMonthLines(lines[5]);
    Expect(month.First.size() == 58, "the name line's width");
    Expect(month.Second.size() == 57 || month.Second.size() == 58, "the gold line's width");
    Expect(month.First.compare(0, 29, std::string(20, ' ') + "<<<      ") == 0 &&
               month.First.compare(50, 8, "     >>>") == 0,
           "the name line's frame");
    return 0;
}
