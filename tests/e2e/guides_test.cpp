// The sysop's guides as the source tree holds them: every file the game may
// make in its directory is named where a sysop looks for it, in the
// starter directory's README, in sabrewake(6) FILES and in the guide's
// table of the game directory's files; every option a program's --help
// gives is in its man page's OPTIONS, and the other way round.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "common/game_files.h"
#include "tests/kit/call_driver.h"
#include "tests/kit/game_directory.h"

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

// The long and short options ("--force", "-h") that a text names.
std::set<std::string> OptionsIn(const std::string& text)
{
    std::set<std::string> options;
    const std::regex option(R"((?:^|[\s,\[(])(--?[a-z][a-z-]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        options.insert((*it)[1]);
    return options;
}

struct ProgramPage {
    const char* Name;
    std::string (*Path)();
    const char* Page;
};

class ProgramOptions : public ::testing::TestWithParam<ProgramPage> {};

TEST_P(ProgramOptions, InItsHelpAreThoseOfItsManPage)
{
    const ProgramPage& program = GetParam();
    kit::GameDirectory dir;
    kit::Call help(dir, {.How = kit::Line::Local, .Arguments = {"--help"}, .Program = program.Path()});
    EXPECT_EQ(help.Wait(), 0);
    // roff's "\-" is a hyphen; the page's options are the tags of its
    // OPTIONS section (lines of .B, .BR or .BI).
    std::string page = Section(SourceFile(program.Page), ".SH OPTIONS", "\n.SH ");
    for (size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at))
        page.replace(at, 2, "-");
    std::string tags;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0 || line.rfind(".BI ", 0) == 0)
            tags += line.substr(line.find(' ')) + "\n";
    std::set<std::string> inHelp = OptionsIn(help.Local());
    // The web page's options, where this sabrnode was built without it,
    // are named as those it lacks.
    std::set<std::string> inPage = OptionsIn(std::regex_replace(tags, std::regex("\""), " "));
    EXPECT_EQ(inHelp, inPage) << program.Name;
}

INSTANTIATE_TEST_SUITE_P(Guides, ProgramOptions,
                         ::testing::Values(ProgramPage{"sabrewake", kit::SabrewakePath, "docs/man/sabrewake.6"},
                                           ProgramPage{"sabrout", kit::SabroutPath, "docs/man/sabrout.8"},
                                           ProgramPage{"sabrleague", kit::SabrleaguePath, "docs/man/sabrleague.8"},
                                           ProgramPage{"sabrnode", kit::SabrnodePath, "docs/man/sabrnode.8"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace e2e
