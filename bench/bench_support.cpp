#include "bench/bench_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "data/player_record.h"

namespace bench {

namespace fs = std::filesystem;

std::string CallerNameOf(int32_t slot)
{
    char name[40];
    std::snprintf(name, sizeof name, "Caller %06d Smith", static_cast<int>(slot));
    return name;
}

namespace {

PlayerRecord GeneratedPlayer(int32_t slot)
{
    char alias[24];
    char ship[24];
    std::snprintf(alias, sizeof alias, "Pirate %06d", static_cast<int>(slot));
    std::snprintf(ship, sizeof ship, "Sloop %06d", static_cast<int>(slot));
    PlayerRecord record{};
    record.RealName = CallerNameOf(slot);
    record.Alias = alias;
    record.ShipName = ship;
    // Scores spread by a multiplicative hash, so that the ranking keeps
    // changing along the whole file.
    const uint32_t spread = static_cast<uint32_t>(slot) * 2654435761u;
    record.Guns = static_cast<uint16_t>(5 + spread % 40);
    record.GoldBuried = static_cast<double>(spread % 200000);
    record.GoldOnBoard = static_cast<double>((spread >> 8) % 50000);
    record.Crew = static_cast<uint16_t>(5 + (spread >> 4) % 30);
    record.XPlane = static_cast<uint16_t>(1 + slot % 13);
    record.YPlane = static_cast<uint16_t>(1 + (slot / 13) % 13);
    record.Afloat = slot % 7 != 0;
    record.Inactive = static_cast<uint16_t>(slot % 30);
    record.TurnsLeft = static_cast<uint16_t>(slot % 16);
    record.Reserved = "----------------";
    return record;
}

} // namespace

void WriteUserFile(const std::string& path, int32_t count,
                   const std::function<void(int32_t slot, PlayerRecord&)>& adjust)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<PlayerRecord> block;
    block.reserve(512);
    for (int32_t slot = 0; slot < count; ++slot) {
        block.push_back(GeneratedPlayer(slot));
        if (adjust)
            adjust(slot, block.back());
        if (block.size() == 512 || slot + 1 == count) {
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * sizeof(PlayerRecord)));
            block.clear();
        }
    }
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

int32_t WriteMenuUserFile(const std::string& path, int32_t count, Crowd crowd)
{
    int32_t here = 0;
    WriteUserFile(path, count, [&](int32_t slot, PlayerRecord& record) {
        const bool atSquare = record.XPlane == MenuSquareX && record.YPlane == MenuSquareY;
        if (slot == count - 1) {
            record.XPlane = static_cast<uint16_t>(MenuSquareX);
            record.YPlane = static_cast<uint16_t>(MenuSquareY);
            record.Afloat = true;
            record.GoldOnBoard = 1000.0;
            record.GoldBuried = 1000.0;
            record.Crew = 20;
            record.Guns = 20;
            record.TurnsLeft = 15;
        } else if (crowd == Crowd::OneInTen) {
            record.XPlane = static_cast<uint16_t>(MenuSquareX);
            record.YPlane = static_cast<uint16_t>(slot % 10 == 0 ? MenuSquareY : MenuSquareY + 1);
            here += slot % 10 == 0 ? 1 : 0;
        } else if (atSquare && crowd == Crowd::NobodyElse) {
            record.YPlane = static_cast<uint16_t>(MenuSquareY + 1);
        } else if (atSquare) {
            ++here;
        }
    });
    return here;
}

std::string CrowdLabel(int crowd, double othersHere)
{
    return crowd ? Thousands(othersHere) + " others at the square" : "nobody else at the square";
}

std::string MenuTarget(int64_t count, int crowd)
{
    if (count == 10000)
        return "< 10 ms";
    if (count != 100000)
        return "-";
    return crowd == 0 ? "<= 1.5x the read floor" : crowd == 1 ? "< 50 ms" : "<= 2x the read floor";
}

std::string MakeScratchDirectory()
{
    std::string pattern = (fs::temp_directory_path() / "sabrewake-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

void RemoveDirectory(const std::string& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void WriteFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string DropFileFor(const std::string& firstName, const std::string& lastName, const std::string& port,
                        bool ansi)
{
    const std::string lines[12] = {"Bench BBS", "Sysop", "Person", port, "38400 BAUD,N,8,1", "",
                                   firstName, lastName, "Springfield", ansi ? "1" : "0", "10", "60"};
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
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
    clear.flush();
    return static_cast<bool>(clear);
}

namespace {

constexpr size_t FloorBlock = 128 * 1024;

int OpenOrExit(const std::string& path, int flags)
{
    const int file = open(path.c_str(), flags | O_CLOEXEC);
    if (file < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return file;
}

} // namespace

int64_t ReadFileThrough(const std::string& path)
{
    static std::vector<char> buffer(FloorBlock);
    const int file = OpenOrExit(path, O_RDONLY);
    int64_t total = 0;
    for (ssize_t got; (got = read(file, buffer.data(), buffer.size())) > 0;)
        total += got;
    close(file);
    return total;
}

int64_t RewriteFileInPlace(const std::string& path)
{
    static std::vector<char> buffer(FloorBlock);
    const int file = OpenOrExit(path, O_RDWR);
    int64_t total = 0;
    for (ssize_t got; (got = pread(file, buffer.data(), buffer.size(), total)) > 0; total += got) {
        if (pwrite(file, buffer.data(), static_cast<size_t>(got), total) != got) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
    close(file);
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
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

KeepingReporter::KeepingReporter() : ConsoleReporter(isatty(STDERR_FILENO) ? OO_ColorTabular : OO_Tabular)
{
    SetOutputStream(&std::cerr);
    SetErrorStream(&std::cerr);
}

void KeepingReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration)
            continue;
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
    const std::string digits = std::to_string(static_cast<long long>(value + 0.5));
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

double CounterOf(const benchmark::BenchmarkReporter::Run* run, const char* name)
{
    if (!run)
        return -1;
    const auto found = run->counters.find(name);
    return found == run->counters.end() ? -1 : static_cast<double>(found->second);
}

KeepingReporter& RunBenchmarks(int argc, char** argv)
{
    static KeepingReporter reporter;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        std::exit(1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter;
}

} // namespace bench
