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
#include <unistd.h>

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
    return Platform::OperatingSystemCalls.LockRange(descriptor, command, range);
}

struct StepCase {
    const char* Name;
    std::vector<const char*> Files; // each changed once, in this order
    std::vector<std::string> Order;
};

class StepSyncs : public InScratchDirectory, public testing::WithParamInterface<StepCase> {
protected:
    void SetUp() override
    {
        InScratchDirectory::SetUp();
        for (const char* name : {"SABR.usr", "sabrcall.dat"})
            std::ofstream(name, std::ios::binary) << std::string(120, 'a');
        Seen.clear();
        Platform::SystemCalls.FDataSync = RecordedSync;
        Platform::SystemCalls.LockRange = RecordedLock;
    }
    void TearDown() override
    {
        Platform::SystemCalls = Platform::OperatingSystemCalls;
        InScratchDirectory::TearDown();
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
    for (const char* name : c.Files) {
        std::ifstream file(name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, "bbbb" + std::string(116, 'a')) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, StepSyncs,
                         testing::Values(StepCase{"OneChange", {"SABR.usr"}, {"players released", "sync SABR.usr"}},
                                         StepCase{"TwoFiles",
                                                  {"SABR.usr", "sabrcall.dat"},
                                                  {"sync SABR.usr", "sync sabrcall.dat", "players released"}}),
                         [](const testing::TestParamInfo<StepCase>& info) { return info.param.Name; });

} // namespace
