// Benchmarks of the door link and of whole calls: the real build/sabrewake
// started as a BBS starts it (a game directory, a drop file, the caller on
// a pseudo-terminal or keys on a pipe), timed from outside, its CPU and
// peak memory read from /proc; the command menu redrawn at the real game;
// and, in this process, the remote writer sending a 2 KB screen to a
// pseudo-terminal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "data/player_record.h"
#include "data/ship_table.h"
#include "door/door_internal.h"
#include "door/door_link.h"
#include "platform/platform.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One run of build/sabrewake in a game directory, driven by the kit's call
// driver: a remote call with the caller on a pseudo-terminal, or a local
// call whose keys come on a pipe; with what the benchmarks read of the
// process from /proc while it runs.
class DoorRun {
public:
    DoorRun(const std::string& directory, bool remote) : remote_(remote), call_(directory, Options(remote)) {}

    // Waits until the caller has received the text after what the last wait
    // consumed; false on a timeout or an early end.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = 10s)
    {
        // A wait that finds its text returns what came up to the text's end.
        return call_.WaitFor(text, timeout).ends_with(text);
    }

    // Whether the caller has received the text at any time in the call.
    bool Saw(const std::string& text) const { return Seen().find(text) != std::string::npos; }

    // Keeps reading for the given time.
    void Drain(std::chrono::milliseconds time) { call_.Drain(time); }

    void Type(const std::string& keys) { call_.Type(keys); }
    void Flood(size_t bytes, char key) { call_.Flood(bytes, key); }

    // The caller leaves: a local call's keyboard ends, a remote caller hangs up.
    void Leave() { call_.Leave(); }

    // Waits for the end; the exit code (-1 on a timeout or a signal) and the
    // process's resource use.
    int Finish(rusage* usage, std::chrono::milliseconds timeout = 20s)
    {
        exitCode_ = call_.Wait(timeout);
        if (usage)
            *usage = call_.Usage();
        return exitCode_;
    }

    // CPU time the process has used, in nanoseconds.
    int64_t CpuNanoseconds() const
    {
        std::ifstream schedstat("/proc/" + std::to_string(call_.Pid()) + "/schedstat");
        int64_t onCpu = -1;
        if (schedstat >> onCpu)
            return onCpu;
        // Without schedstat: user and system clock ticks from stat.
        std::ifstream stat("/proc/" + std::to_string(call_.Pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::vector<std::string> fields;
        std::string field;
        for (char c : text.substr(close + 2)) {
            if (c == ' ') {
                fields.push_back(field);
                field.clear();
            } else {
                field.push_back(c);
            }
        }
        if (fields.size() < 13)
            return -1;
        const int64_t ticks = std::stoll(fields[11]) + std::stoll(fields[12]);
        return ticks * 1000000000 / sysconf(_SC_CLK_TCK);
    }

    // Times the process gave up the CPU to wait: its wake-ups.
    int64_t VoluntarySwitches() const { return StatusField("voluntary_ctxt_switches:"); }
    // The game's peak resident memory so far in kB. Unlike wait4's
    // ru_maxrss this does not count the forked copy of this program that
    // ran before the exec.
    int64_t PeakRssKilobytes() const { return StatusField("VmHWM:"); }
    int64_t RssKilobytes() const { return StatusField("VmRSS:"); }

    Clock::time_point Started() const { return call_.Started(); }
    // When the bytes that completed the last wait arrived.
    Clock::time_point LastArrival() const { return call_.LastArrival(); }
    size_t Received() const { return Seen().size(); }
    const std::string& Caller() const { return call_.Caller(); }
    // Why the call went wrong: the first text it waited for in vain, the
    // exit code and the game's standard error.
    std::string Failure() const
    {
        const std::string& missed = call_.FirstMiss();
        std::string why = missed.empty() ? "every prompt came" : "did not see \"" + missed + "\"";
        why += ", exit code " + std::to_string(exitCode_);
        if (!call_.Errors().empty())
            why += ", standard error: " + call_.Errors();
        return why;
    }

private:
    static CallOptions Options(bool remote)
    {
        CallOptions options;
        options.How = remote ? Line::Device : Line::Local;
        return options;
    }

    // What the caller has received: the line of a remote call, the screen
    // of a local one.
    const std::string& Seen() const { return remote_ ? call_.Caller() : call_.Local(); }

    int64_t StatusField(const std::string& name) const
    {
        std::ifstream status("/proc/" + std::to_string(call_.Pid()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(name, 0) == 0)
                return std::stoll(line.substr(name.size()));
        }
        return -1;
    }

    bool remote_;
    Call call_;
    int exitCode_ = -1;
};

// A game directory with the drop file of a remote (COM1) or local (COM0)
// caller, without ANSI unless asked, and the configuration a first call
// writes.
std::string GameWithDropFile(bool remote, const std::string& first = "John", const std::string& last = "Smith",
                             bool ansi = false)
{
    const std::string directory = MakeScratchDirectory();
    DropFileFields caller;
    caller.FirstName = first;
    caller.LastName = last;
    caller.Port = remote ? "COM1" : "COM0";
    caller.Graphics = ansi ? "1" : "0";
    WriteFile(directory + "/DORINFO1.DEF", DropFile(caller));
    DoorRun firstCall(directory, remote);
    firstCall.WaitFor(TitlePrompt);
    firstCall.Leave();
    firstCall.Finish(nullptr);
    return directory;
}

// ---- Waiting for a key -------------------------------------------------------------

// CPU used over ten seconds at the title's press-Return prompt.
void WaitingForAKey(benchmark::State& state)
{
    const bool remote = state.range(0) == 1;
    const std::string directory = GameWithDropFile(remote);
    for (auto _ : state) {
        DoorRun run(directory, remote);
        if (!run.WaitFor(TitlePrompt)) {
            state.SkipWithError("no title prompt");
            break;
        }
        run.Drain(200ms); // the start-up's last work done, the game asleep
        const int64_t cpuBefore = run.CpuNanoseconds();
        const int64_t wakeupsBefore = run.VoluntarySwitches();
        const auto start = Clock::now();
        run.Drain(10s);
        const auto elapsed = Clock::now() - start;
        const int64_t cpuAfter = run.CpuNanoseconds();
        const int64_t wakeupsAfter = run.VoluntarySwitches();
        state.SetIterationTime(Seconds(elapsed));
        state.counters["cpu_ms"] = static_cast<double>(cpuAfter - cpuBefore) / 1e6;
        state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpuAfter - cpuBefore) / 1e9 / Seconds(elapsed);
        state.counters["wakeups_per_s"] = static_cast<double>(wakeupsAfter - wakeupsBefore) / Seconds(elapsed);
        run.Leave();
        run.Finish(nullptr);
    }
    RemoveDirectory(directory);
}
BENCHMARK(WaitingForAKey)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// ---- Reaching the title --------------------------------------------------------------

// From the fork of the game to the arrival of its title's press-Return
// prompt, in a call whose configuration exists.
void ReachingTheTitle(benchmark::State& state)
{
    const bool remote = state.range(0) == 1;
    const std::string directory = GameWithDropFile(remote);
    std::vector<double> samples;
    size_t bytes = 0;
    for (auto _ : state) {
        DoorRun run(directory, remote);
        if (!run.WaitFor(TitlePrompt)) {
            state.SkipWithError("no title prompt");
            break;
        }
        const double ms = Milliseconds(run.LastArrival() - run.Started());
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
        bytes = run.Received();
        run.Leave();
        run.Finish(nullptr);
    }
    state.counters["median_ms"] = Median(samples);
    state.counters["min_ms"] = samples.empty() ? -1 : *std::min_element(samples.begin(), samples.end());
    state.counters["max_ms"] = samples.empty() ? -1 : *std::max_element(samples.begin(), samples.end());
    state.counters["bytes"] = static_cast<double>(bytes);
    RemoveDirectory(directory);
}
BENCHMARK(ReachingTheTitle)->Arg(0)->Arg(1)->Iterations(51)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- A screen to a pseudo-terminal ------------------------------------------------------

// Reads from the descriptor until the given number of bytes came or a
// second passed without any; how many came.
size_t ReadBytes(int descriptor, size_t expected)
{
    static char buffer[65536];
    size_t got = 0;
    while (got < expected) {
        pollfd check{descriptor, POLLIN, 0};
        if (poll(&check, 1, 1000) <= 0)
            break;
        const ssize_t n = read(descriptor, buffer, sizeof buffer);
        if (n > 0)
            got += static_cast<size_t>(n);
    }
    return got;
}

// The caller's side of the pseudo-terminal that this process's door link
// writes to as a remote call.
int ScreenMaster = -1;

void OpenRemoteLineHere()
{
    if (ScreenMaster >= 0)
        return;
    ScreenMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(ScreenMaster);
    unlockpt(ScreenMaster);
    setenv("SABREWAKE_COM1", ptsname(ScreenMaster), 1);
    fcntl(ScreenMaster, F_SETFL, fcntl(ScreenMaster, F_GETFL) | O_NONBLOCK);
    InitDoor();
    DropInfo.LocalMode = false;
    DropInfo.AnsiGraphics = true;
    DropInfo.PortNumber = 0;
    DropInfo.MinutesLeft = 32000;
    Platform::OpenCallerLine(Platform::PortSetting(0));
}

// 24 lines of 70 characters in two alternating colours, each line with its
// colour sequence: about 2 KB, as a full screen of the game.
void SendingAScreen(benchmark::State& state)
{
    OpenRemoteLineHere();
    const std::string line =
        "  The Black Gull.......  12 guns  40 crew   at 7,3   afloat   1,200.00 ";
    const size_t perLine = line.size() + 2 + SgrSequence(Black, Yellow, Steady).size();
    const size_t expected = 24 * perLine;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < 24; ++i)
            PrintLine(Black, i % 2 ? LightCyan : Yellow, Steady, line);
        // The game hands its output over when it next waits for a key.
        Platform::FlushOutput();
        const size_t got = ReadBytes(ScreenMaster, expected);
        const double ms = Milliseconds(Clock::now() - start);
        if (got != expected) {
            state.SkipWithError("the screen did not arrive whole");
            break;
        }
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["bytes"] = static_cast<double>(expected);
    state.counters["median_ms"] = Median(samples);
}
BENCHMARK(SendingAScreen)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// The real game: Return at the title of a remote caller without ANSI, to
// the last byte of what follows up to the next prompt (the erased prompt,
// the banner and the enrolment's first screen).
void AnsweringTheTitle(benchmark::State& state)
{
    const std::string directory = GameWithDropFile(true);
    std::vector<double> samples;
    size_t bytes = 0;
    for (auto _ : state) {
        DoorRun run(directory, true);
        if (!run.WaitFor(TitlePrompt)) {
            state.SkipWithError("no title prompt");
            break;
        }
        run.Drain(100ms);
        const size_t before = run.Received();
        const auto start = Clock::now();
        run.Type("\r");
        if (!run.WaitFor("Enter an alias:")) {
            state.SkipWithError("no alias prompt");
            break;
        }
        const double ms = Milliseconds(run.LastArrival() - start);
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
        bytes = run.Received() - before;
        run.Leave();
        run.Finish(nullptr);
    }
    state.counters["median_ms"] = Median(samples);
    state.counters["bytes"] = static_cast<double>(bytes);
    RemoveDirectory(directory);
}
BENCHMARK(AnsweringTheTitle)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Whole calls on large user files ------------------------------------------------------

