/*
 * Supplies what the benchmark programs share around their timed runs: memory readings, reference
 * passes over a whole file, and the reporting of results. RunBenchmarks hands back a reporter
 * holding the runs by key, from which callers look up runs, read counters, turn the values into
 * text and add them as table rows. A missing value travels as a negative number until a formatter
 * turns it into "not measured". The two final checks depend on that text and on the keys looked
 * up, so they belong after the table is filled.
 */
#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

// For crowd 0 the count is ignored. Otherwise a missing count reads "not measured others at the
// square", which EveryFigureMeasured finds in the row's label.
std::string CrowdLabel(int crowd, double othersHere)
{
    return crowd ? Thousands(othersHere) + " others at the square" : "nobody else at the square";
}

std::string MenuTarget(int64_t count, int crowd)
{
    // At 10,000 players the target is the same for each crowd; the crowd matters only at 100,000,
    // and other sizes have no target.
    if (count == 10000)
        return "< 10 ms";
    if (count != 100000)
        return "-";
    return crowd == 0 ? "<= 1.5x the read floor" : crowd == 1 ? "< 50 ms" : "<= 2x the read floor";
}

long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the whole field name match, not just the start of a longer one. strtol then
    // skips the padding and stops before "kB".
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(wanted, 0) == 0)
            return std::strtol(line.c_str() + wanted.size(), nullptr, 10);
    }
    return -1;
}

bool ResetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The stream buffers the "5", so the kernel's refusal shows in the stream's state only after
    // this flush.
    clear.flush();
    return static_cast<bool>(clear);
}

namespace {

constexpr size_t FloorBlock = 128 * 1024;

int OpenOrExit(const std::string& path, int flags)
{
    // The mode counts only when flags contain O_CREAT, as for the copy in ReplaceFileBeside.
    const int file = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (file < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return file;
}

// Reads the file in 128 KiB blocks and writes each to the same offset of
// another (or the same) descriptor; the bytes it went through.
int64_t CopyBlocks(int from, int to, const std::string& name)
{
    static std::vector<char> buffer(FloorBlock);
    int64_t total = 0;
    // Explicit offsets leave the descriptor's own position alone, so from and to may be one
    // descriptor. A 300 KiB file goes in pieces of 131072, 131072 and 45056 bytes, and total is
    // both the next offset and the result.
    for (ssize_t got; (got = pread(from, buffer.data(), buffer.size(), total)) > 0; total += got) {
        if (pwrite(to, buffer.data(), static_cast<size_t>(got), total) != got) {
            std::perror(name.c_str());
            std::exit(1);
        }
    }
    return total;
}

} // namespace

int64_t ReadFileThrough(const std::string& path, size_t block)
{
    static std::vector<char> buffer;
    // The buffer is kept between calls and only grows, so a call with a smaller block reuses it
    // without allocating.
    if (buffer.size() < block)
        buffer.assign(block, 0); // touched before any timing
    const int file = OpenOrExit(path, O_RDONLY);
    int64_t total = 0;
    for (ssize_t got; (got = read(file, buffer.data(), block)) > 0;)
        total += got;
    close(file);
    return total;
}

double FastestReadThrough(const std::string& path)
{
    constexpr size_t blocks[] = {128 * 1024, 1024 * 1024, 16 * 1024 * 1024};
    // The largest block goes first so that none of the timed passes below has to grow the buffer.
    ReadFileThrough(path, blocks[2]); // the buffer's pages in place
    double fastest = -1;
    for (const size_t block : blocks) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadFileThrough(path, block));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (fastest < 0 || ms < fastest)
            fastest = ms;
    }
    return fastest;
}

int64_t RewriteFileInPlace(const std::string& path)
{
    const int file = OpenOrExit(path, O_RDWR);
    const int64_t total = CopyBlocks(file, file, path);
    close(file);
    return total;
}

