// The file operations of a scripted whole call failed one by one: a new
// player on the first of a month (so that the day's and the month's
// maintenance both run), the lottery, a battle, the identity change and the
// top ten, played by the fault-injecting build with operation 1, 2, 3 ... to
// the last failing with EIO, ENOSPC (also after writing half), EACCES. Each
// run must end with the run-time error's number (or, when the failure
// changed nothing, exactly as the clean run), report it to the sysop and
// never to the caller, and leave every game file in one of the states, mode
// included, that the clean run gave it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "data/maintenance.h"
#include "data/top_ten.h"
#include "tests/faults/fault_trace.h"
#include "tests/faults/whole_call.h"
#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace {

using namespace kit;
using namespace faults;

// The DOS error numbers a failure with the error may end the run with.
std::set<int> NumbersFor(const std::string& kind)
{
    if (kind.rfind("EACCES", 0) == 0)
        return {5};
    if (kind.rfind("ENOSPC", 0) == 0)
        return {101};
    return {100, 101};
}

// The error number the sysop's report gives: the five-line report of the
// end of the call, or the early one before its handler is in place.
std::optional<int> ReportedNumber(const std::string& sysop)
{
    std::smatch found;
    if (std::regex_search(sysop, found, std::regex("Run-time error occurred\nExitcode = ([0-9]+)\n")) ||
        std::regex_search(sysop, found, std::regex("Runtime error ([0-9]+) at line [0-9]+\\.")))
        return std::stoi(found[1]);
    return std::nullopt;
}

// Checks one run of the scenario whose operation number failed as kind.
void ExpectSoundEnd(const CleanRun& clean, long number, const std::string& kind, const Outcome& run)
{
    const FaultTrace::Operation& operation = clean.Trace.Operations[static_cast<size_t>(number - 1)];
    SCOPED_TRACE("operation " + std::to_string(number) + " (" + operation.Name + " " + operation.Subject +
                 ") failing with " + kind);
    for (const char* report : {"Program terminated", "Run-time error", "Runtime error", "Exitcode", "Cannot "})
        EXPECT_EQ(run.Caller.find(report), std::string::npos) << "the report reached the caller";

    if (run.ExitCode == 0) {
        // A failure the game could pass over must have changed nothing.
        EXPECT_EQ(run.Caller, clean.End.Caller);
        EXPECT_EQ(run.Files, clean.End.Files);
        return;
    }
    const std::string sysop = run.Local + run.Errors + run.Report;
    if (run.ExitCode == 6) {
        EXPECT_TRUE(operation.Name == "getcwd" || operation.Name == "chdir") << sysop;
        EXPECT_TRUE(sysop.find("Cannot change to directory") != std::string::npos ||
                    sysop.find("Error reading current directory!") != std::string::npos)
            << sysop;
    } else {
        EXPECT_EQ(ReportedNumber(sysop), run.ExitCode) << sysop;
        EXPECT_TRUE(NumbersFor(kind).count(run.ExitCode)) << "exit code " << run.ExitCode << "\n" << sysop;
        // The report's line for the sysop names the operation and the file
        // that failed, in the system's words; it is in the report file too.
        const std::string said = kind.rfind("EACCES", 0) == 0   ? "Permission denied"
                                 : kind.rfind("ENOSPC", 0) == 0 ? "No space left on device"
                                                                : "Input/output error";
        std::smatch line;
        EXPECT_TRUE(std::regex_search(run.Report, line, std::regex("\nCannot [^\n]*: " + said + "[^\n]*\n")))
            << run.Report;
    }

    std::set<std::string> names;
    for (const auto& [name, states] : clean.Trace.Files)
        names.insert(name);
    for (const auto& [name, version] : run.Files)
        names.insert(name);
    // A failure after a step's journal was synced leaves the journal and the
    // temporary files it names: the next copy finishes the step from them.
    const auto journal = run.Files.find(JournalFileName);
    size_t named = 0;
    for (size_t at = 0; journal != run.Files.end() && (at = journal->second.find(".sabr-", at)) != std::string::npos;
         ++at)
        ++named;
    // A journal that patches the user file in place leaves it patched in
    // part: the next copy finishes it (Maintenance.OfManyBlocksIsWhollyDoneOrNotDone
    // plays that call).
    const bool patching = journal != run.Files.end() && journal->second.find("SABRJRN2") != std::string::npos;
    size_t temporaries = 0;
    for (const std::string& name : names) {
        if (name.rfind(".sabr-", 0) == 0 && run.Files.count(name) && ++temporaries <= named)
            continue;
        if (patching && name == "SABR.usr")
            continue;
        const auto file = run.Files.find(name);
        const std::optional<std::string> state = file == run.Files.end() ? std::nullopt
                                                                         : std::optional<std::string>(file->second);
        const auto states = clean.Trace.Files.find(name);
        EXPECT_TRUE(states != clean.Trace.Files.end() && states->second.count(state))
            << name << " is left " << (state ? "as " + state->substr(0, 200) : std::string("missing"))
            << ", a state the clean run never gave it";
    }
}