// How many players of a user file of count share the last player's square.
int32_t OthersAtTheLastSquare(const std::string& path, int32_t count)
{
    int32_t atSquare[14][14] = {};
    int32_t here = 0;
    WriteGeneratedUserFile(path, count, [&](int32_t slot, PlayerRecord& record) {
        if (record.XPlane < 14 && record.YPlane < 14) {
            if (slot == count - 1)
                here = atSquare[record.XPlane][record.YPlane];
            ++atSquare[record.XPlane][record.YPlane];
        }
    });
    return here;
}

// The time from typing the keys to the arrival of the text the call waits
// for, after the game has had 50 ms to settle at its prompt; -1 when the
// text did not come.
double TimeKeysTo(DoorRun& run, const std::string& keys, const std::string& text)
{
    run.Drain(50ms);
    const auto start = Clock::now();
    run.Type(keys);
    return run.WaitFor(text) ? Milliseconds(run.LastArrival() - start) : -1;
}

// Return at the title and n to the lottery, to the command menu's prompt;
// false when a prompt did not come.
bool ReachTheMenu(DoorRun& run)
{
    bool ok = run.WaitFor(TitlePrompt);
    run.Type("\r");
    ok = ok && run.WaitFor(LotteryQuestion);
    run.Type("n");
    return ok && run.WaitFor(MenuPrompt);
}

