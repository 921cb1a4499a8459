// A replacement's temporary file and the removal of abandoned ones in the
// moment of their creation: a program that takes a temporary file for an
// abandoned one between its creation and its writer's lock (it removes it,
// or holds its look's read lock while the writer asks) costs the writer
// only a new temporary file, never its replacement.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_system_calls.h"
#include "tests/kit/scratch_fixture.h"

namespace {

namespace fs = std::filesystem;

// How many of a writer's temporary files the other program takes away,
// each just before its writer locks it.
int ToTakeAway = 0;
int TakenAway = 0;

// A writer's lock on a whole temporary file, after another program has
// removed the file as an abandoned one.
int LockWhatWasTakenAway(int descriptor, int command, struct flock* range)
{
    if (command == F_SETLKW && range->l_type == F_WRLCK && range->l_len == 0 && TakenAway < ToTakeAway) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
        const fs::path temporary = fs::read_symlink(link);
        EXPECT_EQ(temporary.filename().string().rfind(".sabr-", 0), 0u) << temporary;
        fs::remove(temporary);
        ++TakenAway;
    }
    return Platform::OperatingSystemCalls.LockRange(descriptor, command, range);
}

// The number of replacements' temporary files in the current directory.
int TemporariesLeft()
{
    int left = 0;
    for (const auto& entry : fs::directory_iterator("."))
        left += entry.path().filename().string().rfind(".sabr-", 0) == 0;
    return left;
}

std::string Contents(const char* name)
{
    std::string contents;
    EXPECT_EQ(Platform::ReadWholeFile(name, &contents), 0);
    return contents;
}

struct TakenCase {
    const char* Name;
    int TakenAway;
    int Error; // what the replacement ends with
};

class ReplacementTakenAway : public InScratchDirectory, public testing::WithParamInterface<TakenCase> {
protected:
    void TearDown() override
    {
        Platform::SystemCalls = Platform::OperatingSystemCalls;
        InScratchDirectory::TearDown();
    }
};

TEST_P(ReplacementTakenAway, MakesANewTemporaryFileOrFailsWithTheOldFileWhole)
{
    ASSERT_EQ(Platform::ReplaceWholeFile("SABR.POT", "10000\r\n"), 0);
    ToTakeAway = GetParam().TakenAway;
    TakenAway = 0;
    Platform::SystemCalls.LockRange = LockWhatWasTakenAway;
    EXPECT_EQ(Platform::ReplaceWholeFile("SABR.POT", "12345\r\n"), GetParam().Error);
    Platform::SystemCalls = Platform::OperatingSystemCalls;
    EXPECT_EQ(TakenAway, std::min(ToTakeAway, 8));
    EXPECT_EQ(Contents("SABR.POT"), GetParam().Error == 0 ? "12345\r\n" : "10000\r\n");
    EXPECT_EQ(TemporariesLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Replacement, ReplacementTakenAway,
                         testing::Values(TakenCase{"Once", 1, 0}, TakenCase{"SevenTimes", 7, 0},
                                         TakenCase{"EveryTime", 1000, 5}),
                         [](const testing::TestParamInfo<TakenCase>& info) { return info.param.Name; });

class AbandonedReplacements : public InScratchDirectory {};

// A program's own unfinished temporary file is not taken for an abandoned
// one (its own lock would not keep it out), and its replacement finishes.
TEST_F(AbandonedReplacements, AProgramsOwnUnfinishedTemporaryIsKept)
{
    Platform::OpenFile file;
    ASSERT_EQ(Platform::StartReplacement("SABR.POT", &file), 0);
    ASSERT_EQ(Platform::WriteAt(file, 0, "777\r\n", 5), 0);
    int removed = -1;
    EXPECT_EQ(Platform::RemoveAbandonedReplacements(".", &removed), 0);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(TemporariesLeft(), 1);
    EXPECT_EQ(Platform::FinishReplacement(&file), 0);
    EXPECT_EQ(Contents("SABR.POT"), "777\r\n");
    EXPECT_EQ(TemporariesLeft(), 0);
}

// One that no process holds goes, however it is named by the six letters;
// a link or a directory so named stays.
TEST_F(AbandonedReplacements, OnlyUnheldRegularFilesGo)
{
    for (const char* name : {".sabr-abcdef", ".sabr-Z9y8X7"}) {
        const int descriptor = open(name, O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(descriptor, 0);
        close(descriptor);
    }
    fs::create_directory(".sabr-folder");
    fs::create_symlink("SABR.POT", ".sabr-linked");
    int removed = -1;
    EXPECT_EQ(Platform::RemoveAbandonedReplacements(".", &removed), 0);
    EXPECT_EQ(removed, 2);
    EXPECT_FALSE(fs::exists(".sabr-abcdef"));
    EXPECT_FALSE(fs::exists(".sabr-Z9y8X7"));
    EXPECT_TRUE(fs::is_directory(".sabr-folder"));
    EXPECT_TRUE(fs::is_symlink(".sabr-linked"));
}

} // namespace
