// sabrking.sco: any file gives last month's two lines in the bulletin, as
// the file holds them (cut to a line's length).
#include "data/game_config.h"
#include "data/player_record.h"
#include "data/top_ten.h"
#include "platform/checked_files.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    FuzzKit::CatchFileErrors();
    static const bool configured = (LoadConfig(), FuzzKit::WriteFile("SABR.usr", ""), true);
    (void)configured;
    PlayerSlot = -1;
    const std::string_view contents = FuzzKit::Text(data, size);
    FuzzKit::WriteFile("sabrking.sco", contents);
    WriteTopTenBulletin();
    std::vector<std::string> king = SplitTextLines(contents);
    king.resize(std::max<size_t>(king.size(), 2));
    const std::vector<std::string> bulletin = SplitTextLines(FuzzKit::ReadFile("SABRHIGH.ASC"));
    // Heading (5), no entries, the rule and the month's heading, then the two lines.
    Expect(bulletin.size() >= 9 && bulletin[7] == king[0] && bulletin[8] == king[1],
           "last month's lines not as the file holds them");
    return 0;
}
