// The game log sabr.log, whatever it holds: the ship's log screen shows it
// page by page, and a new event leaves at most 100 lines of at most 80.
#include "data/game_config.h"
#include "data/game_log.h"
#include "data/player_record.h"
#include "platform/checked_files.h"
#include "door/door_link.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    FuzzKit::CatchFileErrors();
    static const bool configured = (LoadConfig(), true);
    (void)configured;
    // The screen for a larger log would not fit the line's buffer.
    const std::string_view contents = FuzzKit::Text(data, std::min<size_t>(size, 16384));
    FuzzKit::WriteFile("sabr.log", contents);
    CurrentPlayer = PlayerRecord{};
    CurrentPlayer.Alias = "Anne";

    // Every page's "More?" answered with Enter, then the closing Return.
    FuzzKit::StartRemoteCall();
    FuzzKit::TypeKeys(std::string(SplitTextLines(contents).size() / 24 + 1, '\r'));
    ShowShipsLog();
    FuzzKit::TakeCallerOutput();
    DropInfo.LocalMode = true;

    LogEvent("logged in.");
    const std::vector<std::string> lines = SplitTextLines(FuzzKit::ReadFile("sabr.log"));
    Expect(!lines.empty() && lines.size() <= 100, "a log beyond 100 lines");
    for (const std::string& line : lines)
        Expect(line.size() <= 80, "a log line beyond 80");
    Expect(lines.back().find("Anne logged in.") != std::string::npos, "the new event is not last");
    return 0;
}
