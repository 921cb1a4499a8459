#include <gtest/gtest.h>

#include <filesystem>

#include "sabrnode/caller_file.h"
#include "sabrnode/line_call.h"
#include "sabrnode/logon.h"
#include "sabrnode/node_config.h"
#include "tests/kit/game_files.h"
#include "tests/kit/node_driver.h"

namespace {

namespace fs = std::filesystem;

TEST(NodeCallers, NameParts)
{
    for (const char* good : {"John", "Mary-Jo", "O'Hara", "St.John", "A", "Abcdefghijklmnopq"})
        EXPECT_TRUE(ValidNamePart(good)) << good;
    for (const char* bad : {"", "J0hn", "-John", "'Tis", "Jo hn", "Jo:hn", "Jo\"hn", "Abcdefghijklmnopqr", "J\xe9",
                            "Jo\r", "Jo\n"})
        EXPECT_FALSE(ValidNamePart(bad)) << bad;
}

TEST(NodeCallers, PasswordsAreSaltedHashes)
{
    const std::string first = HashPassword("pieces-of-eight");
    const std::string second = HashPassword("pieces-of-eight");
    EXPECT_EQ(first.rfind("$y$", 0), 0u) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find("pieces"), std::string::npos);
    EXPECT_TRUE(PasswordMatches("pieces-of-eight", first));
    EXPECT_TRUE(PasswordMatches("pieces-of-eight", second));
    EXPECT_FALSE(PasswordMatches("pieces-of-Eight", first));
    EXPECT_FALSE(PasswordMatches("", first));
    EXPECT_FALSE(PasswordMatches("pieces-of-eight", ""));
    EXPECT_FALSE(PasswordMatches("pieces-of-eight", "*"));
}