int64_t RewriteFileInPlaceDurably(const std::string& path)
{
    constexpr size_t block = 1 << 20;
    static std::vector<char> buffer(block);
    const int file = OpenOrExit(path, O_RDWR);
    int64_t total = 0;
    for (ssize_t got; (got = pread(file, buffer.data(), block, total)) > 0; total += got) {
        // This starts writeback without waiting for it, leaving less for the final sync. It does
        // not make the data durable, so the fdatasync below is still needed.
        if (pwrite(file, buffer.data(), static_cast<size_t>(got), total) != got ||
            sync_file_range(file, total, got, SYNC_FILE_RANGE_WRITE) != 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
    if (fdatasync(file) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(file);
    return total;
}

int64_t ReplaceFileBeside(const std::string& path)
{
    // The copy shares the original's directory because rename cannot cross file systems.
    const std::string temporary = path + ".floor";
    const int file = OpenOrExit(path, O_RDONLY);
    const int copy = OpenOrExit(temporary, O_WRONLY | O_CREAT | O_TRUNC);
    const int64_t total = CopyBlocks(file, copy, temporary);
    close(file);
    const size_t slash = path.rfind('/');
    // Keeping the slash makes "/a" give "/" instead of an empty path; a bare file name gives ".".
    const int directory = OpenOrExit(slash == std::string::npos ? "." : path.substr(0, slash + 1), O_RDONLY);
    // The order matters: the copy's data must be on disk before the rename exposes it under the
    // real name, and the directory sync then makes the rename itself durable. The first failure
    // stops the chain, so a copy that could not be synced never replaces the file.
    if (fdatasync(copy) != 0 || close(copy) != 0 || rename(temporary.c_str(), path.c_str()) != 0 ||
        fsync(directory) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(directory);
    return total;
}

std::string TimesTheFloor(double value, double floor)
{
    if (value < 0 || floor <= 0)
        return "not measured";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", value / floor);
    return text;
}

double Median(std::vector<double> samples)
{
    if (samples.empty())
        return -1;
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    // An even count averages the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// Colour depends on standard error being a terminal, since the report goes there and standard
// output may be redirected.
KeepingReporter::KeepingReporter() : ConsoleReporter(isatty(STDERR_FILENO) ? OO_ColorTabular : OO_Tabular)
{
    SetOutputStream(&std::cerr);
    SetErrorStream(&std::cerr);
}

void KeepingReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Aggregates such as means over repetitions are printed above but not kept, as they would
        // overwrite the run under the same key.
        if (run.run_type != Run::RT_Iteration)
            continue;
        // The key leaves out the suffixes the library adds for iterations or manual time, so
        // callers can look up plain "PlayingACall/1000".
        std::string key = run.run_name.function_name;
        if (!run.run_name.args.empty())
            key += "/" + run.run_name.args;
        if (run.error_occurred)
            failures_[key] = run.error_message;
        else
            runs_[key] = run;
    }
}

const KeepingReporter::Run* KeepingReporter::Find(const std::string& key) const
{
    // Noted even when nothing is found, which does no harm: EveryRunTabled walks the kept runs,
    // not this set.
    used_.insert(key);
    const auto found = runs_.find(key);
    return found == runs_.end() ? nullptr : &found->second;
}

bool KeepingReporter::EveryRunTabled(const char* program) const
{
    bool complete = true;
    for (const auto& [key, error] : failures_) {
        std::fprintf(stderr, "%s: FAILED: %s: %s\n", program, key.c_str(), error.c_str());
        complete = false;
    }
    for (const auto& [key, run] : runs_) {
        if (!used_.count(key)) {
            std::fprintf(stderr, "%s: FAILED: %s ran but no row of the table shows it\n", program, key.c_str());
            complete = false;
        }
    }
    return complete;
}

void FigureTable::Add(std::string what, std::string target, std::string measured)
{
    rows_.push_back(Row{std::move(what), std::move(target), std::move(measured)});
}

void FigureTable::Print(std::FILE* out) const
{
    const std::string machine = MachineLabel();
    for (const Row& row : rows_)
        std::fprintf(out, "| %s | %s | %s | %s |\n", row.What.c_str(), row.Target.c_str(), row.Measured.c_str(),
                     machine.c_str());
    std::fflush(out);
}

bool FigureTable::EveryFigureMeasured(const char* program) const
{
    bool complete = true;
    for (const Row& row : rows_) {
        // The label is searched too, because some rows carry figures such as byte counts there.
        if ((row.What + row.Measured).find("not measured") != std::string::npos) {
            std::fprintf(stderr, "%s: FAILED: a figure of \"%s\" was not measured\n", program, row.What.c_str());
            complete = false;
        }
    }
    return complete;
}

std::string MachineLabel()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    std::string model = "unknown CPU";
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            // The line looks like "model name : X", so the text starts two characters past the
            // colon. The first processor's entry stands for the machine.
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                model = line.substr(colon + 2);
            break;
        }
    }
    return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " x " + model;
}

std::string Figure(double value, int decimals, const char* unit)
{
    // Dividing a missing value, as in -1 / 1024 for megabytes, keeps it negative, so it still ends
    // here.
    if (value < 0)
        return "not measured";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
    return text;
}

std::string Thousands(double value)
{
    if (value < 0)
        return "not measured";
    // Adding 0.5 rounds to the nearest whole number, so 999.6 becomes "1,000".
    const std::string digits = std::to_string(static_cast<long long>(value + 0.5));
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one
        // before index 1 (six left) and index 4 (three left), giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

double CounterOf(const benchmark::BenchmarkReporter::Run* run, const char* name)
{
    // A null run is accepted, so the result of Find can be passed straight in.
    if (!run)
        return -1;
    const auto found = run->counters.find(name);
    return found == run->counters.end() ? -1 : static_cast<double>(found->second);
}

KeepingReporter& RunBenchmarks(int argc, char** argv)
{
    // Static, so the returned reference and the Run pointers from Find stay valid after this
    // returns.
    static KeepingReporter reporter;
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the library's own flags from argv, so whatever option remains
    // is a mistake and ends the program before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        std::exit(1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter;
}

} // namespace bench