// A remote call of the last player of a user file of N players on a new
// day, all timed from the key to the next prompt's last byte: Return at the
// title, through the search, the maintenance and the log, to the lottery
// question; n to the first menu (its scan lists the players who share the
// square); q, through the top ten, to the high-score question; Y to the
// list on the screen. Then Return and the end. Peak memory from /proc at
// the last prompt, of the slot's first call (the first iteration) and of
// its later calls apart.
void PlayingACall(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    const std::string caller = CallerNameOf(count - 1);
    const size_t blank = caller.find(' ');
    const std::string directory = GameWithDropFile(true, caller.substr(0, blank), caller.substr(blank + 1));
    const int32_t here = OthersAtTheLastSquare(directory + "/SABR.usr", count);
    std::vector<double> toLottery, toMenu, toQuestion, toList;
    // The slot's first call (the first iteration) and its later calls.
    int64_t firstPeakRss = -1, laterPeakRss = -1;
    long maxRss = 0;
    size_t menuBytes = 0, listBytes = 0;
    for (auto _ : state) {
        std::filesystem::remove(directory + "/SABR.DAY"); // every call a new day
        DoorRun run(directory, true);
        const bool ok = run.WaitFor(TitlePrompt);
        const double lottery = ok ? TimeKeysTo(run, "\r", LotteryQuestion) : -1;
        const size_t beforeMenu = run.Received();
        const double menu = lottery >= 0 ? TimeKeysTo(run, "n", MenuPrompt) : -1;
        menuBytes = run.Received() - beforeMenu;
        const double question = menu >= 0 ? TimeKeysTo(run, "q", TopTenQuestion) : -1;
        const size_t beforeList = run.Received();
        const double list = question >= 0 ? TimeKeysTo(run, "Y", TitlePrompt) : -1;
        listBytes = run.Received() - beforeList;
        // Every scan of the call is done; what is left is saving and the credits.
        const int64_t peak = run.PeakRssKilobytes();
        run.Type("\r");
        rusage usage{};
        const int code = run.Finish(&usage);
        if (list < 0 || code != 0) {
            state.SkipWithError(("the call did not end normally: " + run.Failure()).c_str());
            break;
        }
        toLottery.push_back(lottery);
        toMenu.push_back(menu);
        toQuestion.push_back(question);
        toList.push_back(list);
        state.SetIterationTime((lottery + menu + question) / 1000);
        int64_t& peakRss = firstPeakRss < 0 ? firstPeakRss : laterPeakRss;
        peakRss = std::max(peakRss, peak);
        maxRss = std::max(maxRss, usage.ru_maxrss);
    }
    state.counters["to_lottery_ms"] = Median(toLottery);
    state.counters["to_menu_ms"] = Median(toMenu);
    state.counters["to_question_ms"] = Median(toQuestion);
    state.counters["list_ms"] = Median(toList);
    state.counters["others_here"] = static_cast<double>(here);
    state.counters["menu_bytes"] = static_cast<double>(menuBytes);
    state.counters["list_bytes"] = static_cast<double>(listBytes);
    state.counters["first_peak_rss_kB"] = static_cast<double>(firstPeakRss);
    state.counters["later_peak_rss_kB"] = static_cast<double>(laterPeakRss);
    state.counters["ru_maxrss_kB"] = static_cast<double>(maxRss);
    RemoveDirectory(directory);
}
BENCHMARK(PlayingACall)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void WriteMaintainedDay(const std::string& directory);

// The slot's first call against a later one, the caller in the last slot
// of N players on a day already maintained: Return at the title, through
// the search and the claim of the slot in sabrcall.dat, to the lottery
// question; the peak RSS at that prompt; and the room the call record
// file takes on disk. Each iteration is a first call (sabrcall.dat
// removed) followed by a later call.
void CallingAtAHighSlot(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    const std::string caller = CallerNameOf(count - 1);
    const size_t blank = caller.find(' ');
    const std::string directory = GameWithDropFile(true, caller.substr(0, blank), caller.substr(blank + 1));
    WriteGeneratedUserFile(directory + "/SABR.usr", count);
    WriteMaintainedDay(directory);
    std::vector<double> times[2];
    int64_t peaks[2] = {0, 0};
    double diskKb = -1, sizeKb = -1;
    for (auto _ : state) {
        std::filesystem::remove(directory + "/sabrcall.dat");
        for (int later = 0; later <= 1; ++later) {
            DoorRun run(directory, true);
            const bool ok = run.WaitFor(TitlePrompt);
            const double ms = ok ? TimeKeysTo(run, "\r", LotteryQuestion) : -1;
            const int64_t peak = run.PeakRssKilobytes();
            run.Type("n");
            const bool menu = ms >= 0 && run.WaitFor(MenuPrompt);
            run.Type("q");
            const bool question = menu && run.WaitFor(TopTenQuestion);
            run.Type("n");
            const int code = run.Finish(nullptr);
            if (!question || code != 0) {
                state.SkipWithError(("the call did not end normally: " + run.Failure()).c_str());
                RemoveDirectory(directory);
                return;
            }
            times[later].push_back(ms);
            peaks[later] = std::max(peaks[later], peak);
        }
        struct stat file {};
        if (stat((directory + "/sabrcall.dat").c_str(), &file) == 0) {
            diskKb = static_cast<double>(file.st_blocks) * 512 / 1024;
            sizeKb = static_cast<double>(file.st_size) / 1024;
        }
        state.SetIterationTime((times[0].back() + times[1].back()) / 1000);
    }
    state.counters["first_ms"] = Median(times[0]);
    state.counters["later_ms"] = Median(times[1]);
    state.counters["first_peak_rss_kB"] = static_cast<double>(peaks[0]);
    state.counters["later_peak_rss_kB"] = static_cast<double>(peaks[1]);
    state.counters["call_file_disk_kB"] = diskKb;
    state.counters["call_file_size_kB"] = sizeKb;
    RemoveDirectory(directory);
}