// Whether a failure of the kind applies to the operation: half a write is
// a failure of a write only.
bool Applies(const std::string& kind, const FaultTrace::Operation& operation)
{
    return kind.find(":half") == std::string::npos || operation.Name == "pwrite";
}

// Fails each operation of the shard (every shards-th one) in turn.
void Sweep(const Scenario& scenario, const std::string& kind, int shard, int shards)
{
    const CleanRun clean = PlayClean(scenario);
    ASSERT_EQ(clean.End.ExitCode, 0) << clean.End.Local << clean.End.Errors;
    const long count = static_cast<long>(clean.Trace.Operations.size());
    ASSERT_GT(count, 0);
    for (long number = 1 + shard; number <= count; number += shards) {
        if (Applies(kind, clean.Trace.Operations[static_cast<size_t>(number - 1)]))
            ExpectSoundEnd(clean, number, kind, Play(scenario, std::to_string(number) + ":" + kind));
    }
}

constexpr int Shards = 6;
const std::vector<std::string> Kinds = {"EIO", "ENOSPC", "ENOSPC:half", "EACCES"};

std::string KindName(const std::string& kind)
{
    std::string name;
    for (char c : kind)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name.push_back(c);
    return name;
}

// ---- The scripted call itself ----------------------------------------------------

TEST(WholeCall, PlaysEveryStepAndKeepsEveryMode)
{
    const CleanRun clean = PlayClean(WholeCall());
    ASSERT_EQ(clean.End.ExitCode, 0) << clean.End.Caller;
    const std::string& caller = clean.End.Caller;
    for (const char* step : {"Repairing ships.", "Would you like to play the lottery? Y/n:", "You matched ",
                             "     Attack Red Anne? (y/N) ", "     How many do you wish to sell? ",
                             "Save new info? <y/N>:", "Want to see the high score list? (y/N) "})
        EXPECT_NE(caller.find(step), std::string::npos) << step;
    GameDirectory before;
    LayTheFirstOfJuly(before);
    const std::map<std::string, std::string> old = FilesOf(before);
    // Beside the game's files: the lock file and the calls' numbers.
    std::map<std::string, std::string> now = clean.End.Files;
    EXPECT_EQ(now.erase("SABR.LCK") + now.erase("sabrcall.dat"), 2u);
    EXPECT_EQ(now.size(), old.size());
    for (const auto& [name, version] : old) {
        ASSERT_TRUE(now.count(name)) << name;
        // Every file keeps its mode, and every one but the drop file and the
        // configuration has changed.
        EXPECT_EQ(now.at(name).substr(0, 5), version.substr(0, 5)) << name;
        EXPECT_EQ(now.at(name) == version, name == "DORINFO1.DEF" || name == "SABR.CFG") << name;
    }
    const std::string log = now.at("sabr.log");
    for (const char* line : {"**** Log entries for 07/01/2026 ****", "09:05 - NEW PLAYER => Sea Dog of The Black Pearl",
                             "09:05 - Sea Dog attacked Red Anne", "09:05 - Sea Dog changed his alias to Old Salt"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(now.at("sabrking.sco").find("Red Anne"), std::string::npos);
    EXPECT_NE(now.at("SABRHIGH.ASC").find("Old Salt"), std::string::npos);
    EXPECT_GT(clean.Trace.Operations.size(), 300u);
}

// The shipped game is the fault build without its faults: the same call
// gives the same bytes and files, and no variable makes it fail a file.
TEST(ShippedBuild, PlaysAsTheFaultBuildAndTakesNoFaultFromOutside)
{
    const CleanRun clean = PlayClean(WholeCall());
    const Outcome shipped = Play(WholeCall(), "1:EIO", "", SabrewakePath());
    EXPECT_EQ(shipped.ExitCode, 0);
    EXPECT_EQ(shipped.Caller, clean.End.Caller);
    EXPECT_EQ(shipped.Files, clean.End.Files);
}

TEST(FirstCallEver, CreatesEveryFile)
{
    const CleanRun clean = PlayClean(FirstCallEver());
    ASSERT_EQ(clean.End.ExitCode, 0) << clean.End.Caller;
    std::vector<std::string> names;
    for (const auto& [name, version] : clean.End.Files)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"DORINFO1.DEF", "SABR.CFG", "SABR.DAY", "SABR.LCK", "SABR.POT",
                                               "SABR.usr", "SABRHIGH.ASC", "sabr.log", "sabrcall.dat", "sabrking.sco",
                                               "sabrship.dat"}));
    EXPECT_NE(clean.End.Local.find("Creating SABR.CFG using default values."), std::string::npos);
    EXPECT_NE(clean.End.Local.find("** User FILE CREATED **"), std::string::npos);
    EXPECT_NE(clean.End.Caller.find("You matched "), std::string::npos);
    EXPECT_NE(clean.End.Files.at("sabr.log").find("changed his alias to Old Salt"), std::string::npos);
}

