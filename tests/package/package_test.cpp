// The Debian package as a sysop gets it: built by cpack and unpacked into a
// scratch root (make_package.sh, run by ctest before these tests). Its
// control fields, its files, what lintian says of it, the starter game
// directory and the systemd unit it ships, a local call played with the
// installed game and a telnet call through the installed front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <sys/wait.h>

#include "data/player_record.h"
#include "tests/kit/call_driver.h"
#include "tests/kit/game_files.h"
#include "tests/kit/node_driver.h"

namespace e2e {
using namespace kit;
namespace {

namespace fs = std::filesystem;

const std::string Scratch = SABREWAKE_PACKAGE_SCRATCH;
const std::string Root = Scratch + "/root";
const std::string SourceDir = SABREWAKE_SOURCE_DIR;
const std::string StarterDir = Root + "/usr/share/sabrewake/starter";
const std::string InstalledGame = Root + "/usr/games/sabrewake";
const std::string InstalledSabrout = Root + "/usr/sbin/sabrout";
const std::string InstalledSabrleague = Root + "/usr/sbin/sabrleague";
const std::string InstalledNode = Root + "/usr/sbin/sabrnode";
const std::string DocDir = Root + "/usr/share/doc/sabrewake";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Standard output of a shell command; its exit status in *status.
std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int ended = pclose(pipe);
    if (status)
        *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    return output;
}

bool HaveCommand(const std::string& name)
{
    int status = 0;
    RunCommand("command -v " + name + " >/dev/null", &status);
    return status == 0;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// "Field: value" lines; a line that starts with a blank continues the field.
std::map<std::string, std::string> ControlFields()
{
    std::map<std::string, std::string> fields;
    std::istringstream in(ReadFile(Scratch + "/control"));
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == ' ') {
            fields[last] += "\n" + line;
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        last = line.substr(0, colon);
        fields[last] = line.substr(colon + 2);
    }
    return fields;
}

struct PackagedFile {
    std::string Mode;   // as ls shows it: -rwxr-xr-x
    std::string Owner;  // user/group
};

// The package's file list: path (as "./usr/...") to mode and owner; a
// link's line ends in " -> " and its target.
std::map<std::string, PackagedFile> PackageContents()
{
    std::map<std::string, PackagedFile> files;
    std::istringstream in(ReadFile(Scratch + "/contents"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string mode, owner, size, date, time, path;
        if (fields >> mode >> owner >> size >> date >> time >> path)
            files[path] = {mode, owner};
    }
    return files;
}

std::string Architecture() { return Trimmed(RunCommand("dpkg --print-architecture")); }

TEST(Package, ControlFieldsNameTheGameItsMaintainerAndItsLibraries)
{
    auto fields = ControlFields();
    EXPECT_EQ(fields["Package"], "sabrewake");
    EXPECT_EQ(fields["Version"], "1.01");
    EXPECT_EQ(fields["Architecture"], Architecture());
    EXPECT_EQ(fields["Section"], "games");
    EXPECT_EQ(fields["Priority"], "optional");
    EXPECT_TRUE(std::regex_match(fields["Maintainer"], std::regex("[^<>]+ <[^<>@ ]+@[^<>@ ]+>")))
        << fields["Maintainer"];
    // The dependencies come from the programs' own libraries.
    const std::string& depends = fields["Depends"];
    for (const char* library : {"libc6 (>= ", "libstdc++6 (>= "})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    // And the font that sabrnode serves with its web page, where it has one.
    EXPECT_EQ(depends.find("fonts-dejavu-core") != std::string::npos, WebPageBuilt) << depends;
    // A one-line summary, then an extended description of indented lines.
    const std::string& description = fields["Description"];
    EXPECT_EQ(description.substr(0, description.find('\n')),
              "multi-player pirate door game for bulletin board systems");
    EXPECT_NE(description.find("\n sabrewake is a door game"), std::string::npos) << description;
    EXPECT_NE(description.find("\n .\n"), std::string::npos) << description;
}

TEST(Package, PutsEveryFileWhereDebianLooksForIt)
{
    struct Expected {
        std::string Path;
        std::string Mode;
    };
    std::vector<Expected> expected = {
        {"./usr/games/sabrewake", "-rwxr-xr-x"},
        {"./usr/sbin/sabrout", "-rwxr-xr-x"},
        {"./usr/sbin/sabrleague", "-rwxr-xr-x"},
        {"./usr/share/man/man6/sabrewake.6.gz", "-rw-r--r--"},
        {"./usr/share/man/man8/sabrout.8.gz", "-rw-r--r--"},
        {"./usr/share/man/man8/sabrleague.8.gz", "-rw-r--r--"},
        {"./usr/share/doc/sabrewake/README.md", "-rw-r--r--"},
        {"./usr/share/doc/sabrewake/sysop.md", "-rw-r--r--"},
        {"./usr/share/doc/sabrewake/copyright", "-rw-r--r--"},
        {"./usr/share/doc/sabrewake/changelog.gz", "-rw-r--r--"},
        {"./usr/share/doc/sabrewake/examples/sabrnode.service", "-rw-r--r--"},
        {"./usr/share/doc/sabrewake/examples/sabrewake-synchronet", "-rw-r--r--"},
        {"./usr/share/doc/sabrewake/examples/sabrleague.service", "-rw-r--r--"},
        {"./usr/share/doc/sabrewake/examples/sabrleague.timer", "-rw-r--r--"},
        {"./usr/share/doc/sabrewake/examples/sabrleague.cron", "-rw-r--r--"},
        {"./usr/share/sabrewake/starter/README", "-rw-r--r--"},
        {"./usr/share/sabrewake/starter/SABR.hlp", "-rw-r--r--"},
        {"./usr/share/sabrewake/starter/SABR.ANS", "-rw-r--r--"},
    };
    if (SABREWAKE_HAS_SABRNODE) {
        expected.push_back({"./usr/sbin/sabrnode", "-rwxr-xr-x"});
        expected.push_back({"./usr/share/man/man8/sabrnode.8.gz", "-rw-r--r--"});
    }
    if (WebPageBuilt) {
        for (const char* page : {"index.html", "sabrnode.js", "sabrnode.css", "xterm.js", "xterm.css"})
            expected.push_back({std::string("./usr/share/sabrewake/web/") + page, "-rw-r--r--"});
    }
    const auto contents = PackageContents();
    for (const Expected& file : expected) {
        const auto found = contents.find(file.Path);
        ASSERT_NE(found, contents.end()) << file.Path << " is not in the package";
        EXPECT_EQ(found->second.Mode, file.Mode) << file.Path;
    }
    for (const auto& [path, file] : contents) {
        EXPECT_TRUE(path.rfind("./usr/", 0) == 0) << path << " lies outside /usr";
        EXPECT_EQ(file.Owner, "root/root") << path;
        if (file.Mode[0] == 'd') {
            EXPECT_EQ(file.Mode, "drwxr-xr-x") << path;
        }
    }
    // Debian ships its programs stripped.
    for (const char* program : {"/usr/games/sabrewake", "/usr/sbin/sabrout", "/usr/sbin/sabrleague"})
        EXPECT_NE(RunCommand("file -b " + Root + program).find(", stripped"), std::string::npos) << program;
}

TEST(Package, ShipsTheManPagesDocumentsAndStarterFilesAsWritten)
{
    // Every man page of docs/man/, gzipped into its section.
    int pages = 0;
    for (const auto& entry : fs::directory_iterator(SourceDir + "/docs/man")) {
        const std::string name = entry.path().filename().string();
        const char section = name.back();
        if (name.size() < 3 || name[name.size() - 2] != '.' || section < '1' || section > '9')
            continue;
        ++pages;
        const std::string packed = Root + "/usr/share/man/man" + section + "/" + name + ".gz";
        ASSERT_TRUE(fs::exists(packed)) << packed;
        EXPECT_EQ(RunCommand("gzip -dc " + packed), ReadFile(entry.path().string())) << name;
    }
    EXPECT_GE(pages, 2);
    for (const char* document : {"README.md", "docs/sysop.md"})
        EXPECT_EQ(ReadFile(Root + "/usr/share/doc/sabrewake/" + fs::path(document).filename().string()),
                  ReadFile(SourceDir + "/" + document));
    // The starter directory holds exactly the repository's starter files.
    std::set<std::string> source;
    for (const auto& entry : fs::directory_iterator(SourceDir + "/starter"))
        source.insert(entry.path().filename().string());
    std::set<std::string> shipped;
    for (const auto& entry : fs::directory_iterator(StarterDir))
        shipped.insert(entry.path().filename().string());
    EXPECT_EQ(shipped, source);
    for (const std::string& name : source)
        EXPECT_EQ(ReadFile(StarterDir + "/" + name), ReadFile(SourceDir + "/starter/" + name)) << name;
}

TEST(Package, LintianFindsNoError)
{
    if (!HaveCommand("lintian"))
        GTEST_SKIP() << "lintian is not installed (scripts/install-deps.sh installs it)";
    // lintian leaves its caches (mldbm-elf-*) in the temporary folder: it
    // gets one of its own, removed after it.
    const std::string temporary = Scratch + "/lintian-tmp";
    fs::create_directories(temporary);
    int status = 0;
    const std::string report = RunCommand(
        "TMPDIR=" + temporary + " lintian --display-info --pedantic " + Scratch + "/deb/*.deb 2>/dev/null", &status);
    fs::remove_all(temporary);
    std::istringstream lines(report);
    std::string line;
    std::vector<std::string> errors;
    while (std::getline(lines, line))
        if (line.rfind("E: ", 0) == 0)
            errors.push_back(line);
    EXPECT_EQ(errors, std::vector<std::string>{}) << report;
    EXPECT_EQ(status, 0) << report;
    // What lintian still says, for the record.
    std::cout << (report.empty() ? "lintian: no tags\n" : report);
}

TEST(Package, CopyrightComesFromTheLicenceAndTheChangelogFromThisVersion)
{
    // The machine-readable copyright file: LICENSE's copyright line, and
    // its text below that line as the Expat licence, indented one blank,
    // an empty line as " .".
    const std::string copyright = ReadFile(DocDir + "/copyright");
    const std::string header = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                               "Upstream-Name: sabrewake\n\n"
                               "Files: *\n"
                               "Copyright: 2026 The sabrewake developers\n"
                               "License: Expat\n";
    ASSERT_EQ(copyright.substr(0, header.size()), header);
    // sabrnode's page ships xterm.js, under its own MIT licence.
    const std::string xtermFiles = "\nFiles: usr/share/sabrewake/web/xterm.js usr/share/sabrewake/web/xterm.css\n";
    const size_t xterm = copyright.find(xtermFiles);
    if (WebPageBuilt) {
        ASSERT_NE(xterm, std::string::npos) << copyright;
        EXPECT_NE(copyright.find("Copyright: 2017-2019, The xterm.js authors", xterm), std::string::npos);
        EXPECT_NE(copyright.find("License: Expat\n Permission is hereby granted", xterm), std::string::npos);
    } else {
        EXPECT_EQ(xterm, std::string::npos) << copyright;
    }
    std::string licenceText;
    const size_t bodyEnd = xterm == std::string::npos ? copyright.size() : xterm;
    std::istringstream body(copyright.substr(header.size(), bodyEnd - header.size()));
    for (std::string line; std::getline(body, line);) {
        EXPECT_EQ(line[0], ' ') << line;
        licenceText += (line == " ." ? "" : line.substr(1)) + "\n";
    }
    const std::string licence = ReadFile(SourceDir + "/LICENSE");
    EXPECT_NE(licence.find("\nCopyright (c) 2026 The sabrewake developers\n\nPermission is hereby granted"),
              std::string::npos);
    EXPECT_EQ(licenceText, licence.substr(licence.find("Permission is hereby granted")));
    // The changelog's newest entry is the package's version.
    const std::string changelog = RunCommand("gzip -dc " + DocDir + "/changelog.gz");
    EXPECT_EQ(changelog.substr(0, changelog.find('\n')),
              "sabrewake (" + ControlFields()["Version"] + ") unstable; urgency=medium");
    EXPECT_EQ(changelog, ReadFile(SourceDir + "/cmake/debian/changelog"));
}

TEST(Package, SystemdUnitRunsTheNodeAsItsOwnAccountWithoutPrivileges)
{
    const std::string unit = ReadFile(DocDir + "/examples/sabrnode.service");
    std::set<std::string> lines;
    std::istringstream in(unit);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    // The installed node with no --game: it finds the installed game.
    for (const char* setting : {"ExecStart=/usr/sbin/sabrnode --game-dir /var/games/sabrewake", "User=sabrewake",
                                "WorkingDirectory=/var/games/sabrewake", "Restart=on-failure",
                                "NoNewPrivileges=yes", "CapabilityBoundingSet=", "ProtectSystem=strict",
                                "ReadWritePaths=/var/games/sabrewake", "ProtectHome=yes", "PrivateTmp=yes"})
        EXPECT_EQ(lines.count(setting), 1u) << setting;

    if (!HaveCommand("systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is not installed: the unit is not verified";
    // systemd-analyze checks that ExecStart's program exists: a copy of the
    // unit points it into the unpacked package.
    GameDirectory scratch;
    std::string copy = unit;
    const std::string program = "ExecStart=/usr/sbin/sabrnode";
    copy.replace(copy.find(program), program.size(), "ExecStart=" + InstalledNode);
    scratch.Write("sabrnode.service", copy);
    const std::string path = scratch.PathOf("sabrnode.service");
    int status = 0;
    EXPECT_EQ(RunCommand("systemd-analyze verify --man=no " + path + " 2>&1", &status), "");
    EXPECT_EQ(status, 0);
    // Exposure 2.0 or less on systemd's scale of 0 (locked down) to 10.
    const std::string security =
        RunCommand("systemd-analyze security --offline=yes --threshold=20 " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << security;
}

// The quick start of docs/sysop.md opens the unit to other machines with one
// sed command: run as written on a copy, it gives the node its address.
TEST(Package, TheQuickStartsEditOfTheUnitOpensTheNodeToOtherMachines)
{
    const std::string guide = ReadFile(SourceDir + "/docs/sysop.md");
    const std::string start = "        sed -i '";
    const size_t at = guide.find(start, guide.find("## Quick start"));
    ASSERT_NE(at, std::string::npos) << "no sed command in the quick start";
    std::string command = guide.substr(at + 8, guide.find('\n', at) - at - 8);
    const std::string unitPath = "/etc/systemd/system/sabrnode.service";
    ASSERT_EQ(command.substr(command.size() - unitPath.size()), unitPath) << command;
    GameDirectory scratch;
    scratch.Write("sabrnode.service", ReadFile(DocDir + "/examples/sabrnode.service"));
    command.replace(command.size() - unitPath.size(), unitPath.size(), scratch.PathOf("sabrnode.service"));
    int status = 0;
    RunCommand(command, &status);
    ASSERT_EQ(status, 0) << command;
    const std::string edited = scratch.Read("sabrnode.service");
    EXPECT_NE(edited.find("\nExecStart=/usr/sbin/sabrnode --game-dir /var/games/sabrewake --address 0.0.0.0\n"),
              std::string::npos)
        << edited;
    EXPECT_EQ(edited.find("--address 0.0.0.0 --address"), std::string::npos);
}

TEST(Package, LeagueTimerRunsTheExchangeAsTheGamesAccountOnceADay)
{
    const std::string service = ReadFile(DocDir + "/examples/sabrleague.service");
    const std::string timer = ReadFile(DocDir + "/examples/sabrleague.timer");
    for (const char* setting : {"\nType=oneshot\n", "\nUser=sabrewake\n", "\nWorkingDirectory=/var/games/sabrewake\n",
                                "\nExecStart=/usr/sbin/sabrleague export\n",
                                "\nExecStart=/usr/sbin/binkd -p -q -P 1:100/1 /etc/binkd/binkd.cfg\n",
                                "\nExecStart=/usr/sbin/sabrleague import\n", "\nNoNewPrivileges=yes\n"})
        EXPECT_NE(service.find(setting), std::string::npos) << setting;
    for (const char* setting : {"\nOnCalendar=*-*-* 04:30:00\n", "\nPersistent=true\n", "\nWantedBy=timers.target\n"})
        EXPECT_NE(timer.find(setting), std::string::npos) << setting;
    const std::string cron = ReadFile(DocDir + "/examples/sabrleague.cron");
    EXPECT_NE(cron.find("\n30 4 * * * sabrewake cd /var/games/sabrewake && /usr/sbin/sabrleague export && "
                        "/usr/sbin/binkd -p -q -P 1:100/1 /etc/binkd/binkd.cfg; /usr/sbin/sabrleague import\n"),
              std::string::npos)
        << cron;

    if (!HaveCommand("systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is not installed: the units are not verified";
    // systemd-analyze checks that the programs exist: the copies point into
    // the unpacked package, and to a stand-in where binkd is not installed.
    GameDirectory scratch;
    std::string copy = service;
    const std::string program = "/usr/sbin/sabrleague";
    for (size_t at = copy.find(program); at != std::string::npos; at = copy.find(program, at + InstalledSabrleague.size()))
        copy.replace(at, program.size(), InstalledSabrleague);
    if (!fs::exists("/usr/sbin/binkd"))
        copy.replace(copy.find("/usr/sbin/binkd"), std::string("/usr/sbin/binkd").size(), "/bin/true");
    scratch.Write("sabrleague.service", copy);
    scratch.Write("sabrleague.timer", timer);
    int status = 0;
    EXPECT_EQ(RunCommand("systemd-analyze verify --man=no " + scratch.PathOf("sabrleague.service") + " " +
                             scratch.PathOf("sabrleague.timer") + " 2>&1",
                         &status),
              "");
    EXPECT_EQ(status, 0);
}

// ---- The starter help file -------------------------------------------------------

std::vector<std::string> HelpLines()
{
    const std::string text = ReadFile(StarterDir + "/SABR.hlp");
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the help file does not end with CR LF";
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(StarterHelp, IsPlainAsciiInCrLfLinesThatFitTheScreen)
{
    const auto lines = HelpLines();
    ASSERT_FALSE(lines.empty());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        EXPECT_LE(line.size(), 79u) << "line " << i + 1;
        for (char c : line)
            EXPECT_TRUE(c >= 32 && c < 127) << "line " << i + 1 << " holds byte " << int(static_cast<uint8_t>(c));
    }
}

TEST(StarterHelp, FallsIntoPagesOfTheMorePrompt)
{
    // The game asks "More?" after every 24 lines: each page opens with a
    // blank line (it may scroll off under the prompt) and a heading, and the
    // last page is short, so that no "More?" follows the end (the game's own
    // pause after a long last page does).
    const auto lines = HelpLines();
    ASSERT_GT(lines.size(), 24u);
    EXPECT_NE(lines.size() % 24, 0u) << "a More prompt would follow the last line";
    for (size_t page = 0; page * 24 < lines.size(); ++page) {
        EXPECT_EQ(lines[page * 24], "") << "page " << page + 1;
        ASSERT_LT(page * 24 + 1, lines.size());
        EXPECT_NE(lines[page * 24 + 1].find("===="), std::string::npos)
            << "page " << page + 1 << " opens with: " << lines[page * 24 + 1];
    }
}

TEST(StarterHelp, CoversEveryCommandAndTheRulesOfTheGame)
{
    const auto lines = HelpLines();
    for (char key : std::string("ABCDEGHILNPQRSTVWXY?")) {
        const std::string entry = std::string("  ") + key + "  ";
        bool found = false;
        for (const std::string& line : lines)
            found = found || line.rfind(entry, 0) == 0;
        EXPECT_TRUE(found) << "no entry for the " << key << " command";
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    // The topics, and the prices and numbers the game fixes.
    for (const char* fact : {"RULES OF COMBAT", "MUTINY", "TREASURE ISLAND", "FLYING DUTCHMAN",
                             "SPANISH ARMADA", "LOTTERY", "15 turns", "$1000 each", "$500", "$2000 each",
                             "$5000 each", "at most 10 crew", "at most 10 guns", "$10000", "13 by 13",
                             // the bell and the hang-up as the game's minute count gives them
                             "a bell after four to five\n  minutes", "after five to six minutes"})
        EXPECT_NE(text.find(fact), std::string::npos) << fact;
}

// ---- The starter title picture ---------------------------------------------------

// What a caller's ANSI terminal makes of the title as the game sends it:
// the file's lines, each cut at 255 bytes, without their line ends, up to a
// Ctrl-Z.
struct TitleScreen {
    int Row = 1;
    int Column = 1;
    int Painted = 0;      // characters drawn
    int LowestRow = 0;    // the lowest row drawn on
    int Foreground = 7;
    bool Bright = false;
    bool Reset = true;    // the attributes are the terminal's defaults
    std::set<int> Colours;
    std::vector<std::string> Faults;

    void Apply(char command, const std::vector<int>& numbers)
    {
        auto number = [&](size_t i, int otherwise) {
            return i < numbers.size() && numbers[i] > 0 ? numbers[i] : otherwise;
        };
        switch (command) {
        case 'H':
        case 'f':
            Row = number(0, 1);
            Column = number(1, 1);
            break;
        case 'C': Column += number(0, 1); break;
        case 'J':
            if (number(0, 0) != 2)
                Faults.push_back("an erase other than the whole screen");
            break;
        case 'm':
            for (int value : numbers.empty() ? std::vector<int>{0} : numbers) {
                if (value == 0) {
                    Foreground = 7;
                    Bright = false;
                } else if (value == 1) {
                    Bright = true;
                } else if (value >= 30 && value <= 37) {
                    Foreground = value - 30;
                } else if (value != 40) {
                    Faults.push_back("SGR " + std::to_string(value));
                }
                Reset = value == 0;
            }
            break;
        default: Faults.push_back(std::string("the sequence ESC [ ... ") + command);
        }
    }

    void Draw(uint8_t byte)
    {
        if (byte < 32 || byte == 127) {
            Faults.push_back("control byte " + std::to_string(byte));
            return;
        }
        if (Row < 1 || Row > 22 || Column < 1 || Column > 80)
            Faults.push_back("a character at row " + std::to_string(Row) + ", column " + std::to_string(Column));
        if (byte != ' ') {
            ++Painted;
            Colours.insert(Foreground + (Bright ? 8 : 0));
        }
        LowestRow = std::max(LowestRow, Row);
        ++Column;
    }
};

TitleScreen ShowTitle(const std::string& file)
{
    TitleScreen screen;
    std::string sent;
    std::string line;
    auto endLine = [&] {
        if (line.size() > 255)
            screen.Faults.push_back("a line of " + std::to_string(line.size()) + " bytes");
        sent += line.substr(0, 255);
        line.clear();
    };
    for (size_t i = 0; i < file.size() && file[i] != '\x1a'; ++i) {
        if (file[i] == '\r' || file[i] == '\n') {
            if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n')
                ++i;
            endLine();
        } else {
            line.push_back(file[i]);
        }
    }
    endLine();
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] != '\x1b') {
            screen.Draw(static_cast<uint8_t>(sent[i]));
            continue;
        }
        if (i + 1 >= sent.size() || sent[i + 1] != '[') {
            screen.Faults.push_back("an escape that is not ESC [");
            continue;
        }
        std::vector<int> numbers{0};
        size_t j = i + 2;
        for (; j < sent.size() && (std::isdigit(static_cast<unsigned char>(sent[j])) || sent[j] == ';'); ++j) {
            if (sent[j] == ';')
                numbers.push_back(0);
            else
                numbers.back() = numbers.back() * 10 + (sent[j] - '0');
        }
        if (j >= sent.size()) {
            screen.Faults.push_back("an unfinished escape sequence");
            break;
        }
        if (j == i + 2)
            numbers.clear();
        screen.Apply(sent[j], numbers);
        i = j;
    }
    return screen;
}

TEST(StarterTitle, IsAColourPictureThatFitsAboveThePrompt)
{
    const std::string file = ReadFile(StarterDir + "/SABR.ANS");
    const TitleScreen screen = ShowTitle(file);
    EXPECT_EQ(screen.Faults, std::vector<std::string>{});
    EXPECT_GE(screen.Painted, 400);
    EXPECT_GE(screen.Colours.size(), 5u);
    // Code page 437's blocks and lines, not only ASCII.
    EXPECT_NE(file.find('\xdb'), std::string::npos);
    // The game's own text follows on a fresh line below the picture, in the
    // terminal's default colours.
    EXPECT_TRUE(screen.Reset);
    EXPECT_EQ(screen.Column, 1);
    EXPECT_GT(screen.Row, screen.LowestRow);
    EXPECT_LE(screen.Row, 23);
}

TEST(StarterTitle, TheModelSeesWhatWouldGoWrong)
{
    // Each of these pictures misbehaves on a caller's screen.
    const std::vector<std::pair<std::string, std::string>> faulty = {
        {"\x1b[23;1HX\x1b[0m\x1b[24;1H", "a character at row 23, column 1"},
        {"\x1b[1;80HXY\x1b[0m\x1b[2;1H", "a character at row 1, column 81"},
        {"A\tB\x1b[0m", "control byte 9"},
        {"\x1b[1;1H\x1b[7mX\x1b[0m", "SGR 7"},
        {"\x1b[1;1H\x1b[2KX", "the sequence ESC [ ... K"},
        {"\x1b[1;1H" + std::string(300, 'x') + "\r\n", "a line of 306 bytes"},
    };
    for (const auto& [picture, fault] : faulty) {
        const TitleScreen screen = ShowTitle(picture);
        EXPECT_NE(std::find(screen.Faults.begin(), screen.Faults.end(), fault), screen.Faults.end())
            << "expected \"" << fault << "\"";
    }
    EXPECT_FALSE(ShowTitle("\x1b[1;1H\x1b[0;1;33mX").Reset);
    // Line ends are never sent: a picture relying on them piles onto one row.
    const TitleScreen piled = ShowTitle("\x1b[1;1HAB\r\nCD\x1b[0m");
    EXPECT_EQ(piled.LowestRow, 1);
    EXPECT_EQ(piled.Column, 5);
}

// ---- The installed program ------------------------------------------------------------

std::string WithoutLineEnds(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n')
            out.push_back(c);
    return out;
}

TEST(InstalledGame, PlaysALocalCallInAGameDirectoryMadeFromTheStarter)
{
    GameDirectory dir;
    std::map<std::string, std::string> starter;
    for (const auto& entry : fs::directory_iterator(StarterDir)) {
        const std::string name = entry.path().filename().string();
        starter[name] = ReadFile(entry.path().string());
        dir.Write(name, starter[name]);
    }
    dir.Write("DORINFO1.DEF", DropFile({.Port = "COM0", .Graphics = "1"}));

    Call call(dir, {.How = Line::Local, .FakeTime = "2026-07-04 09:05:00", .Program = InstalledGame});
    // The title file goes out as it is, without its line ends.
    EXPECT_EQ(call.WaitFor("Press <RETURN> to continue..."),
              "Creating SABR.CFG using default values.\n" + WithoutLineEnds(starter["SABR.ANS"]) + Sgr(7) +
                  "    \r\n\r\n       " + Sgr(11) + "Press <RETURN> to continue...");
    call.Type("\r");
    call.WaitFor("Enter an alias:");
    call.Type("cutlass kate\r");
    call.WaitFor("Enter a name for your ship:");
    call.Type("the sea wolf\r");
    call.WaitFor("Moving treasure ships.");
    // Closing the keyboard ends a local call as a lost carrier, with saves.
    call.CloseLocalKeyboard();
    EXPECT_EQ(call.Wait(), 1);
    const std::string& local = call.Local();
    EXPECT_EQ(local.substr(local.rfind("Program terminated")), "Program terminated\nHalt code = 1\nCarrier lost\n");

    EXPECT_EQ(dir.Read("SABR.CFG"), dir.Path() + "/\r\nSABRHIGH.ASC\r\n1000\r\n500\r\n500\r\n2000\r\n1000\r\n"
                                                 "500\r\n15\r\n5000\r\n32000\r\n----------------\r\n");
    const std::string users = dir.Read("SABR.usr");
    ASSERT_EQ(users.size(), sizeof(PlayerRecord));
    PlayerRecord player;
    std::memcpy(&player, users.data(), sizeof player);
    EXPECT_EQ(player.RealName.Get(), "John Smith");
    EXPECT_EQ(player.Alias.Get(), "Cutlass Kate");
    EXPECT_EQ(player.ShipName.Get(), "Sea Wolf");
    EXPECT_EQ(double(player.GoldOnBoard), 500.0);
    EXPECT_EQ(double(player.GoldBuried), 500.0);
    EXPECT_EQ(uint16_t(player.Guns), 5);
    EXPECT_EQ(uint16_t(player.Crew), 5);
    EXPECT_EQ(uint16_t(player.TurnsLeft), 15);
    EXPECT_EQ(dir.Read("sabrship.dat").size(), 70u);
    // 4 July 2026 is a Saturday; the Armada's square follows.
    EXPECT_EQ(dir.Read("SABR.DAY").substr(0, 15), "2026\r\n7\r\n4\r\n6\r\n");
    EXPECT_EQ(dir.Read("sabr.log"), "09:05 - NEW PLAYER => Cutlass Kate of The Sea Wolf\r\n"
                                    "**** Log entries for 07/04/2026 ****\r\n"
                                    "09:05 - Cutlass Kate logged in.\r\n");
    // The sysop's own help and title are read, never written.
    for (const auto& [name, contents] : starter)
        EXPECT_EQ(dir.Read(name), contents) << name;
}

TEST(InstalledPrograms, TellTheirVersionAndUsageWithoutTouchingTheDirectory)
{
    struct Case {
        std::string Program;
        std::string Argument;
        int Status;
        std::string Shown;   // the start of standard output
        std::string Errors;  // standard error
    };
    for (const Case& c : {Case{InstalledGame, "--version", 0, "sabrewake 1.01\n"},
                          Case{InstalledGame, "--help", 0, "Usage: sabrewake [DROPFILE | DIRECTORY]\n"},
                          Case{InstalledSabrout, "--version", 0, "sabrout 1.01\n"},
                          Case{InstalledSabrout, "--help", 0, "Usage: sabrout [--force]\n"},
                          Case{InstalledSabrout, "-h", 0, "Usage: sabrout [--force]\n"},
                          Case{InstalledSabrout, "--list", 1, "",
                               "sabrout: unexpected argument \"--list\"; see sabrout --help\n"},
                          Case{InstalledSabrleague, "--version", 0, "sabrleague 1.01\n"},
                          Case{InstalledSabrleague, "--help", 0, "Usage: sabrleague export|import\n"},
                          Case{InstalledSabrleague, "", 1, "",
                               "sabrleague: say export or import; see sabrleague --help\n"},
                          Case{InstalledSabrleague, "--list", 1, "",
                               "sabrleague: unexpected argument \"--list\"; see sabrleague --help\n"}}) {
        GameDirectory dir;
        Call call(dir, {.How = Line::Local,
                        .Arguments = c.Argument.empty() ? std::vector<std::string>{} : std::vector{c.Argument},
                        .Program = c.Program});
        const std::string what = c.Program + " " + c.Argument;
        EXPECT_EQ(call.Wait(), c.Status) << what;
        EXPECT_EQ(call.Local().substr(0, c.Shown.size()), c.Shown) << what;
        EXPECT_EQ(call.Errors(), c.Errors) << what;
        EXPECT_EQ(dir.Files(), std::vector<std::string>{}) << what;
    }
}

// ---- The installed front end ---------------------------------------------------

// sabrnode as the package installs it, started as its man page shows, with
// no --game: it must find /usr/games/sabrewake of the same installation
// (here the unpacked package), since nothing else is beside it.
TEST(InstalledNode, RunsTheInstalledGameWithoutBeingToldWhereItIs)
{
    if (!SABREWAKE_HAS_SABRNODE)
        GTEST_SKIP() << "sabrnode is not part of this build";
    ASSERT_FALSE(fs::exists(Root + "/usr/sbin/sabrewake"));
    GameDirectory dir;
    for (const auto& entry : fs::directory_iterator(StarterDir))
        dir.Write(entry.path().filename().string(), ReadFile(entry.path().string()));

    Call node(dir, {.How = Line::Local, .Arguments = {"--game-dir", dir.Path(), "--port", "0", "--lines", "2"},
                    .Program = InstalledNode});
    const std::string started = node.WaitForLocal(" lines");
    std::smatch port;
    ASSERT_TRUE(std::regex_search(started, port, std::regex("listening on 127\\.0\\.0\\.1 port ([0-9]+) with 2 lines")))
        << started << node.Errors();

    {
        Call client(dir, {.How = Line::Stdio, .Arguments = {"127.0.0.1", port[1]}, .Program = "/usr/bin/telnet"});
        client.WaitFor("First name: ");
        client.Type("Anne\r");
        client.WaitFor("Last name: ");
        client.Type("Bonny\r");
        client.WaitFor("Register as a new caller? ");
        client.Type("y");
        for (const char* prompt : {"Choose a password", "Type it again: "}) {
            client.WaitFor(prompt);
            client.Type("doubloons\r");
        }
        client.WaitFor("ANSI colour? ");
        client.Type("n");
        client.WaitFor("UTF-8");
        client.Type("n");
        // The game's own title screen, then its questions for a new player.
        client.WaitFor("Press <RETURN> to continue...", 20s);
        client.Type("\r");
        client.WaitFor("Enter an alias:");
        client.Signal(SIGKILL); // the caller vanishes
        client.Wait();
    }
    // The game saw the hang-up as a lost carrier.
    node.WaitForLocal("line 1 \"Anne Bonny\" from 127.0.0.1 minutes 1 exit 1", 30s);
    node.Signal(SIGTERM);
    EXPECT_EQ(node.Wait(30s), 0);
    EXPECT_EQ(node.Errors(), "");
}

// Its web page comes from the installation too: the page and xterm.js
// from share/sabrewake/web, the font from fonts-dejavu-core.
TEST(InstalledNode, ServesItsWebPageFromTheInstallation)
{
    if (!SABREWAKE_HAS_SABRNODE)
        GTEST_SKIP() << "sabrnode is not part of this build";
    SKIP_WITHOUT_WEB_PAGE();
    GameDirectory dir;
    Call node(dir, {.How = Line::Local,
                    .Arguments = {"--game-dir", dir.Path(), "--port", "0", "--web-port", "0"},
                    .Program = InstalledNode});
    const std::string started = node.WaitForLocal("\n");
    std::smatch port;
    ASSERT_TRUE(std::regex_search(started, port, std::regex("the web page at http://127\\.0\\.0\\.1:([0-9]+)/")))
        << started << node.Errors();
    for (const std::string file : {"", "xterm.js", "font/DejaVuSansMono.ttf"}) {
        RawCaller browser(std::stoi(port[1]));
        browser.Type("GET /" + file + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        browser.WaitForClose();
        const std::string& answer = browser.Received();
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << file << ": " << answer.substr(0, 200);
        if (file.empty()) {
            EXPECT_NE(answer.find(ReadFile(SourceDir + "/sabrnode/web/index.html")), std::string::npos);
        }
    }
    node.Signal(SIGTERM);
    EXPECT_EQ(node.Wait(30s), 0);
    EXPECT_EQ(node.Errors(), "");
}

} // namespace
} // namespace e2e