// A new caller enrolling in a file of 100,000 players: the name search that
// finds nobody, the alias and ship name checks, the maintenance and the
// log up to the lottery question; n to the first menu, at the new player's
// square 1,1; q and the top ten to the high-score question. Each call's new
// record is cut off again afterwards.
void EnrollingACall(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    const std::string directory = GameWithDropFile(true, "Newly", "Arrived");
    const std::string userFile = directory + "/SABR.usr";
    WriteGeneratedUserFile(userFile, count);
    std::vector<double> toAlias, aliasToShip, shipToLottery, toMenu, toQuestion;
    int64_t peakRss = 0;
    long maxRss = 0;
    for (auto _ : state) {
        std::filesystem::resize_file(userFile, static_cast<uintmax_t>(count) * sizeof(PlayerRecord));
        std::filesystem::remove(directory + "/SABR.DAY");
        DoorRun run(directory, true);
        const bool ok = run.WaitFor(TitlePrompt);
        const double alias = ok ? TimeKeysTo(run, "\r", "Enter an alias:") : -1;
        const double ship = alias >= 0 ? TimeKeysTo(run, "Fresh Face\r", "Enter a name for your ship:") : -1;
        const double lottery = ship >= 0 ? TimeKeysTo(run, "New Dawn\r", LotteryQuestion) : -1;
        const double menu = lottery >= 0 ? TimeKeysTo(run, "n", MenuPrompt) : -1;
        const double question = menu >= 0 ? TimeKeysTo(run, "q", TopTenQuestion) : -1;
        const int64_t peak = run.PeakRssKilobytes();
        run.Type("N");
        rusage usage{};
        const int code = run.Finish(&usage);
        if (question < 0 || code != 0) {
            state.SkipWithError(("the call did not end normally: " + run.Failure()).c_str());
            break;
        }
        toAlias.push_back(alias);
        aliasToShip.push_back(ship);
        shipToLottery.push_back(lottery);
        toMenu.push_back(menu);
        toQuestion.push_back(question);
        state.SetIterationTime((lottery + menu + question) / 1000);
        peakRss = std::max(peakRss, peak);
        maxRss = std::max(maxRss, usage.ru_maxrss);
    }
    state.counters["to_alias_ms"] = Median(toAlias);
    state.counters["alias_to_ship_ms"] = Median(aliasToShip);
    state.counters["ship_to_lottery_ms"] = Median(shipToLottery);
    state.counters["to_menu_ms"] = Median(toMenu);
    state.counters["to_question_ms"] = Median(toQuestion);
    state.counters["peak_rss_kB"] = static_cast<double>(peakRss);
    state.counters["ru_maxrss_kB"] = static_cast<double>(maxRss);
    RemoveDirectory(directory);
}
BENCHMARK(EnrollingACall)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CallingAtAHighSlot)->Arg(100000)->Arg(1000000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The command menu ------------------------------------------------------------------

// A day already maintained today, so that a call does not maintain: the
// day file of today's date (the game runs with TZ=UTC) with the Armada at
// 13,13, and the ten treasure ships at no square.
void WriteMaintainedDay(const std::string& directory)
{
    const time_t now = time(nullptr);
    tm today{};
    gmtime_r(&now, &today);
    std::string day;
    for (const int value : {today.tm_year + 1900, today.tm_mon + 1, today.tm_mday, today.tm_wday, 13, 13})
        day += std::to_string(value) + "\r\n";
    WriteFile(directory + "/SABR.DAY", day);
    std::string ships;
    for (int i = 0; i < ShipCount; ++i) {
        ShipRecord ship{};
        ship.XPlane = -1;
        ship.YPlane = -1;
        ships.append(reinterpret_cast<const char*>(&ship), sizeof ship);
    }
    WriteFile(directory + "/sabrship.dat", ships);
}

// The bytes of the redraw with one player in ten at the square, for the
// floor of the line itself below.
size_t CrowdedRedrawBytes = 0;

// The floor that a menu redraw is measured against: the user file of N
// players read through, the fastest of three block sizes, median of 101;
// like each redraw, each read comes after 5 ms asleep.
void ReadingTheFileThrough(benchmark::State& state)
{
    const std::string directory = MakeScratchDirectory();
    const std::string userFile = directory + "/SABR.usr";
    WriteGeneratedUserFile(userFile, static_cast<int32_t>(state.range(0)));
    ReadFileThrough(userFile);
    std::vector<double> samples;
    for (auto _ : state) {
        usleep(5000);
        const double ms = FastestReadThrough(userFile);
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["median_ms"] = Median(samples);
    RemoveDirectory(directory);
}
BENCHMARK(ReadingTheFileThrough)->Arg(100000)->Iterations(101)->UseManualTime()->Unit(benchmark::kMillisecond);

// The real game, a caller with ANSI at the command menu in a user file of N
// players, nobody else at the square, the others spread evenly over the sea
// or one in ten of them at the caller's square; a remote caller on a
// pseudo-terminal, or a local call whose screen is a pipe: z (not a
// command; it is echoed and the menu drawn again), to the last byte of the
// redrawn menu's prompt. Each iteration is one redraw, after the game has
// had 5 ms to fall asleep at its prompt.
void RedrawingTheMenu(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    const Crowd crowds[] = {Crowd::NobodyElse, Crowd::SpreadEvenly, Crowd::OneInTen};
    const Crowd crowd = crowds[state.range(1)];
    const bool remote = state.range(2) == 1;
    const std::string caller = CallerNameOf(count - 1);
    const size_t blank = caller.find(' ');
    const std::string directory =
        GameWithDropFile(remote, caller.substr(0, blank), caller.substr(blank + 1), true);
    const int32_t here = WriteMenuUserFile(directory + "/SABR.usr", count, crowd);
    WriteMaintainedDay(directory);
    {
        DoorRun run(directory, remote);
        bool ok = ReachTheMenu(run);
        std::vector<double> samples;
        size_t bytes = 0;
        const int64_t cpuBefore = run.CpuNanoseconds();
        for (auto _ : state) {
            if (!ok)
                break;
            run.Drain(5ms);
            const size_t before = run.Received();
            const auto start = Clock::now();
            run.Type("z");
            if (!run.WaitFor(MenuPrompt)) {
                ok = false;
                break;
            }
            const double ms = Milliseconds(run.LastArrival() - start);
            samples.push_back(ms);
            state.SetIterationTime(ms / 1000);
            bytes = run.Received() - before;
        }
        const int64_t cpuAfter = run.CpuNanoseconds();
        run.Type("q");
        ok = ok && run.WaitFor(TopTenQuestion);
        run.Type("n");
        const int code = run.Finish(nullptr);
        if (!ok || code != 0) {
            state.SkipWithError(("the menu could not be redrawn: " + run.Failure()).c_str());
        } else if (run.Saw("Doing daily maintenance.")) {
            // The date changed under the call, whose maintenance moved the ships.
            state.SkipWithError("the call maintained the day; the day file was not of today");
        } else {
            state.counters["median_ms"] = Median(samples);
            state.counters["min_ms"] = *std::min_element(samples.begin(), samples.end());
            state.counters["max_ms"] = *std::max_element(samples.begin(), samples.end());
            state.counters["cpu_ms_per_redraw"] =
                static_cast<double>(cpuAfter - cpuBefore) / 1e6 / static_cast<double>(samples.size());
            state.counters["bytes"] = static_cast<double>(bytes);
            state.counters["others_here"] = static_cast<double>(here);
            if (crowd == Crowd::OneInTen)
                CrowdedRedrawBytes = bytes;
        }
    }
    RemoveDirectory(directory);
}
BENCHMARK(RedrawingTheMenu)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}, {1}})
    ->Args({100000, 2, 1})
    ->ArgsProduct({{100000}, {0, 1, 2}, {0}})
    ->Iterations(101)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A key that changes the caller's record against one that changes nothing,
