// The user file's records, whatever bytes they hold: the ranking, the
// roster, the statistics, the node's name check and the daily maintenance's
// changes to every record, with a torn last record left as it was.
#include <cstring>

#include "data/game_config.h"
#include "data/maintenance.h"
#include "data/player_record.h"
#include "data/top_ten.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "sabrnode/caller_file.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    FuzzKit::CatchFileErrors();
    static const bool configured = (LoadConfig(), true);
    (void)configured;
    const std::string_view contents = FuzzKit::Text(data, size);
    FuzzKit::WriteFile("SABR.usr", contents);
    FuzzKit::WriteFile("sabrship.dat", std::string(70, '\x02'));
    const int32_t count = static_cast<int32_t>(size / sizeof(PlayerRecord));
    Expect(CountPlayers() == count, "whole records miscounted");

    const std::vector<RankedCaptain> ranking = RankCaptains();
    Expect(ranking.size() == 10, "not ten places");
    for (size_t i = 1; i < ranking.size(); ++i)
        Expect(ranking[i - 1].Score >= ranking[i].Score, "the ranking out of order");
    for (const RankedCaptain& captain : ranking)
        Expect(captain.Slot < count, "a ranked slot beyond the file");
    BulletinLines(ranking, "", "");
    GameHasPlayer(".", "ANNE BONNY");

    PlayerSlot = -1;
    if (count > 0) {
        ReadPlayer(0, &CurrentPlayer);
        DropInfo.UserName = CurrentPlayer.RealName.Get();
        FuzzKit::StartRemoteCall();
        FuzzKit::TypeKeys("\r");
        ListPlayers();
        ShowStatistics();
        FuzzKit::TakeCallerOutput();
        DropInfo.LocalMode = true;
    }

    // A day whose number no month reaches: the new day's and the new month's
    // work on every record.
    PlayerSlot = 0;
    FuzzKit::WriteFile("SABR.DAY", "1992\r\n1\r\n32\r\n5\r\n3\r\n4\r\n");
    try {
        RunMaintenance();
    } catch (const FuzzKit::FileError& error) {
        Expect(count == 0 && error.Number == DiskReadError, "the maintenance failed on a readable file");
    }
    const std::string after = FuzzKit::ReadFile("SABR.usr");
    Expect(after.size() == size, "the user file changed its size");
    Expect(after.compare(count * sizeof(PlayerRecord), std::string::npos,
                         contents.substr(count * sizeof(PlayerRecord))) == 0,
           "the torn tail changed");
    for (int32_t slot = 0; slot < count; ++slot) {
        PlayerRecord record;
        std::memcpy(&record, after.data() + slot * sizeof record, sizeof record);
        Expect(record.Afloat && record.TurnsLeft == 15 && record.GoldOnBoard == 500.0 && record.Guns == 5,
               "a record the maintenance missed");
    }
    return 0;
}
