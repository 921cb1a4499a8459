// The door set-ups that docs/sysop.md gives for BBS packages, run as the
// package runs them: docs/examples/sabrewake-synchronet on the socket and
// the DOOR32.SYS that Synchronet hands a socket door.
#include <gtest/gtest.h>

#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

// DOOR32.SYS as Synchronet writes it for a socket door: comm type 2 and the
// door's own socket, though it speaks telnet to the caller itself.
std::string SynchronetDoor32(const std::string& handle)
{
    std::string text;
    for (const char* line :
         {"2", handle.c_str(), "115200", "Synchronet 3.22a", "3", "Anne Realname", "Anne Bonny", "90", "120", "1", "2"})
        text += std::string(line) + "\r\n";
    return text;
}

TEST(BbsExamples, TheSynchronetWrapperPlaysOnThePlainSocketAndKeepsTheLocalScreen)
{
    GameDirectory dir;
    GameDirectory node;
    node.Write("door32.sys", SynchronetDoor32("3"));
    Call call(dir, {.How = Line::Socket,
                    .Environment = {{"SABREWAKE_GAME", SabrewakePath()}},
                    .Arguments = {"3", node.PathOf("door32.sys")},
                    .Program = SABREWAKE_SOURCE_DIR "/docs/examples/sabrewake-synchronet",
                    .PortVariable = false});
    Enrol(call, "calico", "ranger");
    FinishCall(call, false);
    EXPECT_EQ(call.Wait(), 0) << node.Read("sabrewake.out");
    // A plain line: not one telnet byte from the game, and the screens in
    // colour (emulation 1).
    EXPECT_EQ(call.Caller().find('\xff'), std::string::npos);
    EXPECT_NE(call.Caller().find(Sgr(11) + TitlePrompt), std::string::npos);
    // The local screen beside the drop file, not on the wrapper's standard
    // output.
    EXPECT_EQ(call.Local(), "");
    EXPECT_NE(node.Read("sabrewake.out").find(TitlePrompt), std::string::npos);
    const auto players = ReadUserFile(dir.Read("SABR.usr"));
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].RealName, "Anne Bonny");
}

TEST(BbsExamples, TheSynchronetWrapperWithoutItsTwoArgumentsIsAUsageError)
{
    GameDirectory dir;
    Call call(dir, {.How = Line::Local,
                    .Arguments = {"3"},
                    .Program = SABREWAKE_SOURCE_DIR "/docs/examples/sabrewake-synchronet"});
    EXPECT_EQ(call.Wait(), 5);
    EXPECT_EQ(call.Errors(), "usage: sabrewake-synchronet SOCKET DROP-FILE (in SCFG: %H %f)\n");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{});
}

} // namespace
} // namespace e2e
