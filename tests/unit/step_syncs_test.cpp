// When a step's changes reach the disk against when its locks are let go:
// a step of one change, whole by itself, syncs its file after its locks are
// released, so that other lines wait only for the lock, never for the
// disk; a step of several changes syncs every change before its journal
// goes, and so before its locks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/checked_files.h"
#include "platform/file_locks.h"
#include "platform/platform_system_calls.h"
#include "platform/step_journal.h"
#include "tests/kit/scratch_fixture.h"

namespace {

// The syncs of the files of records and the releases of the players' lock,
// in the order they were made.
std::vector<std::string> Seen;

std::string NameOf(int descriptor)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return "?";
    const std::string path(target, static_cast<size_t>(length));
    return path.substr(path.rfind('/') + 1);
}

int RecordedSync(int descriptor)
{
    const std::string name = NameOf(descriptor);
    if (name == "SABR.usr" || name == "sabrcall.dat")
        Seen.push_back("sync " + name);
    return Platform::OperatingSystemCalls.FDataSync(descriptor);
}

int RecordedLock(int descriptor, int command, struct flock* range)
{
    if (range->l_type == F_UNLCK && range->l_start == static_cast<off_t>(GameLock::Players))
        Seen.push_back("players released");
    if (range->l_type == F_UNLCK && range->l_start == static_cast<off_t>(GameLock::Log))
        Seen.push_back("log released");
    return Platform::OperatingSystemCalls.LockRange(descriptor, command, range);
}

// Only directories are synced whole.
int RecordedDirectorySync(int descriptor)
{
    Seen.push_back("sync the directory");
    return Platform::OperatingSystemCalls.FSync(descriptor);
}

int RecordedRename(const char* from, const char* to)
{
    Seen.push_back(std::string("rename over ") + to);
    return Platform::OperatingSystemCalls.Rename(from, to);
}

std::string ContentsOf(const char* name)
{
    std::ifstream file(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

ino_t InodeOf(const char* name)
{
    struct stat info {};
    return stat(name, &info) == 0 ? info.st_ino : 0;
}

struct StepCase {
    const char* Name;
    std::vector<const char*> Files; // each changed once, in this order
    std::vector<std::string> Order;
};

// A scratch directory in which the recorders above may replace system
// calls; nothing is seen yet, and the calls are the system's again after.
class RecordingSystemCalls : public InScratchDirectory {
protected:
    void SetUp() override
    {
        InScratchDirectory::SetUp();
        Seen.clear();
    }
    void TearDown() override
    {
        Platform::SystemCalls = Platform::OperatingSystemCalls;
        InScratchDirectory::TearDown();
    }
};

class StepSyncs : public RecordingSystemCalls, public testing::WithParamInterface<StepCase> {
protected:
    void SetUp() override
    {
        RecordingSystemCalls::SetUp();
        for (const char* name : {"SABR.usr", "sabrcall.dat"})
            std::ofstream(name, std::ios::binary) << std::string(120, 'a');
        Platform::SystemCalls.FDataSync = RecordedSync;
        Platform::SystemCalls.LockRange = RecordedLock;
    }
};

TEST_P(StepSyncs, ReachTheDiskAfterTheLocksOnlyWhenTheStepIsOneChange)
{
    const StepCase& c = GetParam();
    {
        const LockedStep lock(GameLock::Players);
        StepJournal step;
        for (const char* name : c.Files)
            step.BytesAt(name, 0, "bbbb", 4);
        step.Commit();
    }
    EXPECT_EQ(Seen, c.Order);
    for (const char* name : c.Files)
        EXPECT_EQ(ContentsOf(name), "bbbb" + std::string(116, 'a')) << name;
}

INSTANTIATE_TEST_SUITE_P(Steps, StepSyncs,
                         testing::Values(StepCase{"OneChange", {"SABR.usr"}, {"players released", "sync SABR.usr"}},
                                         StepCase{"TwoFiles",
                                                  {"SABR.usr", "sabrcall.dat"},
                                                  {"sync SABR.usr", "sync sabrcall.dat", "players released"}}),
                         [](const testing::TestParamInfo<StepCase>& info) { return info.param.Name; });

// A file written whole: renamed into place under the step's lock, its
// directory synced once the lock is free; one that holds the bytes already
// is left as it is (the same file, not a copy), its directory synced all the
// same; a journal's renames are synced before its lock goes.
struct WholeFileCase {
    const char* Name;
    enum { Outside, InAStep, InAJournal } Where;
    const char* OnFile; // sabr.log before
    std::vector<std::string> Order;
};

class WholeFileSyncs : public RecordingSystemCalls, public testing::WithParamInterface<WholeFileCase> {
protected:
    void SetUp() override
    {
        RecordingSystemCalls::SetUp();
        std::ofstream("SABR.usr", std::ios::binary) << std::string(120, 'a');
        std::ofstream("sabr.log", std::ios::binary) << GetParam().OnFile;
        std::ofstream("SABR.LCK", std::ios::binary); // made beforehand: its making syncs the directory
        Platform::SystemCalls.FDataSync = RecordedSync;
        Platform::SystemCalls.FSync = RecordedDirectorySync;
        Platform::SystemCalls.LockRange = RecordedLock;
        Platform::SystemCalls.Rename = RecordedRename;
    }
};

TEST_P(WholeFileSyncs, ReachTheDiskAfterTheLockUnlessAJournalWaits)
{
    const WholeFileCase& c = GetParam();
    const ino_t before = InodeOf("sabr.log");
    const std::string text = "12:00 - Calico Jack logged in.\r\n";
    if (c.Where == WholeFileCase::Outside) {
        WriteWholeFile("sabr.log", text);
    } else if (c.Where == WholeFileCase::InAStep) {
        const LockedStep lock(GameLock::Log);
        WriteWholeFile("sabr.log", text);
        EXPECT_EQ(ContentsOf("sabr.log"), text) << "other lines read it before the sync";
    } else {
        StepJournal step;
        step.Hold(GameLock::Log);
        step.WholeFile("sabr.log", text);
        step.BytesAt("SABR.usr", 0, "bbbb", 4);
        step.Commit();
    }
    EXPECT_EQ(Seen, c.Order);
    EXPECT_EQ(ContentsOf("sabr.log"), text);
    EXPECT_EQ(InodeOf("sabr.log") == before, c.OnFile == text) << "a file that held the bytes is kept";
}

INSTANTIATE_TEST_SUITE_P(
    Files, WholeFileSyncs,
    testing::Values(
        WholeFileCase{"OutsideAnyStep", WholeFileCase::Outside, "", {"rename over sabr.log", "sync the directory"}},
        WholeFileCase{"InAStep",
                      WholeFileCase::InAStep,
                      "12:00 - Anne Bonny logged in.\r\n",
                      {"rename over sabr.log", "log released", "sync the directory"}},
        WholeFileCase{"TheSameBytesInAStep",
                      WholeFileCase::InAStep,
                      "12:00 - Calico Jack logged in.\r\n",
                      {"log released", "sync the directory"}},
        WholeFileCase{"TheSameBytesOutsideAnyStep",
                      WholeFileCase::Outside,
                      "12:00 - Calico Jack logged in.\r\n",
                      {"sync the directory"}},
        WholeFileCase{"InAJournal",
                      WholeFileCase::InAJournal,
                      "",
                      {"rename over sabr.log", "sync the directory", "sync SABR.usr", "log released"}}),
    [](const testing::TestParamInfo<WholeFileCase>& info) { return info.param.Name; });

} // namespace
