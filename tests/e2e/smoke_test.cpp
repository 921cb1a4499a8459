/*
 * Takes a single default player to the menu and out again, expecting exit code 0 and still one
 * record in the file.
 */
#include <gtest/gtest.h>

#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

TEST(Smoke, AKnownPlayerReachesTheMenuAndQuits)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{}}});
    auto call = CallToMenu(dir);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr")).size(), 1u);
}

} // namespace
} // namespace e2e