// ---- The sweeps ----------------------------------------------------------------------

using SweepCase = std::tuple<std::string, int>; // the kind, the shard

std::string SweepCaseName(const testing::TestParamInfo<SweepCase>& info)
{
    return KindName(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param) + 1) + "of" +
           std::to_string(Shards);
}

class FailingEachOperation : public testing::TestWithParam<SweepCase> {};

TEST_P(FailingEachOperation, EndsWithTheErrorAndLeavesEveryFileWhole)
{
    Sweep(WholeCall(), std::get<0>(GetParam()), std::get<1>(GetParam()), Shards);
}

INSTANTIATE_TEST_SUITE_P(WholeCall, FailingEachOperation,
                         testing::Combine(testing::ValuesIn(Kinds), testing::Range(0, Shards)), SweepCaseName);

class FailingEachOperationOfTheFirstCall : public testing::TestWithParam<SweepCase> {};

TEST_P(FailingEachOperationOfTheFirstCall, EndsWithTheErrorAndLeavesEveryFileWhole)
{
    Sweep(FirstCallEver(), std::get<0>(GetParam()), std::get<1>(GetParam()), Shards);
}

INSTANTIATE_TEST_SUITE_P(FirstCallEver, FailingEachOperationOfTheFirstCall,
                         testing::Combine(testing::ValuesIn(Kinds), testing::Range(0, Shards)), SweepCaseName);

// The maintenance's pass over a user file of three blocks (20,000 players),
// made in place through the day's journal, failed at each of its
// operations: a run that ends before the journal is whole leaves the old
// user file and the day not done; one that ends after it leaves the journal,
// and the next call finishes the step from it. Either way the next call
// leaves the user file maintained exactly once.
TEST(Maintenance, OfManyBlocksIsWhollyDoneOrNotDone)
{
    const Scenario scenario{[](const GameDirectory& dir) {
                                WriteGeneratedUserFile(dir.PathOf("SABR.usr"), 20000);
                                dir.Write("SABR.DAY", TextLines({"2026", "6", "30", "2", "4", "9"}));
                                dir.Write("DORINFO1.DEF",
                                          DropFile({.FirstName = "Caller", .LastName = "000000 Smith"}));
                                dir.Write("SABR.CFG", TextLines({dir.Path() + "/", "SABRHIGH.ASC"}));
                            },
                            "\rnqn"};
    const CleanRun clean = PlayClean(scenario);
    ASSERT_EQ(clean.End.ExitCode, 0) << clean.End.Caller;
    GameDirectory before;
    scenario.Lay(before);
    const std::string lastDay = FilesOf(before).at("SABR.DAY");
    const std::string oldUsers = FilesOf(before).at("SABR.usr");
    const auto& operations = clean.Trace.Operations;
    auto named = [&](size_t from, const std::string& name, const std::string& subject) {
        for (size_t i = from; i < operations.size(); ++i)
            if (operations[i].Name == name && operations[i].Subject.find(subject) != std::string::npos)
                return i;
        return operations.size();
    };
    // From the pass's first read of the user file to the journal's removal.
    const size_t first = named(0, "pread", "SABR.usr");
    const size_t removal = named(first, "unlink", JournalFileName);
    ASSERT_LT(removal, operations.size());
    int writes = 0;
    int finished = 0;
    for (size_t i = first; i <= removal; ++i) {
        writes += operations[i].Name == "pwrite" && operations[i].Subject == "SABR.usr";
        for (const std::string kind : {"EIO", "ENOSPC:half"}) {
            if (!Applies(kind, operations[i]))
                continue;
            const long number = static_cast<long>(i) + 1;
            SCOPED_TRACE("operation " + std::to_string(number) + " (" + operations[i].Name + " " +
                         operations[i].Subject + ") failing with " + kind);
            GameDirectory dir;
            scenario.Lay(dir);
            const Outcome run = PlayIn(dir, scenario, std::to_string(number) + ":" + kind);
            if (run.ExitCode == 0) {
                // A failure the game could pass over changed nothing.
                EXPECT_EQ(run.Files, clean.End.Files);
                continue;
            }
            if (!run.Files.count(JournalFileName)) {
                EXPECT_EQ(run.Files.at("SABR.usr"), oldUsers);
                EXPECT_EQ(run.Files.at("SABR.DAY"), lastDay);
            } else {
                ++finished;
            }
            const Outcome next = PlayIn(dir, scenario, "");
            EXPECT_EQ(next.ExitCode, 0) << next.Caller;
            EXPECT_FALSE(next.Files.count(JournalFileName));
            EXPECT_EQ(next.Files.at("SABR.usr"), clean.End.Files.at("SABR.usr"));
        }
    }
    EXPECT_EQ(writes, 3);
    // The failures of the pass's writes and of its sync come after the
    // journal: the next call finished those steps.
    EXPECT_GE(finished, 4);
}

