#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/maintenance.h"
#include "data/player_record.h"
#include "data/ship_table.h"
#include "data/top_ten.h"
#include "platform/file_locks.h"
#include "tests/kit/game_files.h"
#include "tests/kit/scratch_fixture.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<int>;

Bytes BytesAt(const void* data, size_t offset, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(data) + offset;
    return Bytes(p, p + count);
}

TEST(PlayerRecordLayout, FieldsLandWhereTheDosFileHasThem)
{
    PlayerRecord r{};
    r.RealName = "Anne Bonny";
    r.Alias = "Cutlass Kate";
    r.ShipName = "Sea Wolf";
    r.Guns = 0x0102;
    r.GoldBuried = 500.0;
    r.GoldOnBoard = 0.1;
    r.Crew = 7;
    r.XPlane = 13;
    r.YPlane = 0x0A0B;
    r.Afloat = true;
    r.Inactive = 0xFFFF;
    r.TurnsLeft = 15;
    r.Reserved = "----------------";
    EXPECT_EQ(BytesAt(&r, 0, 4), (Bytes{10, 'A', 'n', 'n'}));
    EXPECT_EQ(BytesAt(&r, 36, 2), (Bytes{12, 'C'}));
    EXPECT_EQ(BytesAt(&r, 57, 2), (Bytes{8, 'S'}));
    EXPECT_EQ(BytesAt(&r, 78, 2), (Bytes{0x02, 0x01}));
    EXPECT_EQ(BytesAt(&r, 80, 6), (Bytes{0x89, 0, 0, 0, 0, 0x7A}));
    EXPECT_EQ(BytesAt(&r, 86, 6), (Bytes{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}));
    EXPECT_EQ(BytesAt(&r, 92, 2), (Bytes{7, 0}));
    EXPECT_EQ(BytesAt(&r, 94, 2), (Bytes{13, 0}));
    EXPECT_EQ(BytesAt(&r, 96, 2), (Bytes{0x0B, 0x0A}));
    EXPECT_EQ(BytesAt(&r, 98, 1), (Bytes{1}));
    EXPECT_EQ(BytesAt(&r, 99, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(BytesAt(&r, 101, 2), (Bytes{15, 0}));
    EXPECT_EQ(BytesAt(&r, 103, 3), (Bytes{16, '-', '-'}));
}

TEST(PlayerRecordLayout, StringsAreClampedOnReadAndZeroedOnWrite)
{
    PlayerRecord r{};
    std::memset(&r, 0xEE, sizeof r);
    r.Alias.Length = 200; // more than the field holds
    EXPECT_EQ(r.Alias.Get().size(), 20u);
    r.Alias = "Kate";
    EXPECT_EQ(r.Alias.Get(), "Kate");
    EXPECT_EQ(BytesAt(&r, 36, 21), (Bytes{4, 'K', 'a', 't', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A name longer than the field is cut to its width.
    r.ShipName = "The Very Long Ship Name Indeed";
    EXPECT_EQ(r.ShipName.Get(), "The Very Long Ship N");
    // Any byte but 0 is true.
    r.Afloat.Byte = 2;
    EXPECT_TRUE(r.Afloat);
}

TEST(ShipRecordLayout, SevenLittleEndianBytes)
{
    ShipRecord s{};
    s.XPlane = 12;
    s.YPlane = -1;
    s.Sunk = true;
    s.Treasure = 29;
    EXPECT_EQ(BytesAt(&s, 0, 7), (Bytes{12, 0, 0xFF, 0xFF, 1, 29, 0}));
    EXPECT_EQ(static_cast<int16_t>(s.YPlane), -1);
}

TEST(LastMonthLines, CentreTheWinnerOfTheBulletin)
{
    const std::string top = std::string(20, ' ') + "1.   Cutlass Kate........  2500";
    const MonthLines lines = BuildLastMonthLines(top);
    EXPECT_EQ(lines.First, std::string(20, ' ') + "<<<" + std::string(6, ' ') + "    Cutlass Kate     " + "     >>>");
    EXPECT_EQ(lines.Second, std::string(21, ' ') + "\\\\\\" + std::string(5, ' ') + std::string(8, ' ') + "$2500" +
                                std::string(8, ' ') + "     ///");
    // An alias of 20 characters, and a short line (fewer than six lines).
    EXPECT_EQ(BuildLastMonthLines(std::string(20, ' ') + "1.   ABCDEFGHIJKLMNOPQRST  12").First,
              std::string(20, ' ') + "<<<      " + "ABCDEFGHIJKLMNOPQRST " + "     >>>");
    const MonthLines empty = BuildLastMonthLines("");
    EXPECT_EQ(empty.First, std::string(20, ' ') + "<<<      " + std::string(10, ' ') + " " + std::string(10, ' ') +
                               "     >>>");
    EXPECT_EQ(empty.Second, std::string(21, ' ') + "\\\\\\     " + std::string(10, ' ') + "$" +
                                std::string(10, ' ') + "     ///");
}

TEST(LastMonthLines, NobodyYet)
{
    const MonthLines none = NoneMonthLines();
    EXPECT_EQ(none.First, "                    <<<               None             >>>");
    EXPECT_EQ(none.First.size(), 58u);
    EXPECT_EQ(none.Second, "                     \\\\\\               $0             ///");
    EXPECT_EQ(none.Second.size(), 57u);
}

// A scratch game directory as the current directory.
class InGameDirectory : public InScratchDirectory {
protected:
    // Players by alias with their score as gold on board.
    void WritePlayers(const std::vector<std::pair<std::string, double>>& players)
    {
        std::vector<kit::Player> records;
        for (const auto& [alias, score] : players)
            records.push_back({.RealName = alias, .Alias = alias, .GoldBuried = 0.0, .GoldOnBoard = score});
        kit::WriteFile(UserFileName, kit::UserFile(records));
    }
};

std::vector<std::string> RankedAliases()
{
    std::vector<std::string> aliases;
    for (const RankedCaptain& c : RankCaptains())
        aliases.push_back(c.Score > 0 ? c.Alias : "-");
    return aliases;
}

TEST_F(InGameDirectory, RankingKeepsSlotOrderForTies)
{
    WritePlayers({{"A", 1000}, {"B", 2500}, {"C", 0}, {"D", 1000}, {"E", 2500}});
    EXPECT_EQ(RankedAliases(), (std::vector<std::string>{"B", "E", "A", "D", "-", "-", "-", "-", "-", "-"}));
}

TEST_F(InGameDirectory, ElevenTiedForTheLastPlacesKeepTheLowestSlots)
{
    std::vector<std::pair<std::string, double>> players = {{"Top", 9000}};
    for (int i = 0; i < 11; ++i)
        players.push_back({"T" + std::to_string(i), 100});
    players.push_back({"Late", 9000});
    WritePlayers(players);
    EXPECT_EQ(RankedAliases(), (std::vector<std::string>{"Top", "Late", "T0", "T1", "T2", "T3", "T4", "T5", "T6",
                                                         "T7"}));
}

// The ranking passes most records over on their gold's raw bytes: it must
// still be the ranking of every record's score decoded. Gold on board and
// buried of every size and sign, ties, debts, the largest amounts and
// none, in slot orders that raise the tenth place gradually or at once.
TEST_F(InGameDirectory, RankingIsThatOfEveryScoreDecoded)
{
    struct Gold {
        double OnBoard, Buried;
    };
    const double amounts[] = {
        0.0,  1.0,  0.5,   2.0,       3.0,        1000.0,        1000.5,  125000.0,        250000.0,
        -4.0, -1e6, 1e-30, Real48Max, -Real48Max, Real48Max / 2, 0x1p100, 0x1p100 + 0x1p61};
    uint64_t state = 12345;
    const auto next = [&] { return state = state * 6364136223846793005u + 1442695040888963407u; };
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        std::vector<Gold> golds;
        for (int i = 0; i < 3000; ++i) {
            const double a = amounts[(next() >> 33) % std::size(amounts)];
            const double b = amounts[(next() >> 33) % std::size(amounts)];
            const double scale = order == 0 ? 1.0 : order == 1 ? static_cast<double>(i) : 1.0 / (i + 1);
            golds.push_back({a * scale, (next() >> 40 & 1) ? b : b * scale});
        }
        for (double limit : {Real48Max, 250000.0, 1.0, 0.0})
            golds.push_back({limit, limit}); // ties at the top or the bottom
        std::vector<kit::Player> records;
        for (size_t i = 0; i < golds.size(); ++i)
            records.push_back({.RealName = "R" + std::to_string(i),
                               .Alias = "A" + std::to_string(i),
                               .GoldBuried = golds[i].Buried,
                               .GoldOnBoard = golds[i].OnBoard});
        kit::WriteFile(UserFileName, kit::UserFile(records));

        // Every record decoded, in slot order, the ten best kept.
        std::vector<std::pair<double, int32_t>> scores;
        int32_t slot = 0;
        ForEachPlayer([&](int32_t, const PlayerRecord& record) {
            scores.push_back({record.GoldOnBoard + record.GoldBuried, slot++});
            return true;
        });
        std::stable_sort(scores.begin(), scores.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        const std::vector<RankedCaptain> ranking = RankCaptains();
        ASSERT_EQ(ranking.size(), 10u);
        for (size_t place = 0; place < 10; ++place) {
            const bool ranked = scores[place].first > -2.0;
            EXPECT_EQ(ranking[place].Slot, ranked ? scores[place].second : -1) << place;
            EXPECT_EQ(ranking[place].Score, ranked ? scores[place].first : -2.0) << place;
        }
    }
}

TEST_F(InGameDirectory, BulletinIsLaidOutForTheBbs)
{
    WritePlayers({{"Cutlass Kate", 2500}, {"A", 1000}, {"Nobody", 0}, {"ABCDEFGHIJKLMNOPQRST", 0.5}});
    const MonthLines none = NoneMonthLines();
    const std::vector<std::string> lines = BulletinLines(RankCaptains(), none.First, none.Second);
    const std::string pad(20, ' ');
    const std::vector<std::string> expected = {
        pad + "======--------------------------======",
        pad + ">>>   Sabrewake Top Ten Captains   <<<",
        pad + "======--------------------------======",
        pad + "#    Captain's Name        Score",
        pad + "--- ---------------------  -----------",
        pad + "1.   Cutlass Kate........  2500",
        pad + "2.   A...................  1000",
        pad + "3.   ABCDEFGHIJKLMNOPQRST   1",
        pad + "======--------------------------======",
        std::string(21, ' ') + "///     High Score Last Month    \\\\\\",
        none.First,
        none.Second,
        pad + "======--------------------------======",
        pad + "Press <RETURN> to continue...\x01",
        " ",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(InGameDirectory, TenthRankIsWrittenWithTwoBlanks)
{
    std::vector<std::pair<std::string, double>> players;
    for (int i = 0; i < 10; ++i)
        players.push_back({"P" + std::to_string(i), 1000.0 - i});
    WritePlayers(players);
    const std::vector<std::string> lines = BulletinLines(RankCaptains(), "", "");
    EXPECT_EQ(lines[14], std::string(20, ' ') + "10.  P9..................  991");
    EXPECT_EQ(lines[5].substr(25, 20), "P0..................");
    EXPECT_EQ(lines[5].substr(47), "1000");
}

TEST_F(InGameDirectory, TornLastRecordIsNotAPlayer)
{
    WritePlayers({{"A", 1}, {"B", 2}});
    {
        std::ofstream out(UserFileName, std::ios::binary | std::ios::app);
        out << std::string(50, 'x');
    }
    EXPECT_EQ(CountPlayers(), 2);
    PlayerRecord r{};
    r.Alias = "C";
    EXPECT_EQ(AppendPlayer(r), 2);
    EXPECT_EQ(fs::file_size(UserFileName), 360u);
    PlayerRecord back{};
    ReadPlayer(2, &back);
    EXPECT_EQ(back.Alias.Get(), "C");
}

TEST_F(InGameDirectory, ScansVisitEveryRecordAcrossBlocks)
{
    // Two whole blocks and part of a third.
    const int count = 2 * PlayerScanBlock + 276;
    std::vector<std::pair<std::string, double>> players;
    for (int i = 0; i < count; ++i)
        players.push_back({"P" + std::to_string(i), i});
    WritePlayers(players);
    int visited = 0;
    ForEachPlayer([&](int32_t slot, const PlayerRecord& r) {
        EXPECT_EQ(r.Alias.Get(), "P" + std::to_string(slot));
        ++visited;
        return true;
    });
    EXPECT_EQ(visited, count);
}

// What another program can take of the players' lock while this one holds
// it: a process of its own asks the system without waiting; 1 for a shared
// taking that went through, 2 for one alone.
int TakenByAnotherProgram()
{
    const pid_t child = fork();
    if (child == 0) {
        int got = 0;
        const int descriptor = open(LockFileName, O_RDWR);
        for (const short type : {F_RDLCK, F_WRLCK}) {
            struct flock range {};
            range.l_type = type;
            range.l_whence = SEEK_SET;
            range.l_start = static_cast<off_t>(GameLock::Players);
            range.l_len = 1;
            if (fcntl(descriptor, F_SETLK, &range) == 0) {
                got |= type == F_RDLCK ? 1 : 2;
                range.l_type = F_UNLCK;
                fcntl(descriptor, F_SETLK, &range);
            }
        }
        _exit(got);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct HeldCase {
    const char* Name;
    bool InsideAStep; // the scan inside a step that holds the lock alone
    int Taken;        // by another program meanwhile
};

class PlayersLockHeld : public InGameDirectory, public testing::WithParamInterface<HeldCase> {};

TEST_P(PlayersLockHeld, LetsOtherProgramsReadBesideAScanThatOnlyReads)
{
    WritePlayers({{"A", 1}, {"B", 2}});
    int taken = -1;
    {
        StepJournal step;
        if (GetParam().InsideAStep)
            step.Hold(GameLock::Players);
        ForEachPlayer([&](int32_t, const PlayerRecord&) {
            taken = TakenByAnotherProgram();
            return false;
        });
    }
    EXPECT_EQ(taken, GetParam().Taken);
    EXPECT_EQ(TakenByAnotherProgram(), 1 | 2) << "let go after the scan";
}

INSTANTIATE_TEST_SUITE_P(Scans, PlayersLockHeld,
                         testing::Values(HeldCase{"Reading", false, 1}, HeldCase{"InsideAStepThatWrites", true, 0}),
                         [](const testing::TestParamInfo<HeldCase>& info) { return info.param.Name; });

// A write inside a hold that only reads would not keep other programs
// out: the run ends with DOS's lock violation instead.
TEST_F(InGameDirectory, AWriteInsideAScanThatOnlyReadsEndsTheRun)
{
    WritePlayers({{"A", 1}});
    EXPECT_EXIT(ForEachPlayer([&](int32_t slot, const PlayerRecord& record) {
                    WritePlayer(slot, record);
                    return false;
                }),
                testing::ExitedWithCode(33), "");
    PlayerRecord record{};
    ReadPlayer(0, &record);
    EXPECT_EQ(record.Alias.Get(), "A");
}

} // namespace
