// The trace of a run of the fault-injecting build (fault_injection.cpp):
// each file operation in order, and the versions the game files went
// through, written by that build and read back by the sweep.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace FaultTrace {

// A file's version: its mode in octal, a blank, its bytes.
inline std::string Version(unsigned mode, const std::string& bytes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o ", mode);
    return text + bytes;
}

inline std::string VersionLine(const std::string& name, const std::string& version)
{
    return "version " + name + " " + std::to_string(version.size()) + "\n" + version + "\n";
}

inline std::string GoneLine(const std::string& name) { return "gone " + name + "\n"; }

inline std::string OperationLine(long number, const char* name, const std::string& subject)
{
    return "op " + std::to_string(number) + " " + name + " " + subject + "\n";
}

struct Operation {
    std::string Name;    // the table's name for it: open, pwrite, rename ...
    std::string Subject; // the path or the file it works on
};

// A game file's states: a version, or no file (nullopt).
using States = std::set<std::optional<std::string>>;

struct Run {
    std::vector<Operation> Operations; // operation n at [n - 1]
    std::map<std::string, States> Files;
    // Each file's versions in the order the run gave them.
    std::map<std::string, std::vector<std::string>> History;
};

// Reads a trace back; a file that was missing at some point of the run
// counts nullopt among its states.
inline Run ReadTrace(const std::string& text)
{
    Run run;
    std::map<std::string, bool> present;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("op ", 0) == 0) {
            const size_t name = line.find(' ', 3) + 1;
            const size_t subject = line.find(' ', name);
            run.Operations.push_back({line.substr(name, subject - name), line.substr(subject + 1)});
            // Files the run has not touched yet were missing before it, as far
            // as the trace tells; the first operation sees them all.
        } else if (line.rfind("version ", 0) == 0) {
            const size_t blank = line.rfind(' ');
            const std::string name = line.substr(8, blank - 8);
            const size_t length = std::stoul(line.substr(blank + 1));
            if (!run.Operations.empty() && !present[name])
                run.Files[name].insert(std::nullopt);
            run.Files[name].insert(text.substr(at, length));
            run.History[name].push_back(text.substr(at, length));
            present[name] = true;
            at += length + 1;
        } else if (line.rfind("gone ", 0) == 0) {
            run.Files[line.substr(5)].insert(std::nullopt);
            present[line.substr(5)] = false;
        }
    }
    return run;
}

} // namespace FaultTrace
