// What the benchmarks share beside the test kit (generated user files,
// scratch game directories, the call driver): readings of a process's
// memory, and the table of figures that each benchmark program prints
// after its runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace bench {

using namespace kit;

// The user file sizes that every data cost is measured at.
constexpr int64_t PlayerCounts[] = {1000, 10000, 100000};
// The largest user file, at which the whole-file passes (top ten,
// maintenance) are measured against the floors below.
constexpr int64_t MillionPlayers = 1000000;

// A menu benchmark's crowd by its number (0 nobody else, 1 spread evenly,
// 2 one in ten): "nobody else at the square" or "N others at the square";
// and the target of a menu draw at count players with that crowd.
std::string CrowdLabel(int crowd, double othersHere);
std::string MenuTarget(int64_t count, int crowd);

// A "kB" field of /proc/self/status (VmRSS, VmHWM); -1 when unreadable.
long StatusKilobytes(const char* field);
// Resets this process's peak RSS (VmHWM) to its current RSS; false when
// the kernel does not allow it.
bool ResetPeakRss();

// The floors that whole-file work is measured against, on a file in the
// page cache: reading it through as cat does (128 KiB reads from the first
// byte to the last), rewriting it in place (each 128 KiB read and written
// back where it was), and replacing it (each 128 KiB read and written to a
// new file beside it, which is synced and renamed over it, the directory
// synced after). Each returns the bytes it went through.
int64_t ReadFileThrough(const std::string& path, size_t block = 128 * 1024);
// The read floor: the file read through once with each block size of 128
// KiB, 1 MiB and 16 MiB, one after the other in the same cache state; the
// fastest of them in milliseconds.
double FastestReadThrough(const std::string& path);
int64_t RewriteFileInPlace(const std::string& path);
// The same made durable the fastest way known: 1 MiB blocks, each one's
// writeback started as it is written, the file synced at the end.
int64_t RewriteFileInPlaceDurably(const std::string& path);
int64_t ReplaceFileBeside(const std::string& path);
// A time as a multiple of its floor: "1.23x"; "not measured" when either
// is missing.
std::string TimesTheFloor(double value, double floor);

// Median of the samples (which are reordered).
double Median(std::vector<double> samples);

// The console reporter that also keeps every run, by "Function/args", and
// the runs that failed with their errors.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    KeepingReporter();
    void ReportRuns(const std::vector<Run>& runs) override;
    // The run, or null when it did not run (filtered out or failed); the
    // run counts as used by the table.
    const Run* Find(const std::string& key) const;
    // Tells on standard error of every run that failed and of every run
    // that no row of the table used; false when there was any.
    bool EveryRunTabled(const char* program) const;

private:
    std::map<std::string, Run> runs_;
    std::map<std::string, std::string> failures_;
    mutable std::set<std::string> used_;
};

// Rows of the table of figures: what, target, measured, machine.
class FigureTable {
public:
    void Add(std::string what, std::string target, std::string measured);
    // The rows as Markdown, without the header (the script prints it once).
    void Print(std::FILE* out) const;
    // Tells on standard error of every row with a figure that was not
    // measured; false when there was any.
    bool EveryFigureMeasured(const char* program) const;

private:
    struct Row {
        std::string What, Target, Measured;
    };
    std::vector<Row> rows_;
};

// "15 x AMD EPYC": online cores and the CPU model.
std::string MachineLabel();
// A figure with a unit and a fixed number of decimals: Figure(3.14159, 2, "ms");
// "not measured" for a negative value, as for Thousands.
std::string Figure(double value, int decimals, const char* unit);
// A whole number with thousands separators: 100,000.
std::string Thousands(double value);
// A counter of the run, or a negative value when it is missing.
double CounterOf(const benchmark::BenchmarkReporter::Run* run, const char* name);

// Runs the benchmarks the command line selects, the console report on
// standard error, and returns the reporter for the table.
KeepingReporter& RunBenchmarks(int argc, char** argv);

} // namespace bench