TEST(NodeCallers, RegisterAndFind)
{
    kit::GameDirectory dir;
    const std::string path = dir.Path() + "/sabrnode.users";
    CallerEntry found;
    EXPECT_EQ(FindCaller(path, "John", "Smith", &found), Lookup::NotFound);
    const CallerEntry john{"John", "Smith", HashPassword("doubloons")};
    EXPECT_EQ(RegisterCaller(path, john), Registration::Registered);
    EXPECT_EQ(RegisterCaller(path, CallerEntry{"JOHN", "smith", HashPassword("other")}), Registration::NameTaken);
    EXPECT_EQ(RegisterCaller(path, CallerEntry{"Jane", "Smith", "bad:hash"}), Registration::Failed);
    EXPECT_EQ(RegisterCaller(path, CallerEntry{"Jane", "Sm ith", HashPassword("x")}), Registration::Failed);
    ASSERT_EQ(FindCaller(path, "john", "SMITH", &found), Lookup::Found);
    EXPECT_EQ(found.FirstName, "John");
    EXPECT_EQ(found.LastName, "Smith");
    EXPECT_TRUE(PasswordMatches("doubloons", found.PasswordHash));
    EXPECT_EQ(dir.Read("sabrnode.users"), "John:Smith:" + john.PasswordHash + "\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A sysop's comment and a last line without its end are kept whole.
    dir.Write("sabrnode.users", "# callers\nJohn:Smith:" + john.PasswordHash);
    EXPECT_EQ(RegisterCaller(path, CallerEntry{"Mary", "Read", john.PasswordHash}), Registration::Registered);
    EXPECT_EQ(dir.Read("sabrnode.users"),
              "# callers\nJohn:Smith:" + john.PasswordHash + "\nMary:Read:" + john.PasswordHash + "\n");
    EXPECT_EQ(FindCaller(path, "Mary", "Read", &found), Lookup::Found);
    EXPECT_EQ(FindCaller(path, "Read", "Mary", &found), Lookup::NotFound);
}

TEST(NodeCallers, AnswersAreRememberedInTheCallersFile)
{
    kit::GameDirectory dir;
    const std::string path = dir.Path() + "/sabrnode.users";
    const std::string hash = HashPassword("doubloons");
    // A file as the node wrote it before it kept answers, with a sysop's
    // comment, an answer it does not know and a last line without its end.
    const std::string before =
        "# callers\nJohn:Smith:" + hash + "\nMary:Read:" + hash + ":ansi:koi8\nJack:Rackham:" + hash;
    dir.Write("sabrnode.users", before);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    CallerEntry found;
    for (const auto& [first, last] : {std::pair{"John", "Smith"}, {"Mary", "Read"}, {"Jack", "Rackham"}}) {
        ASSERT_EQ(FindCaller(path, first, last, &found), Lookup::Found);
        EXPECT_FALSE(found.Terminal.Known) << first;
        EXPECT_EQ(found.PasswordHash, hash);
    }

    EXPECT_TRUE(RememberTerminal(path, CallerEntry{"JOHN", "smith", ""}, TerminalChoice{true, false, true}));
    EXPECT_TRUE(RememberTerminal(path, CallerEntry{"Jack", "Rackham", ""}, TerminalChoice{false, true, false}));
    EXPECT_FALSE(RememberTerminal(path, CallerEntry{"Anne", "Bonny", ""}, TerminalChoice{true, true, true}));
    const std::string after = "# callers\nJohn:Smith:" + hash + ":plain:utf8\nMary:Read:" + hash + ":ansi:koi8\n" +
                              "Jack:Rackham:" + hash + ":ansi:cp437\n";
    EXPECT_EQ(dir.Read("sabrnode.users"), after);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(FindCaller(path, "John", "Smith", &found), Lookup::Found);
    EXPECT_TRUE(found.Terminal.Known);
    EXPECT_FALSE(found.Terminal.Ansi);
    EXPECT_TRUE(found.Terminal.Utf8);
    EXPECT_TRUE(PasswordMatches("doubloons", found.PasswordHash));
    ASSERT_EQ(FindCaller(path, "Jack", "Rackham", &found), Lookup::Found);
    EXPECT_TRUE(found.Terminal.Known && found.Terminal.Ansi && !found.Terminal.Utf8);

    // A registration after it keeps every answer.
    EXPECT_EQ(RegisterCaller(path, CallerEntry{"Anne", "Bonny", hash}), Registration::Registered);
    EXPECT_EQ(RegisterCaller(path, CallerEntry{"john", "SMITH", hash}), Registration::NameTaken);
    EXPECT_EQ(dir.Read("sabrnode.users"), after + "Anne:Bonny:" + hash + "\n");
}

TEST(NodeCallers, TerminalTypeSuggestsTheAnswers)
{
    const struct {
        const char* Type;
        bool Ansi;
        bool Utf8;
    } cases[] = {
        {"ansi-bbs", true, false}, {"ansi", true, false},   {"syncterm", true, false},
        {"cp437", true, false},    {"pcansi", true, false}, {"xterm", true, true},
        {"xterm-256color", true, true}, {"screen.xterm-256color", true, true}, {"tmux-256color", true, true},
        {"rxvt-unicode", true, true},   {"linux", true, true}, {"vt100", true, true},
        {"dumb", false, true},          {"", true, true},
    };
    for (const auto& c : cases) {
        const TerminalChoice guess = GuessTerminal(c.Type);
        EXPECT_FALSE(guess.Known);
        EXPECT_EQ(guess.Ansi, c.Ansi) << c.Type;
        EXPECT_EQ(guess.Utf8, c.Utf8) << c.Type;
    }
}

TEST(NodeCallers, PlayersAlreadyInTheGame)
{
    kit::GameDirectory dir;
    EXPECT_FALSE(GameHasPlayer(dir.Path(), "Anne Bonny"));
    const std::string users = kit::UserFile({{.RealName = "Calico Jack"}, {.RealName = "Anne Bonny"}});
    dir.Write("sabr.USR", users + "torn"); // found whatever its case; a torn record is no player
    EXPECT_TRUE(GameHasPlayer(dir.Path(), "Anne Bonny"));
    EXPECT_TRUE(GameHasPlayer(dir.Path(), "ANNE BONNY"));
    EXPECT_TRUE(GameHasPlayer(dir.Path(), "calico jack"));
    EXPECT_FALSE(GameHasPlayer(dir.Path(), "Anne Bonn"));
    EXPECT_FALSE(GameHasPlayer(dir.Path(), "torn"));
}

TEST(NodeSettings, ValuesAreChecked)
{
    const struct {
        const char* Key;
        const char* Value;
        bool Good;
    } cases[] = {
        {"port", "0", true},           {"port", "65535", true},       {"port", "65536", false},
        {"port", "23x", false},        {"port", "", false},           {"lines", "99", true},
        {"lines", "100", false},       {"security", "0", true},       {"security", "31999", true},
        {"security", "32000", false},  {"security", "99999", false},  {"security", "-5", false},
        {"minutes", "1440", true},     {"minutes", "0", false},       {"bbs-name", "Tortuga", true},
        {"bbs-name", "A\rB", false},   {"sysop-name", "", false},     {"colour", "yes", false},
        {"address", "::1", true},      {"address", "", false},        {"web-port", "8080", true},
        {"web-port", "-1", false},     {"web-address", "::1", true},
    };
    for (const auto& c : cases) {
        const NodeConfig saved = Config;
        std::string message;
        // A build without the web page takes no setting of the web port.
        const bool good = c.Good && (kit::WebPageBuilt || std::string(c.Key).rfind("web-", 0) != 0);
        EXPECT_EQ(ApplySetting(c.Key, c.Value, &message), good) << c.Key << " = " << c.Value;
        EXPECT_EQ(message.empty(), good) << message;
        Config = saved;
    }
}

TEST(NodeSettings, DropFileOfACall)
{
    const NodeConfig saved = Config;
    Config.BbsName = "Tortuga Harbour";
    Config.SysopName = "Henry Morgan";
    Config.SecurityLevel = 20;
    Config.MinutesPerCall = 45;
    EXPECT_EQ(DropFileText("Mary", "Read", true),
              "Tortuga Harbour\r\nHenry\r\nMorgan\r\nCOM1\r\n115200 BAUD,N,8,1\r\n 0\r\nMary\r\nRead\r\nInternet\r\n"
              "1\r\n20\r\n46\r\n");
    Config.SysopName = "Sysop";
    EXPECT_EQ(DropFileText("Jack", "Rackham", false).substr(0, 30), "Tortuga Harbour\r\nSysop\r\n\r\nCOM1");
    EXPECT_NE(DropFileText("Jack", "Rackham", false).find("\r\nInternet\r\n0\r\n20\r\n46\r\n"), std::string::npos);
    Config = saved;
}

} // namespace
