// The game's files as a BBS sets them up around the game: a file the game's
// account may not write, and files reached through symbolic links. Played
// by the real build/sabrewake.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace {

using namespace kit;
namespace fs = std::filesystem;

// The frozen day with the game's pauses a thousand times shorter.
const std::string FrozenDay = std::string(FrozenClock) + " x1000";

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode;
}

// Replacements' temporary files left in a directory.
std::vector<std::string> Temporaries(const std::string& directory)
{
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind(".sabr-", 0) == 0)
            left.push_back(entry.path().string());
    return left;
}

// The tests run as root, who may write any file: the game then runs as the
// ordinary account nobody, from a copy of itself that account can reach,
// in a directory it owns. Run as anyone else, the game runs as they do.
struct OrdinaryAccount {
    GameDirectory ProgramDirectory;
    int Account = geteuid() == 0 ? 65534 : -1;

    explicit OrdinaryAccount(const GameDirectory& game)
    {
        if (Account < 0)
            return;
        const std::string program = ProgramDirectory.PathOf("sabrewake");
        fs::copy_file(SabrewakePath(), program);
        chmod(ProgramDirectory.Path().c_str(), 0755);
        chmod(program.c_str(), 0755);
        for (const std::string& name : game.Files())
            EXPECT_EQ(chown(game.PathOf(name).c_str(), Account, Account), 0);
        EXPECT_EQ(chown(game.Path().c_str(), Account, Account), 0);
    }

    CallOptions Options(CallOptions options) const
    {
        options.Account = Account;
        if (Account >= 0)
            options.Program = ProgramDirectory.PathOf("sabrewake");
        return options;
    }
};

TEST(ReadOnlyFile, IsAFileErrorAndStaysAsItIs)
{
    GameDirectory dir;
    WriteWorld(dir, {.Players = {{.GoldOnBoard = 900.0}}});
    const std::string pot = " 1.2340000000E+04\r\n";
    dir.Write("SABR.POT", pot);
    chmod(dir.PathOf("SABR.POT").c_str(), 0444);
    const OrdinaryAccount account(dir);

    // A socket for the line, which the account can use as it is handed over.
    Call call(dir, account.Options({.How = Line::Socket, .FakeTime = FrozenDay}));
    call.WaitFor(TitlePrompt);
    call.Type("\r");
    call.WaitFor(LotteryQuestion);
    call.Type("y");
    EXPECT_EQ(call.Wait(), 5);
    EXPECT_EQ(call.Caller().find("Enter a four digit number:"), std::string::npos);
    EXPECT_NE(call.Local().find("Run-time error occurred\nExitcode = 5\n"), std::string::npos) << call.Local();
    EXPECT_EQ(call.Caller().find("Exitcode"), std::string::npos);
    EXPECT_EQ(dir.Read("SABR.POT"), pot);
    EXPECT_EQ(ModeOf(dir.PathOf("SABR.POT")), S_IFREG | 0444);
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
    // The stake is paid and the pot grows in one step, before the draw: the
    // pot could not be written, so the stake was not taken either.
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr")).at(0).GoldOnBoard, 900.0);
}

// A BBS that keeps the bulletin in its own display folder and the players
// elsewhere links them into the game's directory; a pot file linked to a
// place where there is none yet is made there.
TEST(SymbolicLinks, AreFollowedAndWhatTheyLeadToIsRewrittenBesideItself)
{
    GameDirectory dir;
    GameDirectory bbs;
    fs::create_directory(bbs.PathOf("display"));
    fs::create_directory(bbs.PathOf("data"));
    // Last maintained on the frozen day; the call comes the day after.
    WriteWorld(dir, {.Players = {{.Inactive = 4, .TurnsLeft = 2}}});
    fs::rename(dir.PathOf("SABR.usr"), bbs.PathOf("data/SABR.usr"));
    chmod(bbs.PathOf("data/SABR.usr").c_str(), 0640);
    fs::create_symlink(bbs.PathOf("data/SABR.usr"), dir.PathOf("SABR.usr"));
    bbs.Write("display/SABRHIGH.ASC", "last call's list\r\n");
    chmod(bbs.PathOf("display/SABRHIGH.ASC").c_str(), 0664);
    const std::string bulletinLink = "../" + fs::path(bbs.Path()).filename().string() + "/display/SABRHIGH.ASC";
    fs::create_symlink(bulletinLink, dir.PathOf("SABRHIGH.ASC"));
    fs::create_symlink(bbs.PathOf("data/SABR.POT"), dir.PathOf("SABR.POT"));

    auto call = CallToMenu(dir, {.FakeTime = "2026-07-05 09:05:00 x1000"});
    EXPECT_EQ(QuitFromMenu(*call), 0);

    EXPECT_TRUE(fs::is_symlink(dir.PathOf("SABR.usr")));
    EXPECT_EQ(fs::read_symlink(dir.PathOf("SABRHIGH.ASC")).string(), bulletinLink);
    EXPECT_TRUE(fs::is_symlink(dir.PathOf("SABR.POT")));
    // The day's maintenance went to the players' file, the top ten to the
    // display folder, the new pot beside where its link points.
    const std::vector<Player> players = ReadUserFile(bbs.Read("data/SABR.usr"));
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].TurnsLeft, 15);
    EXPECT_NE(bbs.Read("display/SABRHIGH.ASC").find("1.   Cutlass Kate........  1000"), std::string::npos);
    EXPECT_EQ(bbs.Read("data/SABR.POT"), "10000\r\n");
    EXPECT_EQ(ModeOf(bbs.PathOf("data/SABR.usr")), S_IFREG | 0640);
    EXPECT_EQ(ModeOf(bbs.PathOf("display/SABRHIGH.ASC")), S_IFREG | 0664);
    for (const std::string& directory : {dir.Path(), bbs.PathOf("display"), bbs.PathOf("data")})
        EXPECT_TRUE(Temporaries(directory).empty()) << directory;
}

} // namespace
