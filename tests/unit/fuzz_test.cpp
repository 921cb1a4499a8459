// Random input through the readers of outside text: the drop file, the
// configuration file, the number entry rules. Short in CI; set
// SABREWAKE_FUZZ_ITERATIONS for a longer run by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/number_entry.h"
#include "data/game_config.h"
#include "platform/checked_files.h"
#include "door/door_internal.h"
#include "door/door_link.h"
#include "tests/kit/scratch_fixture.h"

namespace {

namespace fs = std::filesystem;

int Iterations(int fallback)
{
    const char* setting = std::getenv("SABREWAKE_FUZZ_ITERATIONS");
    return setting ? std::max(1, std::atoi(setting)) : fallback;
}

// Text with many line ends, Ctrl-Z, blanks, digits and binary bytes.
std::string RandomText(std::mt19937& random)
{
    const int length = std::uniform_int_distribution<int>(0, random() % 8 == 0 ? 20000 : 400)(random);
    const char specials[] = {'\r', '\n', '\x1a', ' ', ';', '$', '-', '+', '1', '0', 'C', 'O', 'M', '\0'};
    std::string text;
    for (int i = 0; i < length; ++i) {
        if (random() % 3 == 0)
            text.push_back(specials[random() % sizeof specials]);
        else
            text.push_back(static_cast<char>(random() % 256));
    }
    return text;
}

TEST(Fuzz, DropFilesNeverBreakTheReader)
{
    std::mt19937 random(1992);
    for (int i = 0; i < Iterations(3000); ++i) {
        const std::string text = RandomText(random);
        InitDoor();
        const DropFileInfo info = ParseDropFile(text);
        ASSERT_LE(info.UserName.size(), 35u);
        ASSERT_LE(info.SysopName.size(), 35u);
        ASSERT_LE(info.BbsName.size(), 255u);
        ASSERT_LE(info.UserCity.size(), 255u);
        ASSERT_LT(info.PortNumber, 4);
        for (const std::string& line : SplitTextLines(text))
            ASSERT_LE(line.size(), 255u);
        const Door32Call door32 = ParseDoor32File(text, i % 2 == 0);
        ASSERT_LE(door32.Info.UserName.size(), 35u);
        ASSERT_TRUE(door32.CommType >= 0 && door32.CommType <= 2);
        ASSERT_LE(door32.Handle, 65535);
    }
}

TEST(Fuzz, NumbersNeverBreakTheReaders)
{
    std::mt19937 random(7);
    const char alphabet[] = "0123456789+-.eE$ aF";
    for (int i = 0; i < Iterations(20000); ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 30);
        for (int j = 0; j < length; ++j)
            text.push_back(alphabet[random() % (sizeof alphabet - 1)]);
        ParseWholeNumber(text);
        ParseDropNumber(text);
        const double real = ParseRealNumber(text);
        ASSERT_FALSE(std::isnan(real)) << text;
        ASSERT_FALSE(std::isinf(real)) << text;
    }
}

using FuzzInScratchDirectory = InScratchDirectory;

TEST_F(FuzzInScratchDirectory, ConfigurationFilesNeverBreakTheReader)
{
    std::mt19937 random(2323);
    for (int i = 0; i < Iterations(500); ++i) {
        std::ofstream("SABR.CFG", std::ios::binary) << RandomText(random);
        LoadConfig();
        ASSERT_LE(GameConfig.DropFilePath.size(), 4096u);
        ASSERT_LE(GameConfig.BulletinFile.size(), 255u);
        ASSERT_EQ(GameConfig.TurnsPerDay, 15);
    }
}

} // namespace
