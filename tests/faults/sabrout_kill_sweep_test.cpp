// SABROUT's removal of a player killed just before each of its file
// operations in turn (the fault build's SABREWAKE_FAULT=N:KILL), then the
// next call and the next SABROUT run: the user file must be there, whole,
// with every record of the player removed or none, its mode kept; the call
// must find its players; SABROUT must say truly where the players are and,
// once the sysop has done what it says, remove the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include <sys/stat.h>

#include "tests/faults/whole_call.h"

namespace {

using namespace kit;
using namespace faults;

// Two records of the name to remove, so that the removal shifts the others.
std::vector<Player> Before()
{
    return {Player{.RealName = "ANNE BONNY", .Alias = "Anne", .ShipName = "Revenge"},
            Player{.RealName = "Jack Rackham", .Alias = "Calico Jack", .ShipName = "Kingston"},
            Player{.RealName = "ANNE BONNY", .Alias = "Second Anne", .ShipName = "Queen Anne"},
            Player{.RealName = "Mary Read", .Alias = "Mary", .ShipName = "Ranger"}};
}

const std::vector<std::string> AllNames = {"ANNE BONNY", "Jack Rackham", "ANNE BONNY", "Mary Read"};
const std::vector<std::string> KeptNames = {"Jack Rackham", "Mary Read"};

constexpr mode_t UserFileMode = 0660;

const std::string LeftOverOldCopy =
    "The players are in sabr.usr, which is unchanged. sabrold.bak is left over from an\n"
    "earlier run and is in the way: check it, delete it, and run SABROUT again.\n";

std::vector<std::string> RealNames(const std::string& userFile)
{
    std::vector<std::string> names;
    for (const Player& player : ReadUserFile(userFile))
        names.push_back(player.RealName);
    return names;
}

mode_t ModeOf(const GameDirectory& dir, const std::string& name)
{
    struct stat info {};
    return lstat(dir.PathOf(name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Calico Jack's call lays the world; the user file gets a mode of its own.
void LayTheGame(const GameDirectory& dir)
{
    WriteWorld(dir, World{.Players = Before(), .Caller = DropFileFields{.FirstName = "Jack", .LastName = "Rackham"}});
    chmod(dir.PathOf("SABR.usr").c_str(), UserFileMode);
}

struct SabroutRun {
    int ExitCode = -1;
    std::string Screen;
};

// The removal of Anne Bonny, the name typed in small letters, and Q.
SabroutRun RemoveAnne(const GameDirectory& dir, const std::string& program, const std::string& fault = "",
                      const std::string& tracePath = "")
{
    CallOptions options{.How = Line::Local, .Program = program};
    if (!fault.empty())
        options.Environment["SABREWAKE_FAULT"] = fault;
    if (!tracePath.empty())
        options.Environment["SABREWAKE_FAULT_TRACE"] = tracePath;
    Call run(dir, options);
    run.Type("anne bonny\nq");
    SabroutRun end;
    end.ExitCode = run.Wait();
    end.Screen = run.Local();
    return end;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// What is wrong after the killed removal (its screen given), the next call
// and the next SABROUT runs; empty when nothing is.
std::vector<std::string> BrokenRemoval(const GameDirectory& dir, const std::string& killedScreen)
{
    std::vector<std::string> broken;
    if (!dir.Exists("SABR.usr")) {
        broken.push_back("no user file");
        return broken;
    }
    const std::vector<std::string> names = RealNames(dir.Read("SABR.usr"));
    const bool removed = names == KeptNames;
    if (!removed && names != AllNames)
        broken.push_back("the user file holds neither all the players nor those kept (" + std::to_string(names.size()) +
                         " records)");
    if (ModeOf(dir, "SABR.usr") != UserFileMode)
        broken.push_back("the user file lost its mode");
    if (killedScreen.find("<M>ore  <Q>uit:") != std::string::npos && !removed)
        broken.push_back("the removal the screen went past is missing");
    static const std::vector<std::string> laid = [] {
        GameDirectory fresh;
        LayTheGame(fresh);
        return fresh.Files();
    }();
    for (const std::string& name : dir.Files())
        if (std::find(laid.begin(), laid.end(), name) == laid.end() && name != "SABR.LCK" &&
            name != RemovalCopyFileName && name != RemovalOldFileName)
            broken.push_back("a file " + name + " is left");

    // The next call finds its player and the others as they were.
    {
        std::string screen;
        auto call = CallToMenu(dir, {}, &screen);
        if (screen.find("Calico Jack Commanding The Kingston") == std::string::npos)
            broken.push_back("the next call did not find Calico Jack");
        if (QuitFromMenu(*call) != 0)
            broken.push_back("the next call did not end well");
        if (RealNames(dir.Read("SABR.usr")) != names)
            broken.push_back("the next call changed who is in the user file");
    }

    // The next SABROUT: the player removed, or told what is in the way; the
    // sysop does as told and runs it again.
    bool done = false;
    for (int runs = 0; runs < 2 && !done; ++runs) {
        const bool inTheWay = dir.Exists(RemovalOldFileName);
        const SabroutRun next = RemoveAnne(dir, SabroutPath());
        const std::vector<std::string> after = RealNames(dir.Read("SABR.usr"));
        if (inTheWay) {
            if (next.ExitCode != 5 || next.Screen.find(LeftOverOldCopy) == std::string::npos)
                broken.push_back("the next SABROUT did not say that sabrold.bak is in the way");
            if (after != names)
                broken.push_back("the next SABROUT changed the user file though sabrold.bak was in the way");
            std::filesystem::remove(dir.PathOf(RemovalOldFileName));
            continue;
        }
        done = true;
        if (next.ExitCode != 0)
            broken.push_back("the next SABROUT ended with " + std::to_string(next.ExitCode));
        const size_t deleted = Count(next.Screen, "     ANNE BONNY deleted from user records.\n");
        const bool notFound = next.Screen.find("     ANNE BONNY not found.\n") != std::string::npos;
        if (removed ? !(notFound && deleted == 0) : !(deleted == 2 && !notFound))
            broken.push_back("the next SABROUT's lines do not fit what the user file held");
        if (after != KeptNames)
            broken.push_back("the next SABROUT did not remove the player");
        if (dir.Exists(RemovalOldFileName) || dir.Exists(RemovalCopyFileName))
            broken.push_back("the next SABROUT left its work files");
        if (ModeOf(dir, "SABR.usr") != UserFileMode)
            broken.push_back("the next SABROUT's user file lost its mode");
    }
    if (!done)
        broken.push_back("the next SABROUT never removed the player");
    return broken;
}

struct CleanRemoval {
    SabroutRun End;
    std::vector<FaultTrace::Operation> Operations;
};

const CleanRemoval& TracedRemoval()
{
    static const CleanRemoval clean = [] {
        GameDirectory traceDirectory;
        GameDirectory dir;
        LayTheGame(dir);
        CleanRemoval removal;
        removal.End = RemoveAnne(dir, SABROUT_FAULTS_PROGRAM, "", traceDirectory.PathOf("trace"));
        removal.Operations = FaultTrace::ReadTrace(traceDirectory.Read("trace")).Operations;
        return removal;
    }();
    return clean;
}

constexpr int Shards = 4;

class KillingSabroutBeforeEachOperation : public testing::TestWithParam<int> {};

TEST_P(KillingSabroutBeforeEachOperation, LeavesThePlayerWhollyRemovedOrNot)
{
    const CleanRemoval& clean = TracedRemoval();
    ASSERT_EQ(clean.End.ExitCode, 0) << clean.End.Screen;
    const auto renames = std::count_if(clean.Operations.begin(), clean.Operations.end(),
                                       [](const FaultTrace::Operation& o) { return o.Name == "rename"; });
    ASSERT_GE(renames, 1) << "the clean removal renamed nothing";
    const long count = static_cast<long>(clean.Operations.size());
    int bad = 0;
    int points = 0;
    for (long number = 1 + GetParam(); number <= count; number += Shards) {
        const FaultTrace::Operation& operation = clean.Operations[static_cast<size_t>(number - 1)];
        SCOPED_TRACE("SABROUT killed before operation " + std::to_string(number) + " (" + operation.Name + " " +
                     operation.Subject + ")");
        GameDirectory dir;
        LayTheGame(dir);
        const SabroutRun killed = RemoveAnne(dir, SABROUT_FAULTS_PROGRAM, std::to_string(number) + ":KILL");
        EXPECT_EQ(killed.ExitCode, -1) << "SABROUT was not killed";
        const std::vector<std::string> broken = BrokenRemoval(dir, killed.Screen);
        ++points;
        bad += !broken.empty();
        for (const std::string& what : broken)
            ADD_FAILURE() << what;
    }
    std::cout << "kill points " << points << ", left half done " << bad << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Removal, KillingSabroutBeforeEachOperation, testing::Range(0, Shards), [](const auto& info) {
    return std::to_string(info.param + 1) + "of" + std::to_string(Shards);
});

// The checks find what they look for: a removal that ran to its end passes,
// and the user file set aside, as SABROUT once left it when it died between
// two renames, does not.
TEST(SabroutKillSweepChecks, PassAWholeRemovalAndFindAUserFileSetAside)
{
    {
        GameDirectory dir;
        LayTheGame(dir);
        const SabroutRun end = RemoveAnne(dir, SabroutPath());
        ASSERT_EQ(end.ExitCode, 0) << end.Screen;
        EXPECT_EQ(BrokenRemoval(dir, end.Screen), std::vector<std::string>{});
    }
    {
        GameDirectory dir;
        LayTheGame(dir);
        std::filesystem::rename(dir.PathOf("SABR.usr"), dir.PathOf(RemovalOldFileName));
        EXPECT_EQ(BrokenRemoval(dir, ""), std::vector<std::string>{"no user file"});
        EXPECT_FALSE(dir.Exists("SABR.usr"));
    }
}

} // namespace

// A failed operation of the removal's last steps (EIO): the run stops with
// its report, saying where the players are, and the next run removes the
// player once the sysop has done what the report says.
struct FailedStep {
    const char* Operation; // the clean run's operation failed: its name and file
    const char* Subject;
    bool Replaced; // the new user file was in place before it
    const char* WhereThePlayersAre;
};

class FailingARemovalsStep : public testing::TestWithParam<FailedStep> {};

TEST_P(FailingARemovalsStep, SaysWhereThePlayersAre)
{
    const FailedStep& step = GetParam();
    const CleanRemoval& clean = TracedRemoval();
    long number = 0;
    for (size_t i = 0; i < clean.Operations.size() && number == 0; ++i)
        if (clean.Operations[i].Name == step.Operation && clean.Operations[i].Subject == step.Subject)
            number = static_cast<long>(i) + 1;
    ASSERT_GT(number, 0) << "the clean removal has no " << step.Operation << " " << step.Subject;
    GameDirectory dir;
    LayTheGame(dir);
    const SabroutRun failed = RemoveAnne(dir, SABROUT_FAULTS_PROGRAM, std::to_string(number) + ":EIO");
    EXPECT_GT(failed.ExitCode, 0);
    EXPECT_NE(failed.Screen.find("\nSABROUT stopped: "), std::string::npos) << failed.Screen;
    EXPECT_NE(failed.Screen.find("Input/output error.\n"), std::string::npos) << failed.Screen;
    EXPECT_NE(failed.Screen.find(step.WhereThePlayersAre), std::string::npos) << failed.Screen;
    EXPECT_EQ(RealNames(dir.Read("SABR.usr")), step.Replaced ? KeptNames : AllNames);
    EXPECT_EQ(ModeOf(dir, "SABR.usr"), UserFileMode);
    // The old players' copy stays only once the new file is in place.
    EXPECT_EQ(dir.Exists(RemovalOldFileName), step.Replaced);
    if (step.Replaced) {
        EXPECT_EQ(RealNames(dir.Read(RemovalOldFileName)), AllNames);
    }
    EXPECT_EQ(BrokenRemoval(dir, failed.Screen), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Removal, FailingARemovalsStep,
    testing::Values(FailedStep{"open", "sabrold.bak", false, "\nThe players are in sabr.usr, which is unchanged.\n"},
                    FailedStep{"pwrite", "sabrold.bak", false, "\nThe players are in sabr.usr, which is unchanged.\n"},
                    FailedStep{"rename", "sabrsabr.bak", false, "\nThe players are in sabr.usr, which is unchanged.\n"},
                    FailedStep{"unlink", "sabrold.bak", true,
                               "\nThe players are in sabr.usr; sabrold.bak holds the old copy and may be deleted.\n"}),
    [](const auto& info) {
        return std::string(info.param.Operation) + (info.param.Replaced ? "AfterTheNewFileIsInPlace" : "Before");
    });
