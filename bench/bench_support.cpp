#include "bench/bench_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include <unistd.h>

namespace bench {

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
