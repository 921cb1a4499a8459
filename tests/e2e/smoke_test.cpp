#include <gtest/gtest.h>

#include "tests/e2e/game_fixtures.h"

namespace e2e {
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
