// The scripted whole call that the fault sweeps and the kill sweep play: a
// new player on the first of a month (so that the day's and the month's
// maintenance both run), the lottery, a battle, the identity change and the
// top ten, on a game directory laid out for it; a run of it with a fault of
// the fault-injecting build, and its clean run traced.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/game_files.h"
#include "data/maintenance.h"
#include "data/top_ten.h"
#include "tests/faults/fault_trace.h"
#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace faults {

using namespace kit;

// The first of July 2026 at 09:05, frozen so that every run draws the same
// numbers, with the game's pauses a thousand times shorter.
constexpr const char* FirstOfJuly = "2026-07-01 09:05:00 x1000";

inline void WriteWithMode(const GameDirectory& dir, const std::string& name, const std::string& bytes, mode_t mode)
{
    dir.Write(name, bytes);
    chmod(dir.PathOf(name).c_str(), mode);
}

inline std::string TextLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The game directory on the morning of the first of July: last maintained
// on the 30th of June, two players (Red Anne at the new player's starting
// square, Calico Jack sunk with an empty hold), last call's bulletin with
// Red Anne on top, a pot of 12,340. Every file has a mode of its own, so
// that a rewrite that loses one shows.
inline void LayTheFirstOfJuly(const GameDirectory& dir)
{
    WriteWithMode(dir, "SABR.usr",
                  UserFile({{.RealName = "Anne Bonny",
                             .Alias = "Red Anne",
                             .ShipName = "Revenge",
                             .GoldBuried = 2000.0,
                             .GoldOnBoard = 3000.0},
                            {.RealName = "Jack Rackham",
                             .Alias = "Calico Jack",
                             .ShipName = "Kingston",
                             .GoldBuried = 1200.0,
                             .GoldOnBoard = 0.0,
                             .XPlane = 5,
                             .YPlane = 5,
                             .Afloat = false,
                             .Inactive = 3,
                             .TurnsLeft = 0}}),
                  0660);
    WriteWithMode(dir, "sabrship.dat", ShipFile(Ships{}), 0640);
    WriteWithMode(dir, "SABR.DAY", TextLines({"2026", "6", "30", "2", "4", "9"}), 0664);
    WriteWithMode(dir, "DORINFO1.DEF", DropFile(), 0644);
    WriteWithMode(dir, "SABR.CFG", TextLines({"; the game's settings", dir.Path() + "/", "SABRHIGH.ASC"}), 0640);
    WriteWithMode(dir, "SABR.POT", " 1.2340000000E+04\r\n", 0662);
    WriteWithMode(dir, "sabr.log", TextLines({"**** Log entries for 06/30/2026 ****", "21:40 - Red Anne logged in."}),
                  0646);
    const MonthLines none = NoneMonthLines();
    WriteWithMode(dir, "sabrking.sco", TextLines({none.First, none.Second}), 0606);
    WriteWithMode(dir, "SABRHIGH.ASC", TextLines(BulletinLines({{0, 5000.0, "Red Anne"}}, none.First, none.Second)),
                  0664);
}

// The caller's keys, typed ahead: the title, enrolment as Sea Dog of The
// Black Pearl, the lottery played (1234), Red Anne attacked (when there is
// a battle), a gun sold (so that the record saved with the new alias also
// has new gold), the alias changed to Old Salt, the top ten seen.
inline std::string WholeCallKeys(bool battle)
{
    return std::string("\r") + "sea dog\r" + "the black pearl\r" + "y1234" + (battle ? "ay" : "") + "gs1\r" +
           "iaold salt\rry" + "qy\r";
}

struct Scenario {
    std::function<void(const GameDirectory&)> Lay;
    std::string Keys;
    Line How = Line::Socket;
};

inline Scenario WholeCall() { return {LayTheFirstOfJuly, WholeCallKeys(true)}; }

// The same call as the first one ever: a directory with nothing but the
// drop file, so that every file is created on the way (and, with the day
// file made for the day before, the first of the month starts a month).
// There is nobody to attack.
inline Scenario FirstCallEver()
{
    return {[](const GameDirectory& dir) { dir.Write("DORINFO1.DEF", DropFile()); }, WholeCallKeys(false)};
}

// What a run leaves: the exit code, the three streams, the sysop's report
// file (its lines LF ended), and every game file of the directory as "mode
// bytes" (FaultTrace::Version), with the directory's own path (which the
// configuration names) made the same for every run.
struct Outcome {
    int ExitCode = -1;
    std::string Caller;
    std::string Local;
    std::string Errors;
    std::string Report;
    std::map<std::string, std::string> Files;
    std::string Directory; // where it ran
};