// A write of a new copy that fills the disk: the run ends with error 101,
// and its report still reaches the report file, since the run gives back
// the room its unfinished copies hold before the report is written. Every
// such write of the whole call is tried, the maintenance's pass over the
// user file among them.
TEST(FullDisk, TheReportIsWrittenOnceTheRunsNewCopiesAreGone)
{
    const CleanRun clean = PlayClean(WholeCall());
    ASSERT_EQ(clean.End.ExitCode, 0);
    int tried = 0;
    for (size_t i = 0; i < clean.Trace.Operations.size(); ++i) {
        const FaultTrace::Operation& operation = clean.Trace.Operations[i];
        if (operation.Name != "pwrite" || operation.Subject.find(".sabr-") == std::string::npos)
            continue;
        ++tried;
        const long number = static_cast<long>(i) + 1;
        SCOPED_TRACE("operation " + std::to_string(number) + " (pwrite " + operation.Subject + ") filling the disk");
        const Outcome run = Play(WholeCall(), std::to_string(number) + ":ENOSPC:full");
        ASSERT_EQ(run.ExitCode, 101) << run.Local;
        EXPECT_NE(run.Report.find("\nRun-time error occurred\nExitcode = 101\n"), std::string::npos) << run.Report;
        EXPECT_TRUE(std::regex_search(run.Report, std::regex("\nCannot write the new copy of [^\n]*: No space left on "
                                                             "device[^\n]*\n")))
            << run.Report;
        EXPECT_EQ(run.Caller.find("Program terminated"), std::string::npos);
    }
    EXPECT_GT(tried, 5);
}

// Before the drop file has said what the caller's line is, and on a line
// that is standard input and output, a failure is reported in the report
// file and never on the line, nor on a standard error that may lead to it.
class FailingBeforeTheTitle : public testing::TestWithParam<std::string> {};

TEST_P(FailingBeforeTheTitle, IsReportedInTheReportFileOnly)
{
    Scenario scenario = WholeCall();
    scenario.How = Line::Stdio;
    const CleanRun clean = PlayClean(scenario);
    ASSERT_EQ(clean.End.ExitCode, 1) << "the clean run is left at the title";
    ASSERT_NE(clean.End.Caller.find(TitlePrompt), std::string::npos);
    // The clean run's operations are those up to the title.
    const auto& operations = clean.Trace.Operations;
    const std::string& kind = GetParam();
    for (long number = 1; number <= static_cast<long>(operations.size()); ++number) {
        const FaultTrace::Operation& operation = operations[static_cast<size_t>(number - 1)];
        if (!Applies(kind, operation))
            continue;
        const Outcome run = Play(scenario, std::to_string(number) + ":" + kind);
        if (run.ExitCode == 1)
            continue; // the failure was passed over and the call reached the title
        SCOPED_TRACE("operation " + std::to_string(number) + " (" + operation.Name + " " + operation.Subject +
                     ") failing with " + kind);
        EXPECT_EQ(run.Errors, "") << "on a standard error that is a pipe";
        if (run.ExitCode == 6) {
            EXPECT_NE(run.Report.find("Halt code = 6"), std::string::npos) << run.Report;
        } else {
            EXPECT_EQ(ReportedNumber(run.Report), run.ExitCode) << run.Report;
            EXPECT_TRUE(NumbersFor(kind).count(run.ExitCode)) << "exit code " << run.ExitCode;
            // The sysop's line names what failed, in the system's words.
            EXPECT_NE(run.Report.find("\nCannot "), std::string::npos) << run.Report;
        }
        for (const char* report : {"Program terminated", "Run-time error", "Runtime error", "Exitcode", "Cannot"})
            EXPECT_EQ(run.Caller.find(report), std::string::npos) << "on the caller's line:\n" << run.Caller;
    }
}

INSTANTIATE_TEST_SUITE_P(Stdio, FailingBeforeTheTitle, testing::ValuesIn(Kinds),
                         [](const auto& info) { return KindName(info.param); });

} // namespace
