// Benchmarks of the game data on generated user files of 1,000, 10,000 and
// 100,000 players (the whole-file passes also at 1,000,000): finding the
// caller, a full scan, the daily maintenance, the top ten, and the command
// menu's draw with its scan of the user file; and the floors they are
// measured against, reading the file through and rewriting it in place.
// Each user file has a scratch game directory of its own; the calls run as
// in a local call, whose screen copy (standard output) is sent to /dev/null
// here.
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "data/game_config.h"
#include "data/maintenance.h"
#include "data/player_record.h"
#include "data/ship_table.h"
#include "data/top_ten.h"
#include "data/user_file.h"
#include "platform/checked_files.h"
#include "door/door_link.h"
#include "platform/platform.h"
#include "game/commands.h"
#include "game/game_state.h"

// The game's call flags, which the game program's main file defines.
bool CheatMode = false;
bool ExpertMode = false;
bool CrewRestless = false;
bool IdentityChanged = false;
bool TargetHere = false;

namespace bench {
namespace {

// The game directories by player count and the kind of user file: the
// generated one, or one of the menu's crowds.
// The replacement floor has a generated file of its own: a file written
// anew is held in the page cache in larger pieces, which read faster, and
// the others must read the file as it was generated.
enum class UserFileKind { Generated, MenuNobodyElse, MenuSpreadEvenly, MenuOneInTen, Replaced };
std::map<std::pair<int64_t, UserFileKind>, std::string> GameDirectories;
// How many others share the caller's square in each menu user file.
std::map<std::pair<int64_t, UserFileKind>, int32_t> OthersHere;

// Enters the game directory of a user file of count players, making it the
// first time, and makes the last player the caller (the worst case of the
// name search).
void EnterGame(int64_t count, UserFileKind kind = UserFileKind::Generated)
{
    std::string& directory = GameDirectories[{count, kind}];
    if (directory.empty()) {
        directory = MakeScratchDirectory();
        if (Platform::ChangeDirectory(directory) != 0)
            std::exit(1);
        LoadConfig();
        if (kind == UserFileKind::Generated || kind == UserFileKind::Replaced)
            WriteGeneratedUserFile(UserFileName, static_cast<int32_t>(count));
        else
            OthersHere[{count, kind}] = WriteMenuUserFile(UserFileName, static_cast<int32_t>(count),
                                                          kind == UserFileKind::MenuNobodyElse     ? Crowd::NobodyElse
                                                          : kind == UserFileKind::MenuSpreadEvenly ? Crowd::SpreadEvenly
                                                                                                   : Crowd::OneInTen);
    }
    if (Platform::ChangeDirectory(directory) != 0)
        std::exit(1);
    LoadConfig();
    DropInfo.UserName = CallerNameOf(static_cast<int32_t>(count - 1));
    PlayerSlot = static_cast<int32_t>(count - 1);
    ReadPlayer(PlayerSlot, &CurrentPlayer);
}

// The read floor of the user file as the runs just left it, in the page
// cache as they read it (how a file was written decides how fast it reads
// from the cache): the fastest of five reads through.
void NoteReadFloor(benchmark::State& state)
{
    double fastest = FastestReadThrough(UserFileName);
    for (int i = 1; i < 5; ++i)
        fastest = std::min(fastest, FastestReadThrough(UserFileName));
    state.counters["read_floor_ms"] = fastest;
}

// Memory taken beyond what the process held before: peak RSS during the
// runs less the RSS at their start.
class RssGrowth {
public:
    RssGrowth() : before_(StatusKilobytes("VmRSS")), reset_(ResetPeakRss()) {}
    void Report(benchmark::State& state) const
    {
        if (reset_ && before_ >= 0)
            state.counters["rss_growth_kB"] = static_cast<double>(StatusKilobytes("VmHWM") - before_);
    }

private:
    long before_;
    bool reset_;
};

// A "SABR.DAY" whose date is not today: last year, day 0 (a new day and,
// only on the 1st, a new month) or day 32 (always a new month too).
void WriteStaleDayFile(int day)
{
    const Platform::ClockReading today = Platform::ReadClock();
    WriteTextLines("SABR.DAY", {std::to_string(today.Year - 1), std::to_string(today.Month), std::to_string(day),
                                std::to_string(today.DayOfWeek), "13", "13"});
}

void FindingTheCaller(benchmark::State& state)
{
    EnterGame(state.range(0));
    const RssGrowth growth;
    for (auto _ : state) {
        PlayerSlot = -1;
        FindPlayer();
    }
    if (PlayerSlot != state.range(0) - 1)
        state.SkipWithError("FindPlayer found the wrong slot");
    growth.Report(state);
}

// The same with the user file out of the page cache, as for the first
// call after the file was last read long ago.
void FindingTheCallerFromDisk(benchmark::State& state)
{
    EnterGame(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const int file = open(UserFileName, O_RDONLY);
        fdatasync(file);
        posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
        close(file);
        state.ResumeTiming();
        PlayerSlot = -1;
        FindPlayer();
    }
    if (PlayerSlot != state.range(0) - 1)
        state.SkipWithError("FindPlayer found the wrong slot");
}

void ScanningEveryPlayer(benchmark::State& state)
{
    EnterGame(state.range(0));
    const RssGrowth growth;
    int64_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        ForEachPlayer([&](int32_t, const PlayerRecord& record) {
            seen += record.Afloat ? 1 : 0;
            return true;
        });
        benchmark::DoNotOptimize(seen);
    }
    growth.Report(state);
}

// The full menu of a caller at the menu square (ShowMenu, with the list of
// the ships there from a scan of the user file), on a day whose treasure
// ships are at no square and whose Armada is at 13,13.
void DrawingTheMenu(benchmark::State& state)
{
    const UserFileKind kinds[] = {UserFileKind::MenuNobodyElse, UserFileKind::MenuSpreadEvenly,
                                  UserFileKind::MenuOneInTen};
    const UserFileKind kind = kinds[state.range(1)];
    EnterGame(state.range(0), kind);
    for (ShipRecord& ship : ShipTable) {
        ship = ShipRecord{};
        ship.XPlane = -1;
        ship.YPlane = -1;
    }
    ArmadaPosition = SeaSquare{13, 13};
    ExpertMode = false;
    DropInfo.AnsiGraphics = true;
    const RssGrowth growth;
    for (auto _ : state)
        ShowMenu();
    DropInfo.AnsiGraphics = false;
    const int32_t here = OthersHere[{state.range(0), kind}];
    if (here == 0 && TargetHere)
        state.SkipWithError("ShowMenu saw a target where there is none");
    state.counters["others_here"] = static_cast<double>(here);
    growth.Report(state);
    NoteReadFloor(state);
}

void Maintaining(benchmark::State& state, int staleDay)
{
    EnterGame(state.range(0));
    const RssGrowth growth;
    for (auto _ : state) {
        state.PauseTiming();
        WriteStaleDayFile(staleDay);
        state.ResumeTiming();
        RunMaintenance();
    }
    growth.Report(state);
}

void RunningTheDailyMaintenance(benchmark::State& state) { Maintaining(state, 0); }
void RunningTheMaintenanceOfANewMonth(benchmark::State& state) { Maintaining(state, 32); }

void WritingTheTopTen(benchmark::State& state)
{
    EnterGame(state.range(0));
    const RssGrowth growth;
    for (auto _ : state)
        WriteTopTenBulletin();
    growth.Report(state);
    NoteReadFloor(state);
}

void RankingTheCaptains(benchmark::State& state)
{
    EnterGame(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(RankCaptains());
    NoteReadFloor(state);
}

// The floors: the user file read through (the fastest of three block
// sizes), rewritten in place block by block, and replaced by a copy written
// beside it.
void ReadingTheFileThrough(benchmark::State& state)
{
    EnterGame(state.range(0));
    for (auto _ : state)
        state.SetIterationTime(FastestReadThrough(UserFileName) / 1000);
}

void RewritingTheFileInPlace(benchmark::State& state)
{
    EnterGame(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(RewriteFileInPlace(UserFileName));
}

void RewritingTheFileInPlaceDurably(benchmark::State& state)
{
    EnterGame(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(RewriteFileInPlaceDurably(UserFileName));
}

void ReplacingTheFile(benchmark::State& state)
{
    EnterGame(state.range(0), UserFileKind::Replaced);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplaceFileBeside(UserFileName));
}

void EverySize(benchmark::internal::Benchmark* b)
{
    for (int64_t count : PlayerCounts)
        b->Arg(count);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void UpToAMillion(benchmark::internal::Benchmark* b)
{
    EverySize(b);
    b->Arg(MillionPlayers);
}

void UpToAMillionTimedByHand(benchmark::internal::Benchmark* b)
{
    for (int64_t count : PlayerCounts)
        b->Arg(count);
    b->Arg(MillionPlayers)->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(ReadingTheFileThrough)->Apply(UpToAMillionTimedByHand);
BENCHMARK(RewritingTheFileInPlace)->Apply(UpToAMillion);
BENCHMARK(RewritingTheFileInPlaceDurably)->Apply(UpToAMillion);
BENCHMARK(ReplacingTheFile)->Apply(UpToAMillion);
BENCHMARK(FindingTheCaller)->Apply(EverySize);
BENCHMARK(FindingTheCallerFromDisk)->Apply(EverySize);
BENCHMARK(ScanningEveryPlayer)->Apply(EverySize);
BENCHMARK(DrawingTheMenu)
    ->ArgsProduct({{PlayerCounts[0], PlayerCounts[1], PlayerCounts[2]}, {0, 1}})
    ->Args({PlayerCounts[2], 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RunningTheDailyMaintenance)->Apply(UpToAMillion);
BENCHMARK(RunningTheMaintenanceOfANewMonth)->Apply(UpToAMillion);
BENCHMARK(WritingTheTopTen)->Apply(UpToAMillion);
BENCHMARK(RankingTheCaptains)->Apply(UpToAMillion);

const char* const ReadFloor = "ReadingTheFileThrough";
const char* const RewriteFloor = "RewritingTheFileInPlace";
const char* const DurableRewriteFloor = "RewritingTheFileInPlaceDurably";
const char* const ReplaceFloor = "ReplacingTheFile";

// The time of a run, what it is as a multiple of the floors measured in the
// same run at the same size, and its memory growth.
std::string Measured(const KeepingReporter& runs, const benchmark::BenchmarkReporter::Run* run, int64_t count,
                     std::initializer_list<const char*> floorNames)
{
    std::string measured = Figure(run->GetAdjustedRealTime(), 3, "ms");
    for (const char* floorName : floorNames) {
        // A run that read its own file's floor as it left it is measured
        // against that; without its floor (filtered out) a run shows its
        // time alone.
        const double ownFloor = floorName == ReadFloor ? CounterOf(run, "read_floor_ms") : -1;
        const auto* floor = runs.Find(std::string(floorName) + "/" + std::to_string(count));
        if (ownFloor > 0)
            measured += " = " + TimesTheFloor(run->GetAdjustedRealTime(), ownFloor) + " the read floor (" +
                        Figure(ownFloor, 3, "ms") + ")";
        else if (floor)
            measured += " = " + TimesTheFloor(run->GetAdjustedRealTime(), floor->GetAdjustedRealTime()) +
                        (floorName == ReadFloor             ? " the read floor"
                         : floorName == RewriteFloor        ? " the rewrite floor"
                         : floorName == DurableRewriteFloor ? " the durable rewrite floor"
                                                            : " the replacement floor");
    }
    const double growth = CounterOf(run, "rss_growth_kB");
    if (growth >= 0)
        measured += ", RSS growth " + Figure(growth, 0, "kB");
    return measured;
}

void AddTimeRows(FigureTable& table, const KeepingReporter& runs, const std::string& name, const std::string& what,
                 const std::map<int64_t, std::string>& targets, std::initializer_list<const char*> floorNames = {})
{
    for (int64_t count : {PlayerCounts[0], PlayerCounts[1], PlayerCounts[2], MillionPlayers}) {
        const auto* run = runs.Find(name + "/" + std::to_string(count));
        if (!run)
            continue; // filtered out, failed, or not run at this size
        const auto target = targets.find(count);
        table.Add(what + ", " + Thousands(static_cast<double>(count)) + " players",
                  target == targets.end() ? "-" : target->second, Measured(runs, run, count, floorNames));
    }
}

} // namespace
} // namespace bench

int main(int argc, char** argv)
{
    using namespace bench;
    // The table goes to the real standard output; the local copy of the
    // game's output (standard output in a local call) goes nowhere.
    std::FILE* tableOut = fdopen(dup(STDOUT_FILENO), "w");
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    close(nowhere);
    InitDoor();

    const KeepingReporter& runs = RunBenchmarks(argc, argv);

    FigureTable table;
    const std::map<int64_t, std::string> fifty = {{100000, "< 50 ms"}};
    AddTimeRows(table, runs, ReadFloor,
                "Floor: the user file read through (the fastest of 128 KiB, 1 MiB and 16 MiB reads)", {});
    AddTimeRows(table, runs, RewriteFloor, "Floor: the user file rewritten in place (128 KiB read and written back)",
                {});
    AddTimeRows(table, runs, DurableRewriteFloor,
                "Floor: the user file rewritten in place durably (1 MiB read and written back, its writeback started, "
                "synced)",
                {});
    AddTimeRows(table, runs, ReplaceFloor,
                "Floor: the user file replaced (128 KiB read and written to a new file, synced, renamed over it)", {});
    AddTimeRows(table, runs, "FindingTheCaller", "Finding the caller (FindPlayer, caller in the last slot)", fifty);
    AddTimeRows(table, runs, "FindingTheCallerFromDisk",
                "Finding the caller with the user file out of the page cache", {});
    AddTimeRows(table, runs, "ScanningEveryPlayer", "Full scan of the user file (ForEachPlayer)", fifty);
    // The maintenance patches the user file in place, whole through its
    // journal: its floor is the in-place rewrite; the durable rewrite (the
    // same synced) and the replacement by a copy show what durability and
    // the other way of being whole cost.
    const std::map<int64_t, std::string> maintenanceTargets = {{100000, "< 50 ms"},
                                                               {MillionPlayers, "<= 2x the rewrite floor"}};
    AddTimeRows(table, runs, "RunningTheDailyMaintenance",
                "Daily maintenance on a new day (RunMaintenance, every record rewritten)", maintenanceTargets,
                {RewriteFloor, DurableRewriteFloor, ReplaceFloor});
    AddTimeRows(table, runs, "RunningTheMaintenanceOfANewMonth",
                "Daily maintenance on a new month (every record rewritten)",
                {{MillionPlayers, "<= 2x the rewrite floor"}}, {RewriteFloor, DurableRewriteFloor, ReplaceFloor});
    AddTimeRows(table, runs, "WritingTheTopTen", "Top ten (SavePlayer, RankCaptains, bulletin written)",
                {{100000, "< 50 ms"}, {MillionPlayers, "<= 1.5x the read floor"}}, {ReadFloor});
    AddTimeRows(table, runs, "RankingTheCaptains", "Ranking the captains alone (RankCaptains)",
                {{MillionPlayers, "<= 1.5x the read floor"}}, {ReadFloor});
    for (int crowd = 0; crowd <= 2; ++crowd) {
        for (int64_t count : PlayerCounts) {
            const std::string key = "DrawingTheMenu/" + std::to_string(count) + "/" + std::to_string(crowd);
            const auto* run = runs.Find(key);
            if (!run)
                continue;
            table.Add("Menu draw of an ANSI caller (ShowMenu, local screen to /dev/null), " +
                          Thousands(static_cast<double>(count)) + " players, " +
                          CrowdLabel(crowd, CounterOf(run, "others_here")),
                      MenuTarget(count, crowd), Measured(runs, run, count, {ReadFloor}));
        }
    }
    table.Print(tableOut);

    for (const auto& [key, directory] : GameDirectories)
        RemoveDirectory(directory);
    const bool complete = runs.EveryRunTabled("data_bench");
    return table.EveryFigureMeasured("data_bench") && complete ? 0 : 1;
}