inline std::string WithoutDirectory(std::string version, const std::string& directory)
{
    for (size_t at; (at = version.find(directory)) != std::string::npos;)
        version.replace(at, directory.size(), "<game directory>");
    return version;
}

// A version of the file comparable between runs: the journal of a step
// names the step's temporary files, whose names differ from run to run, and
// ends with a checksum over them.
inline std::string Comparable(const std::string& name, std::string version)
{
    if (name != JournalFileName || version.size() < 8)
        return version;
    version.resize(version.size() - 8);
    for (size_t at = 0; (at = version.find(".sabr-", at)) != std::string::npos; at += 6)
        version.replace(at + 6, std::min<size_t>(6, version.size() - at - 6), "XXXXXX");
    return version;
}

// The game files: all but the sysop's report, which is his and no state of
// the game.
inline std::map<std::string, std::string> FilesOf(const GameDirectory& dir)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.Files()) {
        if (name == "SABR.ERR")
            continue;
        struct stat info {};
        lstat(dir.PathOf(name).c_str(), &info);
        files[name] = S_ISREG(info.st_mode)
                          ? Comparable(name, WithoutDirectory(FaultTrace::Version(info.st_mode & 07777, dir.Read(name)),
                                                              dir.Path()))
                          : "<not a file>";
    }
    return files;
}

// Plays the scenario, laid out already in dir, with the fault given
// ("N:EIO", "N:ENOSPC:half", "N:KILL"; empty: none), writing the trace when
// asked. A stdio line gets no keys: the run is left once it reaches the
// title.
inline Outcome PlayIn(const GameDirectory& dir, const Scenario& scenario, const std::string& fault,
                      const std::string& tracePath = "", const std::string& program = SABREWAKE_FAULTS_PROGRAM)
{
    CallOptions options{.How = scenario.How, .FakeTime = FirstOfJuly, .Program = program};
    if (!fault.empty())
        options.Environment["SABREWAKE_FAULT"] = fault;
    if (!tracePath.empty())
        options.Environment["SABREWAKE_FAULT_TRACE"] = tracePath;
    Outcome outcome;
    outcome.Directory = dir.Path();
    {
        Call call(dir, options);
        if (scenario.How == Line::Stdio) {
            for (int i = 0; i < 2000 && call.Running() && call.Caller().find(TitlePrompt) == std::string::npos; ++i)
                call.Drain(std::chrono::milliseconds(2));
            if (call.Running())
                call.Hangup();
        } else {
            call.Type(scenario.Keys);
        }
        outcome.ExitCode = call.Wait();
        outcome.Caller = call.Caller();
        outcome.Local = call.Local();
        outcome.Errors = call.Errors();
    }
    outcome.Files = FilesOf(dir);
    if (dir.Exists("SABR.ERR"))
        outcome.Report = std::regex_replace(dir.Read("SABR.ERR"), std::regex("\r\n"), "\n");
    return outcome;
}

// The same in a directory of its own, laid out as the scenario says.
inline Outcome Play(const Scenario& scenario, const std::string& fault, const std::string& tracePath = "",
                    const std::string& program = SABREWAKE_FAULTS_PROGRAM)
{
    GameDirectory dir;
    scenario.Lay(dir);
    return PlayIn(dir, scenario, fault, tracePath, program);
}

// The clean run of a scenario, traced: its outcome, its operations and
// every state each game file went through (the end included).
struct CleanRun {
    Outcome End;
    FaultTrace::Run Trace;
};

inline CleanRun PlayClean(const Scenario& scenario)
{
    GameDirectory traceDirectory;
    const std::string tracePath = traceDirectory.PathOf("trace");
    CleanRun clean;
    clean.End = Play(scenario, "", tracePath);
    clean.Trace = FaultTrace::ReadTrace(traceDirectory.Read("trace"));
    for (auto& [name, states] : clean.Trace.Files) {
        FaultTrace::States same;
        for (const auto& state : states)
            same.insert(state ? std::optional(Comparable(name, WithoutDirectory(*state, clean.End.Directory))) : state);
        states = same;
    }
    for (const auto& [name, version] : clean.End.Files)
        clean.Trace.Files[name].insert(version);
    return clean;
}

} // namespace faults
