// The calls' record file, sabrcall.dat, in a large game: the first call of a
// high slot writes its own record at the slot and nothing before it, so that
// the file takes room only for the slots that called; a later call of a
// slot within the gap writes its record there, and each slot's call number
// counts that slot's calls.
#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

constexpr int32_t Players = 100000;
constexpr size_t CallRecordBytes = 101;

// A whole call of the generated player in the slot, to the menu and out.
void CallOfSlot(const GameDirectory& dir, int32_t slot)
{
    const std::string name = CallerNameOf(slot);
    const size_t blank = name.find(' ');
    dir.Write("DORINFO1.DEF", DropFile({.FirstName = name.substr(0, blank), .LastName = name.substr(blank + 1)}));
    auto call = CallToMenu(dir);
    EXPECT_EQ(QuitFromMenu(*call), 0);
}

// The call number of the slot's record, as the file holds it (0 in a gap).
uint32_t CallNumberAt(const std::string& file, int32_t slot)
{
    const size_t at = static_cast<size_t>(slot) * CallRecordBytes;
    if (file.size() < at + CallRecordBytes)
        return ~0u;
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(file[at + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

TEST(CallRecordFile, HoldsOnlyTheSlotsThatCalled)
{
    GameDirectory dir;
    WriteGeneratedUserFile(dir.PathOf("SABR.usr"), Players);
    const int32_t last = Players - 1;
    CallOfSlot(dir, last);

    struct stat file {};
    ASSERT_EQ(stat(dir.PathOf("sabrcall.dat").c_str(), &file), 0);
    EXPECT_EQ(static_cast<size_t>(file.st_size), Players * CallRecordBytes);
    // The 10 MB before the last slot's record take no room on disk.
    EXPECT_LE(file.st_blocks * 512, 64 * 1024) << "of " << file.st_size << " bytes";

    CallOfSlot(dir, Players / 2);
    CallOfSlot(dir, last);
    const std::string calls = dir.Read("sabrcall.dat");
    ASSERT_EQ(calls.size(), Players * CallRecordBytes);
    EXPECT_EQ(CallNumberAt(calls, last), 2u);
    EXPECT_EQ(CallNumberAt(calls, Players / 2), 1u);
    // Every other slot reads as a slot that never called: all zeros.
    const std::string none(CallRecordBytes, '\0');
    for (int32_t slot : {0, 1, Players / 2 - 1, Players / 2 + 1, last - 1})
        EXPECT_EQ(calls.substr(static_cast<size_t>(slot) * CallRecordBytes, CallRecordBytes), none) << slot;
    ASSERT_EQ(stat(dir.PathOf("sabrcall.dat").c_str(), &file), 0);
    EXPECT_LE(file.st_blocks * 512, 64 * 1024);
}

} // namespace
} // namespace e2e
