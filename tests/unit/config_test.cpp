#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "data/game_config.h"
#include "door/door_link.h"
#include "tests/kit/scratch_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs LoadConfig in a scratch directory holding the given SABR.CFG.
class ConfigFile : public InScratchDirectory {
protected:
    void Load(const std::string& contents, const char* name = "SABR.CFG")
    {
        std::ofstream(name, std::ios::binary) << contents;
        LoadConfig();
    }
};

TEST_F(ConfigFile, CommentsAndEmptyLinesAreSkipped)
{
    Load("; drop file of node 1\r\n\r\nC:\\BBS\\NODE1\\\r\n;another comment\r\nC:\\BBS\\BULLETIN\\TOPTEN.ASC\r\n"
         "100\r\n");
    EXPECT_EQ(GameConfig.DropFilePath, "C:\\BBS\\NODE1\\");
    EXPECT_EQ(GameConfig.BulletinFile, "C:\\BBS\\BULLETIN\\TOPTEN.ASC");
}

TEST_F(ConfigFile, ALineWithASemicolonAnywhereIsAComment)
{
    Load("C:\\BBS;OLD\\\n/srv/bbs/node1/\nbulletins/top.asc\n");
    EXPECT_EQ(GameConfig.DropFilePath, "/srv/bbs/node1/");
    EXPECT_EQ(GameConfig.BulletinFile, "bulletins/top.asc");
}

TEST_F(ConfigFile, FixedValuesIgnoreTheFile)
{
    Load("/a/\nb.asc\n1000\n500\n500\n100\n1000\n500\n15\n5000\n1\n++++\n");
    EXPECT_EQ(static_cast<double>(GameConfig.BuyGunsPrice), 2000.0);
    EXPECT_EQ(GameConfig.CheatLevel, 32000);
    EXPECT_EQ(GameConfig.ReservedFill, "----------------");
    EXPECT_EQ(static_cast<double>(GameConfig.ExtraTurnsPrice), 5000.0);
}

TEST_F(ConfigFile, AFileEndingEarlyKeepsTheDefaults)
{
    Load("; only comments\r\n/srv/drop/\r\n");
    EXPECT_EQ(GameConfig.DropFilePath, "/srv/drop/");
    EXPECT_EQ(GameConfig.BulletinFile, "SABRHIGH.ASC");
    Load("");
    EXPECT_EQ(GameConfig.DropFilePath, fs::current_path().string() + "/");
}

TEST_F(ConfigFile, ADosNameInUpperOrLowerCaseIsFound)
{
    Load("/x/\r\nY.ASC\r\n", "sabr.cfg");
    EXPECT_EQ(GameConfig.DropFilePath, "/x/");
    EXPECT_FALSE(fs::exists("SABR.CFG") && fs::exists("sabr.cfg") && !fs::equivalent("SABR.CFG", "sabr.cfg"));
}

} // namespace