// at the menu of a remote caller, the last of 1,000 players, on a day
// already maintained: the Return that ends a trade of one gun (bought, then
// sold in the next round, so that the record comes back) to the last byte
// of the next menu's prompt, against z to the same prompt; and the floor
// of the difference, one durable 120-byte write (pwrite and fdatasync) in
// a file of the same directory. Medians of 21 each.
void ChangingTheRecord(benchmark::State& state)
{
    const int32_t count = 1000;
    const std::string caller = CallerNameOf(count - 1);
    const size_t blank = caller.find(' ');
    const std::string directory = GameWithDropFile(true, caller.substr(0, blank), caller.substr(blank + 1));
    WriteGeneratedUserFile(directory + "/SABR.usr", count, [&](int32_t slot, PlayerRecord& record) {
        if (slot == count - 1) {
            record.GoldOnBoard = 1e6;
            record.Guns = 2;
        }
    });
    WriteMaintainedDay(directory);
    std::vector<double> trades, nothings, writes;
    const int write = open((directory + "/floor.dat").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const std::vector<char> record(120, 'r');
    DoorRun run(directory, true);
    bool ok = ReachTheMenu(run);
    int round = 0;
    for (auto _ : state) {
        if (!ok)
            break;
        const double nothing = TimeKeysTo(run, "z", MenuPrompt);
        const bool buy = round++ % 2 == 0;
        run.Type(buy ? "gb" : "gs");
        ok = nothing >= 0 && run.WaitFor(buy ? "How many would you like to buy? " : "How many do you wish to sell? ");
        run.Type("1");
        const double trade = ok ? TimeKeysTo(run, "\r", MenuPrompt) : -1;
        const auto start = Clock::now();
        const bool wrote = pwrite(write, record.data(), record.size(), 0) == 120 && fdatasync(write) == 0;
        const double durable = Milliseconds(Clock::now() - start);
        if (trade < 0 || !wrote) {
            ok = false;
            break;
        }
        nothings.push_back(nothing);
        trades.push_back(trade);
        writes.push_back(durable);
        state.SetIterationTime(trade / 1000);
    }
    close(write);
    run.Type("q");
    ok = ok && run.WaitFor(TopTenQuestion);
    run.Type("n");
    const int code = run.Finish(nullptr);
    if (!ok || code != 0 || run.Saw("Insufficient funds")) {
        state.SkipWithError(("the trades did not go through: " + run.Failure()).c_str());
    } else {
        state.counters["trade_ms"] = Median(trades);
        state.counters["nothing_ms"] = Median(nothings);
        state.counters["write_ms"] = Median(writes);
    }
    RemoveDirectory(directory);
}
BENCHMARK(ChangingTheRecord)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

// How many times a second work(thread) was done by that many threads at
// once, each doing it again and again for the time given; negative when
// one of them failed (work returned false).
template <typename Work> double TimesASecondOnThreads(int count, Clock::duration time, Work work)
{
    std::vector<int> done(static_cast<size_t>(count), 0);
    std::vector<char> failed(static_cast<size_t>(count), 0);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < count; ++thread) {
        threads.emplace_back([&, thread] {
            while (Clock::now() < start + time) {
                if (!work(thread)) {
                    failed[static_cast<size_t>(thread)] = 1;
                    return;
                }
                ++done[static_cast<size_t>(thread)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = Seconds(Clock::now() - start);
    if (std::find(failed.begin(), failed.end(), 1) != failed.end())
        return -1.0;
    int total = 0;
    for (const int times : done)
        total += times;
    return total / seconds;
}

// Several lines on one game directory: each line plays scripted whole calls
// of its own player back to back for two seconds (a remote caller on a
// pseudo-terminal, a drop file of the line's own on the command line, a
// day already maintained, 1,000 players): Return at the title, n to the
// lottery, a gun bought and sold again (each written at once), q and n at
// the top ten. The calls finished per second on 2 or 4 lines at once and on
// one line, by the game and by its twin built without locks, all four in
// each of five rounds (the twin first in every other one), so that a busy
// moment of the machine falls on the figure and its floors alike; the
// ratios are taken within each round, and their medians reported with the
// medians of the figures. Beside them the floor of the disk, in the same
// rounds: durable writes per second on as many writers at once against one
// writer (what every call's syncs stand on), and the load average at the
// start.
void CallingOnSeveralLines(benchmark::State& state)
{
    const int manyLines = static_cast<int>(state.range(0));
    const int32_t count = 1000;
    const std::string directory = GameWithDropFile(true);
    WriteGeneratedUserFile(directory + "/SABR.usr", count, [&](int32_t slot, PlayerRecord& record) {
        if (slot >= count - 4) {
            record.GoldOnBoard = 1e9; // a trade loses the difference of the prices
            record.Guns = 2;
        }
    });
    WriteMaintainedDay(directory);
    // The twin lies in the build's tests/ beside the game.
    const std::string game = SabrewakePath();
    const std::string twin = game.substr(0, game.rfind('/')) + "/tests/sabrewake-unlocked";
    if (access(twin.c_str(), X_OK) != 0) {
        state.SkipWithError("no build/tests/sabrewake-unlocked (the tests are not built)");
        RemoveDirectory(directory);
        return;
    }
    for (int line = 0; line < manyLines; ++line) {
        const std::string caller = CallerNameOf(count - 1 - line);
        const size_t blank = caller.find(' ');
        DropFileFields fields;
        fields.FirstName = caller.substr(0, blank);
        fields.LastName = caller.substr(blank + 1);
        fields.Port = "COM1";
        fields.Graphics = "0";
        WriteFile(directory + "/node" + std::to_string(line) + ".def", DropFile(fields));
    }
    const auto wholeCall = [&](int line, const std::string& program) {
        CallOptions options;
        options.Program = program;
        options.Arguments = {directory + "/node" + std::to_string(line) + ".def"};
        Call call(directory, options);
        const std::pair<std::string, std::string> steps[] = {
            {"", TitlePrompt},   {"\r", LotteryQuestion},
            {"n", MenuPrompt},   {"gb", "How many would you like to buy? "},
            {"1\r", MenuPrompt}, {"gs", "How many do you wish to sell? "},
            {"1\r", MenuPrompt}, {"q", TopTenQuestion},
        };
        for (const auto& [keys, prompt] : steps) {
            call.Type(keys);
            if (!call.WaitFor(prompt).ends_with(prompt))
                return false;
        }
        call.Type("n");
        return call.Wait() == 0 && call.Caller().find("Insufficient funds") == std::string::npos;
    };
    // Calls per second of the program on that many lines at once; negative
    // when a call went wrong.
    const auto callsPerSecond = [&](const std::string& program, int lines) {
        return TimesASecondOnThreads(lines, 2s, [&](int line) { return wholeCall(line, program); });
    };
    // The disk's own floor: durable 120-byte writes (pwrite and fdatasync)
    // per second, each writer over a file of its own in the game directory,
    // for one second; negative when a write failed.
    const auto durableWritesPerSecond = [&](int writers) {
        const std::vector<char> record(120, 'r');
        std::vector<int> files;
        for (int writer = 0; writer < writers; ++writer)
            files.push_back(open((directory + "/floor" + std::to_string(writer) + ".dat").c_str(),
                                 O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        const double writes = TimesASecondOnThreads(writers, 1s, [&](int writer) {
            const int file = files[static_cast<size_t>(writer)];
            return pwrite(file, record.data(), record.size(), 0) == 120 && fdatasync(file) == 0;
        });
        for (int writer = 0; writer < writers; ++writer) {
            close(files[static_cast<size_t>(writer)]);
            unlink((directory + "/floor" + std::to_string(writer) + ".dat").c_str());
        }
        return writes;
    };
    double load = -1;
    getloadavg(&load, 1);
    std::vector<double> locked, unlocked, oneLocked, oneUnlocked, timesOne, twinTimesOne, twinOver, diskTimesOne;
    int round = 0;
    for (auto _ : state) {
        double figures[4] = {}; // game, twin on many lines; game, twin on one
        const int order[2][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}};
        for (const int which : order[round++ % 2]) {
            figures[which] = callsPerSecond(which % 2 == 0 ? "" : twin, which < 2 ? manyLines : 1);
            if (figures[which] <= 0)
                break;
        }
        if (std::any_of(std::begin(figures), std::end(figures), [](double f) { return f <= 0; })) {
            state.SkipWithError("a call did not go through its script");
            break;
        }
        locked.push_back(figures[0]);
        unlocked.push_back(figures[1]);
        oneLocked.push_back(figures[2]);
        oneUnlocked.push_back(figures[3]);
        timesOne.push_back(figures[0] / figures[2]);
        twinTimesOne.push_back(figures[1] / figures[3]);
        twinOver.push_back(figures[1] / figures[0]);
        const double oneWriter = durableWritesPerSecond(1), manyWriters = durableWritesPerSecond(manyLines);
        diskTimesOne.push_back(oneWriter > 0 && manyWriters > 0 ? manyWriters / oneWriter : -1);
        state.SetIterationTime(10);
    }
    state.counters["calls_per_s"] = Median(locked);
    state.counters["twin_calls_per_s"] = Median(unlocked);
    state.counters["one_line_calls_per_s"] = Median(oneLocked);
    state.counters["twin_one_line_calls_per_s"] = Median(oneUnlocked);
    state.counters["x_one_line"] = Median(timesOne);
    state.counters["twin_x_one_line"] = Median(twinTimesOne);
    state.counters["twin_x_game"] = Median(twinOver);
    state.counters["disk_x_one_writer"] = Median(diskTimesOne);
    state.counters["load_1min"] = load;
    RemoveDirectory(directory);
}
BENCHMARK(CallingOnSeveralLines)->Arg(2)->Arg(4)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

// The floor of the line itself: as many bytes as the crowded redraw sends,
// written in 4 KB blocks by another process into a bare pseudo-terminal in
// raw mode (remote) or a pipe (local), to the last byte read at the other
// end, median of 31.
void SendingTheBytesThroughTheLine(benchmark::State& state)
{
    const bool remote = state.range(0) == 1;
    const size_t total = CrowdedRedrawBytes ? CrowdedRedrawBytes : 709522;
    std::vector<double> samples;
    for (auto _ : state) {
        int reader = -1, writer = -1;
        if (remote) {
            reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            grantpt(reader);
            unlockpt(reader);
            writer = open(ptsname(reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
            termios mode{};
            tcgetattr(writer, &mode);
            cfmakeraw(&mode);
            tcsetattr(writer, TCSANOW, &mode);
        } else {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0)
                std::abort();
            reader = ends[0];
            writer = ends[1];
        }
        const auto start = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const std::vector<char> block(4096, 'x');
            for (size_t left = total; left > 0;) {
                const ssize_t written = write(writer, block.data(), std::min(left, block.size()));
                if (written > 0)
                    left -= static_cast<size_t>(written);
            }
            _exit(0);
        }
        const size_t got = ReadBytes(reader, total);
        const double ms = Milliseconds(Clock::now() - start);
        waitpid(child, nullptr, 0);
        close(writer);
        close(reader);
        if (got != total) {
            state.SkipWithError("the bytes did not arrive whole");
            break;
        }
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["bytes"] = static_cast<double>(total);
    state.counters["median_ms"] = Median(samples);
}
BENCHMARK(SendingTheBytesThroughTheLine)->Arg(1)->Arg(0)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- A flood of keys ----------------------------------------------------------------------

// 512 MB of keys at the alias prompt of a remote call, through the game's
// own pseudo-terminal line: the game's RSS after it (VmRSS; VmHWM the peak),
// the keys it took in (the 20 of the alias echoed, a bell for each one
// more), the bytes it sent after the flood ended, and the time from Return
// to the ship prompt once it had.
void FloodingTheLine(benchmark::State& state)
{
    const size_t flood = static_cast<size_t>(state.range(0)) << 20;
    const std::string directory = GameWithDropFile(true);
    for (auto _ : state) {
        DoorRun run(directory, true);
        bool ok = run.WaitFor(TitlePrompt);
        run.Type("\r");
        ok = ok && run.WaitFor(AliasPrompt);
        if (!ok) {
            state.SkipWithError(("no alias prompt: " + run.Failure()).c_str());
            break;
        }
        const size_t before = run.Received();
        const auto start = Clock::now();
        run.Flood(flood, 'x');
        const double floodSeconds = Seconds(Clock::now() - start);
        const size_t atEnd = run.Received();
        // What the game still owes once the line is quiet.
        run.Drain(500ms);
        const int64_t rss = run.RssKilobytes();
        const int64_t peak = run.PeakRssKilobytes();
        const auto returnTyped = Clock::now();
        run.Type("\r");
        if (!run.WaitFor(ShipPrompt)) {
            state.SkipWithError(("no ship prompt after the flood: " + run.Failure()).c_str());
            break;
        }
        const double answerMs = Milliseconds(run.LastArrival() - returnTyped);
        const std::string answer = run.Caller().substr(before);
        const auto bells = static_cast<double>(std::count(answer.begin(), answer.end(), '\a'));
        state.SetIterationTime(floodSeconds);
        state.counters["rss_kB"] = static_cast<double>(rss);
        state.counters["peak_rss_kB"] = static_cast<double>(peak);
        state.counters["keys_taken"] = bells + 20;
        state.counters["bytes_after_flood"] = static_cast<double>(run.Received() - atEnd);
        state.counters["flood_MB_per_s"] = static_cast<double>(flood >> 20) / floodSeconds;
        state.counters["answer_ms"] = answerMs;
        run.Leave();
        run.Finish(nullptr);
    }
    RemoveDirectory(directory);
}
BENCHMARK(FloodingTheLine)->Arg(512)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

std::string Percent(double value)
{
    return value < 0 ? "not measured" : Figure(value, 3, "% of a core");
}

// VmHWM at the call's last prompt, and wait4's ru_maxrss at its end.
std::string PeakRss(const benchmark::BenchmarkReporter::Run* run)
{
    return Figure(CounterOf(run, "peak_rss_kB") / 1024, 2, "MB") + " (ru_maxrss " +
           Figure(CounterOf(run, "ru_maxrss_kB") / 1024, 2, "MB") + ")";
}

void AddRows(FigureTable& table, const KeepingReporter& runs)
{
    for (int remote = 0; remote <= 1; ++remote) {
        const auto* run = runs.Find("WaitingForAKey/" + std::to_string(remote));
        if (!run)
            continue; // filtered out or failed
        table.Add(std::string("Waiting 10 s for a key at the title prompt, ") +
                      (remote ? "remote call (pseudo-terminal)" : "local call (keys on a pipe)"),
                  "< 1% of a core",
                  Percent(CounterOf(run, "cpu_percent")) + " (" + Figure(CounterOf(run, "cpu_ms"), 2, "ms CPU") +
                      ", " + Figure(CounterOf(run, "wakeups_per_s"), 1, "wake-ups/s") + ")");
    }
    for (int remote = 0; remote <= 1; ++remote) {
        const auto* run = runs.Find("ReachingTheTitle/" + std::to_string(remote));
        if (!run)
            continue;
        table.Add(std::string(remote ? "Remote call (pseudo-terminal)" : "Local call") +
                      " from fork/exec to its title's \"Press <RETURN>\" (" +
                      Thousands(CounterOf(run, "bytes")) + " bytes), median of 51",
                  remote ? "-" : "< 10 ms",
                  Figure(CounterOf(run, "median_ms"), 2, "ms") + " (min " + Figure(CounterOf(run, "min_ms"), 2, "ms") +
                      ", max " + Figure(CounterOf(run, "max_ms"), 2, "ms") + ")");
    }
    if (const auto* run = runs.Find("SendingAScreen")) {
        table.Add("A " + Thousands(CounterOf(run, "bytes")) +
                      "-byte screen (24 ANSI lines) through PrintLine of a remote call to its last byte read "
                      "at the pseudo-terminal, median of 200",
                  "< 5 ms", Figure(CounterOf(run, "median_ms"), 3, "ms"));
    }
    if (const auto* run = runs.Find("AnsweringTheTitle")) {
        table.Add("build/sabrewake, remote: Return at the title to the last byte of the banner and "
                  "enrolment screen (" +
                      Thousands(CounterOf(run, "bytes")) + " bytes), median of 21",
                  "< 5 ms", Figure(CounterOf(run, "median_ms"), 3, "ms"));
    }
    for (int64_t count : {PlayerCounts[0], PlayerCounts[1], PlayerCounts[2], MillionPlayers}) {
        const auto* run = runs.Find("PlayingACall/" + std::to_string(count));
        if (!run)
            continue;
        const std::string players = Thousands(static_cast<double>(count)) + " players";
        table.Add("build/sabrewake, remote, " + players +
                      ": Return at the title to the lottery question (FindPlayer of the last slot, maintenance "
                      "of a new day, log) / n to the first menu prompt (" +
                      Thousands(CounterOf(run, "others_here")) + " others at the square, " +
                      Thousands(CounterOf(run, "menu_bytes")) +
                      " bytes) / q to the high-score question (top ten), median of 5",
                  "-",
                  Figure(CounterOf(run, "to_lottery_ms"), 2, "ms") + " / " +
                      Figure(CounterOf(run, "to_menu_ms"), 2, "ms") + " / " +
                      Figure(CounterOf(run, "to_question_ms"), 2, "ms"));
        table.Add("build/sabrewake, remote, " + players + ": Y to the last byte of the high-score list (" +
                      Thousands(CounterOf(run, "list_bytes")) + " bytes)",
                  "< 5 ms", Figure(CounterOf(run, "list_ms"), 3, "ms"));
        table.Add("build/sabrewake, peak RSS of those calls, " + players +
                      ": the slot's first call / a later call (ru_maxrss of all)",
                  "< 8 MB",
                  Figure(CounterOf(run, "first_peak_rss_kB") / 1024, 2, "MB") + " / " +
                      Figure(CounterOf(run, "later_peak_rss_kB") / 1024, 2, "MB") + " (" +
                      Figure(CounterOf(run, "ru_maxrss_kB") / 1024, 2, "MB") + ")");
    }
    if (const auto* run = runs.Find("EnrollingACall/100000")) {
        table.Add("build/sabrewake, remote, a new player enrolling among 100,000: Return at the title to the "
                  "alias prompt / alias to the ship prompt / ship name to the lottery question / n to the first "
                  "menu prompt / q to the high-score question",
                  "-",
                  Figure(CounterOf(run, "to_alias_ms"), 2, "ms") + " / " +
                      Figure(CounterOf(run, "alias_to_ship_ms"), 2, "ms") + " / " +
                      Figure(CounterOf(run, "ship_to_lottery_ms"), 2, "ms") + " / " +
                      Figure(CounterOf(run, "to_menu_ms"), 2, "ms") + " / " +
                      Figure(CounterOf(run, "to_question_ms"), 2, "ms"));
        table.Add("build/sabrewake, peak RSS of that enrolling call", "< 8 MB", PeakRss(run));
    }
    for (int lines : {2, 4}) {
        const auto* run = runs.Find("CallingOnSeveralLines/" + std::to_string(lines));
        if (!run)
            continue;
        const auto ratio = [&](const char* counter) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2fx", CounterOf(run, counter));
            return std::string(text);
        };
        char load[32];
        std::snprintf(load, sizeof load, "%.1f", CounterOf(run, "load_1min"));
        table.Add("build/sabrewake, " + std::to_string(lines) +
                      " lines at once on one directory, scripted whole calls (a gun bought and sold): calls per "
                      "second / on one line / the unlocked twin's (build/tests/sabrewake-unlocked) on as many lines / "
                      "on one, medians of 5 rounds of 2 s each, the ratios taken within each round; the floor: "
                      "durable 120-byte writes per second on as many writers against one, in the same rounds",
                  lines == 4 ? ">= 3.5x one line, twin <= 1.3x" : "-",
                  Figure(CounterOf(run, "calls_per_s"), 1, "calls/s") + " / " +
                      Figure(CounterOf(run, "one_line_calls_per_s"), 1, "calls/s") + " / " +
                      Figure(CounterOf(run, "twin_calls_per_s"), 1, "calls/s") + " / " +
                      Figure(CounterOf(run, "twin_one_line_calls_per_s"), 1, "calls/s") + ": " + ratio("x_one_line") +
                      " one line (twin " + ratio("twin_x_one_line") + "), twin " + ratio("twin_x_game") +
                      "; the disk's durable writes on as many writers " + ratio("disk_x_one_writer") +
                      " one writer; load " + load + " on " + std::to_string(std::thread::hardware_concurrency()) +
                      " cores");
    }
    if (const auto* run = runs.Find("ChangingTheRecord")) {
        const double trade = CounterOf(run, "trade_ms"), nothing = CounterOf(run, "nothing_ms");
        const double write = CounterOf(run, "write_ms");
        table.Add("build/sabrewake, remote, 1,000 players: Return ending a trade of one gun to the next menu's "
                  "prompt / z to the same prompt / floor: one durable 120-byte write (pwrite, fdatasync), "
                  "medians of 21",
                  "trade <= 1.3x (z + the write)",
                  Figure(trade, 3, "ms") + " / " + Figure(nothing, 3, "ms") + " / " + Figure(write, 3, "ms") + ": " +
                      TimesTheFloor(trade, nothing) + " z, " +
                      TimesTheFloor(trade, nothing >= 0 && write >= 0 ? nothing + write : -1) + " (z + the write)");
    }
    for (int64_t count : {int64_t{100000}, MillionPlayers}) {
        const auto* run = runs.Find("CallingAtAHighSlot/" + std::to_string(count));
        if (!run)
            continue;
        const std::string players = Thousands(static_cast<double>(count)) + " players";
        const double first = CounterOf(run, "first_ms"), later = CounterOf(run, "later_ms");
        table.Add("build/sabrewake, remote, the last of " + players +
                      " on a day already maintained: Return at the title to the lottery question, the slot's "
                      "first call / a later call, median of 5",
                  "first <= 1.2x later",
                  Figure(first, 2, "ms") + " / " + Figure(later, 2, "ms") + " = " + TimesTheFloor(first, later));
        const double firstMb = CounterOf(run, "first_peak_rss_kB") / 1024;
        const double laterMb = CounterOf(run, "later_peak_rss_kB") / 1024;
        table.Add("build/sabrewake, peak RSS at that prompt, " + players + ": the slot's first call / a later call",
                  "first <= later + 4 MB",
                  Figure(firstMb, 2, "MB") + " / " + Figure(laterMb, 2, "MB") + " (" +
                      (firstMb < 0 || laterMb < 0 ? std::string("not measured")
                       : firstMb >= laterMb       ? Figure(firstMb - laterMb, 2, "MB") + " more"
                                                  : Figure(laterMb - firstMb, 2, "MB") + " less") +
                      ")");
        table.Add("sabrcall.dat after those calls, " + players + ": size / room on disk", "only the slot that called",
                  Figure(CounterOf(run, "call_file_size_kB"), 0, "kB") + " / " +
                      Figure(CounterOf(run, "call_file_disk_kB"), 0, "kB"));
    }
    if (const auto* run = runs.Find("FloodingTheLine/512")) {
        table.Add("build/sabrewake, remote: RSS after 512 MB of keys at the alias prompt through its own "
                  "pseudo-terminal line (" +
                      Figure(CounterOf(run, "flood_MB_per_s"), 0, "MB/s") + "; peak " +
                      Figure(CounterOf(run, "peak_rss_kB") / 1024, 2, "MB") + ")",
                  "<= 5 MB", Figure(CounterOf(run, "rss_kB") / 1024, 2, "MB"));
        table.Add("build/sabrewake, that flood: keys taken in of 512 MB / bytes sent after it ended / Return "
                  "to the ship prompt",
                  "-",
                  Thousands(CounterOf(run, "keys_taken")) + " / " + Thousands(CounterOf(run, "bytes_after_flood")) +
                      " / " + Figure(CounterOf(run, "answer_ms"), 2, "ms"));
    }
    const auto* floor = runs.Find("ReadingTheFileThrough/100000");
    const double floorMs = floor ? CounterOf(floor, "median_ms") : -1;
    if (floor)
        table.Add("Floor: the user file of 100,000 players read through (the fastest of 128 KiB, 1 MiB and 16 MiB "
                  "reads), median of 101",
                  "-", Figure(floorMs, 3, "ms"));
    double lineFloorMs[2] = {-1, -1};
    for (int remote = 1; remote >= 0; --remote) {
        const auto* run = runs.Find("SendingTheBytesThroughTheLine/" + std::to_string(remote));
        if (!run)
            continue;
        lineFloorMs[remote] = CounterOf(run, "median_ms");
        table.Add("Floor: " + Thousands(CounterOf(run, "bytes")) + " bytes (the crowded redraw) through " +
                      (remote ? "a bare pseudo-terminal in raw mode" : "a pipe") +
                      ", 4 KB writes from another process, median of 31",
                  "-", Figure(lineFloorMs[remote], 3, "ms"));
    }
    for (int remote = 1; remote >= 0; --remote) {
        for (int64_t count : PlayerCounts) {
            for (int crowd = 0; crowd <= 2; ++crowd) {
                const auto* run = runs.Find("RedrawingTheMenu/" + std::to_string(count) + "/" +
                                            std::to_string(crowd) + "/" + std::to_string(remote));
                if (!run)
                    continue;
                std::string measured = Figure(CounterOf(run, "median_ms"), 3, "ms");
                if (count == 100000 && floorMs >= 0)
                    measured += " = " + TimesTheFloor(CounterOf(run, "median_ms"), floorMs) + " the read floor";
                if (crowd == 2 && lineFloorMs[remote] >= 0)
                    measured += ", " + TimesTheFloor(CounterOf(run, "median_ms"), lineFloorMs[remote]) +
                                (remote ? " the pseudo-terminal's floor" : " the pipe's floor");
                measured += " (max " + Figure(CounterOf(run, "max_ms"), 3, "ms") + "; game CPU " +
                            Figure(CounterOf(run, "cpu_ms_per_redraw"), 3, "ms") + ")";
                table.Add(std::string("build/sabrewake, ") +
                              (remote ? "remote ANSI caller" : "local ANSI call (screen on a pipe)") +
                              " at the menu, " + Thousands(static_cast<double>(count)) + " players, " +
                              CrowdLabel(crowd, CounterOf(run, "others_here")) +
                              ": z to the last byte of the redrawn menu's prompt (" +
                              Thousands(CounterOf(run, "bytes")) + " bytes), median of 101",
                          MenuTarget(count, crowd), measured);
            }
        }
    }
}

} // namespace
} // namespace bench

int main(int argc, char** argv)
{
    using namespace bench;
    // The table goes to the real standard output; the local copy of this
    // process's own remote call goes nowhere.
    std::FILE* tableOut = fdopen(dup(STDOUT_FILENO), "w");
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    close(nowhere);
    signal(SIGPIPE, SIG_IGN);

    const KeepingReporter& runs = RunBenchmarks(argc, argv);
    FigureTable table;
    AddRows(table, runs);
    table.Print(tableOut);
    const bool complete = runs.EveryRunTabled("door_bench");
    return table.EveryFigureMeasured("door_bench") && complete ? 0 : 1;
}
