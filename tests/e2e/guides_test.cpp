// The sysop's guides as the source tree holds them: every file the game may
// make in its directory is named where a sysop looks for it, in the
// starter directory's README, in sabrewake(6) FILES and in the guide's
// table of the game directory's files.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "common/game_files.h"

namespace e2e {
namespace {

std::string SourceFile(const std::string& path)
{
    std::ifstream file(std::string(SABREWAKE_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The part of a text from a heading to the next heading of that kind.
std::string Section(const std::string& text, const std::string& heading, const std::string& nextHeading)
{
    const size_t start = text.find(heading);
    if (start == std::string::npos)
        return "";
    return text.substr(start, text.find(nextHeading, start + heading.size()) - start);
}

class GameFileNamed : public ::testing::TestWithParam<const char*> {};

TEST_P(GameFileNamed, InTheStarterReadmeTheManPageAndTheGuide)
{
    const std::string name = GetParam();
    // roff writes a hyphen as "\-".
    std::string roffName;
    for (char c : name)
        roffName += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(SourceFile("starter/README").find("    " + name + " "), std::string::npos) << "starter/README";
    EXPECT_NE(Section(SourceFile("docs/man/sabrewake.6"), ".SH FILES", "\n.SH ").find(".B " + roffName + "\n"),
              std::string::npos)
        << "sabrewake(6) FILES";
    EXPECT_NE(Section(SourceFile("docs/sysop.md"), "### Its files", "\n### ").find("| `" + name + "` |"),
              std::string::npos)
        << "docs/sysop.md, Its files";
}

INSTANTIATE_TEST_SUITE_P(Guides, GameFileNamed,
                         ::testing::Values(ConfigFileName, UserFileName, ShipFileName, DayFileName, PotFileName,
                                           LogFileName, KingFileName, DefaultBulletinFileName, ReportFileName,
                                           LockFileName, CallFileName, TakenShipsFileName, JournalFileName,
                                           ".sabr-XXXXXX"),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
} // namespace e2e
