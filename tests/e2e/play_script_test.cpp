// ./play.sh as a new player uses it, in a copy of the checkout (the script,
// the starter files and this build's programs): its help, its options in
// any order, and a local call that still plays once the checkout has moved.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"
#include "tests/kit/node_driver.h"

namespace e2e {
using namespace kit;
namespace {

namespace fs = std::filesystem;

// A checkout of its own in the scratch directory: play.sh, starter/ and
// build/, a link to this build, so that --no-build plays its programs.
std::string MakeCheckout(const GameDirectory& scratch, const std::string& name)
{
    const fs::path checkout = scratch.PathOf(name);
    fs::create_directories(checkout);
    fs::copy_file(SABREWAKE_SOURCE_DIR "/play.sh", checkout / "play.sh");
    fs::copy(SABREWAKE_SOURCE_DIR "/starter", checkout / "starter", fs::copy_options::recursive);
    fs::create_directory_symlink(fs::path(SabrewakePath()).parent_path(), checkout / "build");
    return checkout.string();
}

CallOptions PlayScript(const std::string& checkout, std::vector<std::string> arguments,
                       std::string fakeTime = FrozenClock)
{
    return {.How = Line::Local,
            .FakeTime = std::move(fakeTime),
            .Arguments = std::move(arguments),
            .Program = checkout + "/play.sh"};
}

TEST(PlayScript, HelpPrintsTheUsageAndTouchesNothing)
{
    GameDirectory scratch;
    const std::string checkout = MakeCheckout(scratch, "sabrewake");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--telnet", "--help"}, {"Anne", "--help"}}) {
        Call play(scratch, PlayScript(checkout, arguments));
        EXPECT_EQ(play.Wait(), 0) << arguments[0];
        EXPECT_EQ(play.Local().rfind("Usage: ./play.sh [OPTION]... [FIRST [LAST]]\n", 0), 0u) << play.Local();
        for (const char* option : {"--telnet", "--web", "--no-build", "--help"})
            EXPECT_NE(play.Local().find(option), std::string::npos) << option;
    }
    EXPECT_FALSE(fs::exists(checkout + "/gamedir"));
}

TEST(PlayScript, AnUnknownOptionOrAThirdNameIsAUsageError)
{
    GameDirectory scratch;
    const std::string checkout = MakeCheckout(scratch, "sabrewake");
    const struct {
        std::vector<std::string> Arguments;
        std::string Message;
    } cases[] = {
        {{"--no-build", "--colour"}, "play.sh: unknown option --colour; see ./play.sh --help\n"},
        {{"--no-build", "Anne", "-x"}, "play.sh: unknown option -x; see ./play.sh --help\n"},
        {{"--no-build", "Anne", "Bonny", "Read"},
         "play.sh: a local call takes a first and a last name, no more; see ./play.sh --help\n"},
    };
    for (const auto& c : cases) {
        Call play(scratch, PlayScript(checkout, c.Arguments));
        EXPECT_EQ(play.Wait(), 2) << c.Message;
        EXPECT_EQ(play.Errors(), c.Message);
    }
    EXPECT_FALSE(fs::exists(checkout + "/gamedir"));
}

// The game directory remembers where it was made (SABR.CFG's first line);
// the local call gives the game its drop file by name, so a moved or
// renamed checkout plays on.
TEST(PlayScript, ALocalCallPlaysOnAfterTheCheckoutHasMoved)
{
    GameDirectory scratch;
    const std::string checkout = MakeCheckout(scratch, "sabrewake");
    {
        Call play(scratch, PlayScript(checkout, {"--no-build", "Anne", "Bonny"}));
        Enrol(play, "Calico", "Ranger");
        FinishCall(play, false);
        EXPECT_EQ(play.Wait(), 0) << play.Local();
    }
    const std::string moved = scratch.PathOf("elsewhere/pirates");
    fs::create_directories(scratch.PathOf("elsewhere"));
    fs::rename(checkout, moved);
    Call play(scratch, PlayScript(moved, {"Anne", "--no-build", "Bonny"}));
    play.WaitFor(TitlePrompt);
    play.Type("\r");
    FinishCall(play, false);
    EXPECT_EQ(play.Wait(), 0) << play.Local() << play.Errors();
    // The same player, found again: no second enrolment.
    const auto players = ReadUserFile(ReadFile(moved + "/gamedir/SABR.usr"));
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].RealName, "Anne Bonny");
}

// --telnet and --web in either order: the front end, with the web page
// whenever --web is among them; the rest are sabrnode's options.
struct NodeCase {
    const char* Name;
    std::vector<std::string> Arguments;
    bool Web;
    const char* Lines = " with 1 line";
};

class PlayScriptNode : public testing::TestWithParam<NodeCase> {};

TEST_P(PlayScriptNode, StartsTheFrontEndWithTheWebPageWhenAsked)
{
    if (GetParam().Web && !WebPageBuilt)
        GTEST_SKIP() << "sabrnode was built without its web page";
    GameDirectory scratch;
    const std::string checkout = MakeCheckout(scratch, "sabrewake");
    std::vector<std::string> arguments = GetParam().Arguments;
    for (const char* option : {"--no-build", "--port", "0", "--web-port", "0"})
        arguments.push_back(option);
    if (!GetParam().Web)
        arguments.resize(arguments.size() - 2);
    Call play(scratch, PlayScript(checkout, arguments, ""));
    play.WaitForLocal("sabrnode 1.01 listening on 127.0.0.1 port ");
    const std::string started = play.WaitForLocal("\n");
    EXPECT_NE(started.find(GetParam().Lines), std::string::npos) << started;
    EXPECT_EQ(started.find(", the web page at http://127.0.0.1:") != std::string::npos, GetParam().Web) << started;
    play.Signal(SIGTERM);
    EXPECT_EQ(play.Wait(), 0);
    EXPECT_TRUE(fs::exists(checkout + "/gamedir/node"));
}

const NodeCase NodeCases[] = {
    {"Telnet", {"--telnet"}, false},
    {"Web", {"--web"}, true},
    {"TelnetThenWeb", {"--telnet", "--web"}, true},
    {"WebThenTelnet", {"--web", "--telnet"}, true},
    {"NodeOptionsFirst", {"--lines", "2", "--web", "--telnet"}, true, " with 2 lines"},
};

INSTANTIATE_TEST_SUITE_P(Orders, PlayScriptNode, testing::ValuesIn(NodeCases),
                         [](const testing::TestParamInfo<NodeCase>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace e2e
