// The league of boards end to end: three boards on one machine, a
// coordinator and two members, each with its own game directory, its own
// binkd on a loopback port with session passwords, and sabrleague. After
// the exports, binkd's polls each way and the imports, every board's game
// shows the captains of all three in order; a member offline for a day
// catches up at the next exchange; and a bad packet of each kind is refused
// with a log line, moved aside and changes nothing.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_directory.h"
#include "tests/kit/game_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string LeagueQuestion = "Want to see the league standings? (y/N) ";
const std::string LeagueName = "Seven Seas League";

std::string BinkdPath()
{
    for (const char* candidate : {"/usr/sbin/binkd", "/usr/bin/binkd", "/usr/local/sbin/binkd"}) {
        if (access(candidate, X_OK) == 0)
            return candidate;
    }
    return "";
}

// A port on 127.0.0.1 that nothing listens on now.
int FreeLoopbackPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        ADD_FAILURE() << "no free port on 127.0.0.1";
    close(probe);
    return ntohs(address.sin_port);
}

bool Listening(int port)
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return connected;
}

// Every plain file below the directory, by its path from there, and its bytes.
std::map<std::string, std::string> TreeSnapshot(const std::string& root)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = kit::ReadFile(entry.path().string());
    }
    return files;
}

std::vector<std::string> FilesIn(const std::string& directory)
{
    std::vector<std::string> names;
    if (fs::exists(directory)) {
        for (const auto& entry : fs::directory_iterator(directory)) {
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One board: its game directory, the mailer's directories and its binkd.
struct Board {
    std::string Name;
    int Node = 0; // 1:100/Node
    int Port = 0;
    kit::GameDirectory Game;
    std::string Mail = kit::MakeScratchDirectory();
    std::unique_ptr<kit::Call> Binkd;

    Board(std::string name, int node) : Name(std::move(name)), Node(node), Port(FreeLoopbackPort())
    {
        for (const char* folder : {"outbound", "inbound", "insecure"})
            fs::create_directories(Mail + "/" + folder);
    }
    ~Board()
    {
        StopBinkd();
        kit::RemoveDirectory(Mail);
    }

    std::string Address() const { return "1:100/" + std::to_string(Node); }
    std::string Inbound() const { return Mail + "/inbound"; }
    std::string Outbound() const { return Mail + "/outbound"; }
    std::string Refused() const { return Mail + "/inbound/refused"; }

    // The league file: a member names its secret, the coordinator every
    // member's.
    void WriteLeagueFile(const std::string& coordinator, const std::vector<std::string>& lines,
                         const std::string& league = LeagueName) const
    {
        std::string text = "# The league of this board\r\nLeague " + league + "\r\nBoard " + Address() + " " + Name +
                           "\r\nCoordinator " + coordinator + "\r\nOutbound " + Outbound() + "\r\nInbound " +
                           Inbound() + "\r\n";
        for (const std::string& line : lines)
            text += line + "\r\n";
        Game.Write("SABR.LEA", text);
    }

    // binkd's configuration: this board's address and port, and each link
    // with its port and session password.
    void WriteBinkdConfig(const std::vector<std::pair<const Board*, std::string>>& links) const
    {
        std::string text = "domain fidonet " + Outbound() + " 1\naddress " + Address() + "@fidonet\nsysname \"" + Name +
                           "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\nnodeinfo 115200,TCP,BINKP\n" + "iport " +
                           std::to_string(Port) + "\nlisten 127.0.0.1\ninbound " + Inbound() + "\ninbound-nonsecure " +
                           Mail + "/insecure\nlog " + Mail + "/binkd.log\nloglevel 4\n" + "send-if-pwd\n";
        for (const auto& [link, password] : links)
            text += "node " + link->Address() + "@fidonet 127.0.0.1:" + std::to_string(link->Port) + " " + password +
                    "\n";
        kit::WriteFile(Mail + "/binkd.cfg", text);
    }

    // binkd as this board's server, in the foreground, until StopBinkd.
    void StartBinkd()
    {
        Binkd = std::make_unique<kit::Call>(Mail, kit::CallOptions{
                                                      .How = kit::Line::Local,
                                                      .Arguments = {"-s", "-q", Mail + "/binkd.cfg"},
                                                      .Program = BinkdPath(),
                                                  });
        for (int attempt = 0; attempt < 200 && !Listening(Port); ++attempt)
            usleep(25000);
        ASSERT_TRUE(Listening(Port)) << Name << "'s binkd does not listen on " << Port << ":\n"
                                     << kit::ReadFile(Mail + "/binkd.log");
    }
    void StopBinkd()
    {
        if (Binkd) {
            Binkd->Signal(SIGTERM);
            if (Binkd->Wait(5s) != 0 && Binkd->Running())
                Binkd->Signal(SIGKILL);
            Binkd.reset();
        }
    }

    // A poll of the other board: binkd as a client, which sends what the
    // outbound holds for it, takes what it has for this board and ends.
    void Poll(const Board& other) const
    {
        kit::Call poll(Mail, kit::CallOptions{
                                 .How = kit::Line::Local,
                                 .Arguments = {"-p", "-q", "-P", other.Address(), Mail + "/binkd.cfg"},
                                 .Program = BinkdPath(),
                             });
        ASSERT_EQ(poll.Wait(60s), 0) << Name << " polling " << other.Name << ":\n"
                                     << kit::ReadFile(Mail + "/binkd.log");
    }

    // sabrleague in the game directory at the clock given; its exit code,
    // and what it wrote in *output.
    int League(const std::string& command, const std::string& clock, std::string* output = nullptr) const
    {
        kit::Call run(Game, kit::CallOptions{
                                .How = kit::Line::Local,
                                .FakeTime = clock,
                                .Arguments = {command},
                                .Program = kit::SabrleaguePath(),
                            });
        const int code = run.Wait(30s);
        if (output)
            *output = run.Local() + run.Errors();
        EXPECT_EQ(run.Errors(), "") << Name << ": sabrleague " << command;
        return code;
    }

    // The caller's end of a call: the top ten declined, the league's
    // standings asked for; what the caller saw of them.
    std::string LeagueScreen() const
    {
        auto call = kit::CallToMenu(Game);
        call->Type("q");
        call->WaitFor(kit::TopTenQuestion);
        call->Type("n");
        call->WaitFor(LeagueQuestion);
        call->Type("y");
        const std::string screen = call->WaitFor(kit::TitlePrompt);
        call->Type("\r");
        EXPECT_EQ(call->Wait(), 0);
        return screen;
    }

    void WritePlayers(const std::vector<kit::Player>& players) const { Game.Write("SABR.usr", kit::UserFile(players)); }
};

kit::Player Captain(const std::string& realName, const std::string& alias, const std::string& ship, double gold)
{
    return kit::Player{
        .RealName = realName, .Alias = alias, .ShipName = ship, .GoldBuried = gold / 2, .GoldOnBoard = gold / 2};
}

// A line of the league's standings as the bulletin and the screen show it.
std::string EntryLine(int rank, const std::string& alias, const std::string& board, long score)
{
    std::string rankText = std::to_string(rank) + ".";
    rankText.resize(5, ' ');
    std::string dottedAlias = alias;
    dottedAlias.resize(20, '.');
    std::string dottedBoard = board;
    dottedBoard.resize(20, '.');
    return std::string(10, ' ') + rankText + dottedAlias + "  " + dottedBoard + "  " + std::to_string(score);
}

// The lines appear in the text in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& lines, const std::string& where)
{
    size_t from = 0;
    for (const std::string& line : lines) {
        const size_t at = text.find(line, from);
        ASSERT_NE(at, std::string::npos) << where << ": missing, or out of order: \"" << line << "\" in\n" << text;
        from = at + line.size();
    }
}

// Three boards of a league: the coordinator Harbour Light (1:100/1), the
// members Tortuga Tavern (1:100/2) and Port Royal (1:100/3), each with
// captains of its own.
class League : public ::testing::Test {
protected:
    void SetUp() override
    {
        Harbour.WriteLeagueFile(Harbour.Address(), {"Member " + Tortuga.Address() + " " + TortugaSecret,
                                                    "Member " + Royal.Address() + " " + RoyalSecret});
        Tortuga.WriteLeagueFile(Harbour.Address(), {"Secret " + TortugaSecret});
        Royal.WriteLeagueFile(Harbour.Address(), {"Secret " + RoyalSecret});
        // Each board's caller is its first captain.
        kit::WriteWorld(Harbour.Game, kit::World{.Players = {Captain("Anne Smith", "Anne Bonny", "Revenge", 3000),
                                                             Captain("Kate Jones", "Cutlass Kate", "Sea Wolf", 1200)}});
        kit::WriteWorld(Tortuga.Game, kit::World{.Players = {Captain("Ed Teach", "Blackbeard", "Queen Anne", 5000),
                                                             Captain("Jack Rackham", "Calico Jack", "Ranger", 800)}});
        kit::WriteWorld(Royal.Game, kit::World{.Players = {Captain("Mary Read", "Mary Read", "Ranger Two", 4000),
                                                           Captain("John Silver", "Long John", "Walrus", 2000),
                                                           Captain("Nobody Rich", "Poor Pete", "Leaky", 0)}});
    }

    // Each board's binkd, with a session password for each link.
    bool StartMailers()
    {
        if (BinkdPath().empty())
            return false;
        Harbour.WriteBinkdConfig({{&Tortuga, "sessionTortuga"}, {&Royal, "sessionRoyal"}});
        Tortuga.WriteBinkdConfig({{&Harbour, "sessionTortuga"}});
        Royal.WriteBinkdConfig({{&Harbour, "sessionRoyal"}});
        for (Board* board : {&Harbour, &Tortuga, &Royal})
            board->StartBinkd();
        return true;
    }

    // The clock of the next step of sabrleague: a minute later each time.
    std::string Step(const std::string& day)
    {
        ++minute;
        char text[64];
        std::snprintf(text, sizeof text, "%s 10:%02d:00", day.c_str(), minute % 60);
        return text;
    }

    void Run(Board& board, const std::string& command, const std::string& day)
    {
        std::string output;
        ASSERT_EQ(board.League(command, Step(day), &output), 0) << board.Name << " " << command << ":\n" << output;
    }

    // A day's exchange among the boards online: every one exports, each
    // member polls the coordinator, the coordinator imports and polls each
    // member, the members import.
    void Exchange(const std::string& day, const std::vector<Board*>& members)
    {
        Run(Harbour, "export", day);
        for (Board* member : members)
            Run(*member, "export", day);
        for (Board* member : members)
            member->Poll(Harbour);
        Run(Harbour, "import", day);
        for (Board* member : members)
            Harbour.Poll(*member);
        for (Board* member : members)
            Run(*member, "import", day);
    }

    // The packet an export of the board leaves in its outbound.
    std::string Exported(const Board& board, const std::string& clock)
    {
        std::string output;
        EXPECT_EQ(board.League("export", clock, &output), 0) << output;
        for (const std::string& name : FilesIn(board.Outbound())) {
            if (name.ends_with(".slp"))
                return kit::ReadFile(board.Outbound() + "/" + name);
        }
        ADD_FAILURE() << board.Name << " left no packet in its outbound";
        return "";
    }

    // A packet put in the coordinator's inbound by hand, as binkd would.
    void Deliver(const std::string& packet, const std::string& name = "1a2b3c4d.slp")
    {
        kit::WriteFile(Harbour.Inbound() + "/" + name, packet);
    }

    const std::string TortugaSecret = "tortuga-shares-this-with-the-harbour";
    const std::string RoyalSecret = "port-royal-shares-this-with-the-harbour";
    Board Harbour{"Harbour Light", 1};
    Board Tortuga{"Tortuga Tavern", 2};
    Board Royal{"Port Royal", 3};
    int minute = 0;
};

const char* const NoBinkd = "binkd is not installed (Debian package binkd; scripts/install-deps.sh --tests "
                            "installs it): the league's exchanges through binkd are not tested";

TEST_F(League, EachBoardShowsTheCaptainsOfAllThreeInOrderAfterTheExchange)
{
    if (!StartMailers())
        GTEST_SKIP() << NoBinkd;
    Exchange("2026-07-04", {&Tortuga, &Royal});
    const std::vector<std::string> expected = {
        EntryLine(1, "Blackbeard", "Tortuga Tavern", 5000),  EntryLine(2, "Mary Read", "Port Royal", 4000),
        EntryLine(3, "Anne Bonny", "Harbour Light", 3000),   EntryLine(4, "Long John", "Port Royal", 2000),
        EntryLine(5, "Cutlass Kate", "Harbour Light", 1200), EntryLine(6, "Calico Jack", "Tortuga Tavern", 800),
    };
    for (Board* board : {&Harbour, &Tortuga, &Royal}) {
        const std::string screen = board->LeagueScreen();
        ExpectInOrder(screen, expected, board->Name + "'s league screen");
        EXPECT_EQ(screen.find("Poor Pete"), std::string::npos) << "a captain without a score is listed";
        EXPECT_EQ(screen.find("7."), std::string::npos) << screen;
        // The bulletin for the BBS holds the same lines and ends as the top ten's does.
        const std::string bulletin = board->Game.Read("SABRLEAG.ASC");
        ExpectInOrder(bulletin, expected, board->Name + "'s bulletin");
        EXPECT_NE(bulletin.find(std::string(10, ' ') + "Press <RETURN> to continue...\x01\r\n \r\n"),
                  std::string::npos);
    }
    // Every packet sent was taken in: nothing left in an inbound or refused.
    for (Board* board : {&Harbour, &Tortuga, &Royal}) {
        EXPECT_EQ(FilesIn(board->Inbound()), std::vector<std::string>{}) << board->Name;
        EXPECT_FALSE(fs::exists(board->Refused())) << board->Name;
        EXPECT_EQ(board->Game.Read("sabrleag.log").find(":00 refused "), std::string::npos) << board->Name;
    }
}

TEST_F(League, AMemberOfflineForADayCatchesUpAtTheNextExchange)
{
    if (!StartMailers())
        GTEST_SKIP() << NoBinkd;
    Exchange("2026-07-04", {&Tortuga, &Royal});

    // The next day Port Royal is off the net; Blackbeard doubles his gold.
    Royal.StopBinkd();
    Tortuga.WritePlayers(
        {Captain("Ed Teach", "Blackbeard", "Queen Anne", 9000), Captain("Jack Rackham", "Calico Jack", "Ranger", 800)});
    Exchange("2026-07-05", {&Tortuga});
    ExpectInOrder(Tortuga.LeagueScreen(), {EntryLine(1, "Blackbeard", "Tortuga Tavern", 9000)}, "Tortuga");
    // The league's standings for Port Royal wait in the coordinator's
    // outbound: the newest only, the day's first taken back.
    const std::string waiting = kit::ReadFile(Harbour.Outbound() + "/00640003.flo");
    ASSERT_EQ(std::count(waiting.begin(), waiting.end(), '\n'), 1) << waiting;
    ASSERT_TRUE(waiting.starts_with("^" + Harbour.Outbound() + "/")) << waiting;
    EXPECT_TRUE(fs::exists(waiting.substr(1, waiting.size() - 2))) << waiting;
    std::vector<std::string> packets = FilesIn(Harbour.Outbound());
    std::erase_if(packets, [](const std::string& name) { return !name.ends_with(".slp"); });
    EXPECT_EQ(packets.size(), 1u);
    ExpectInOrder(Royal.LeagueScreen(), {EntryLine(1, "Blackbeard", "Tortuga Tavern", 5000)}, "Port Royal offline");

    // The day after, Port Royal is back, with Mary Read richer: its own poll
    // brings what it missed.
    Royal.StartBinkd();
    Royal.WritePlayers(
        {Captain("Mary Read", "Mary Read", "Ranger Two", 4500), Captain("John Silver", "Long John", "Walrus", 2000)});
    Run(Royal, "export", "2026-07-06");
    Royal.Poll(Harbour);
    Run(Royal, "import", "2026-07-06");
    ExpectInOrder(Royal.LeagueScreen(),
                  {EntryLine(1, "Blackbeard", "Tortuga Tavern", 9000), EntryLine(2, "Mary Read", "Port Royal", 4500),
                   EntryLine(3, "Anne Bonny", "Harbour Light", 3000)},
                  "Port Royal back");
    // And the rest of the league has Port Royal's news after the next exchange.
    Exchange("2026-07-06", {&Tortuga, &Royal});
    for (Board* board : {&Harbour, &Tortuga, &Royal})
        ExpectInOrder(
            board->LeagueScreen(),
            {EntryLine(1, "Blackbeard", "Tortuga Tavern", 9000), EntryLine(2, "Mary Read", "Port Royal", 4500)},
            board->Name);
}

// ---- Packets refused -----------------------------------------------------------------

struct RefusalCase {
    std::string Name;
    std::string Reason; // what the log line says
};

class LeaguePacket : public League, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LeaguePacket, RefusedWithALogLineMovedAsideAndNothingChanged)
{
    // Tortuga's first standings are in at the coordinator.
    const std::string first = Exported(Tortuga, "2026-07-04 10:00:00");
    Deliver(first);
    ASSERT_EQ(Harbour.League("import", "2026-07-04 10:01:00"), 0);
    ASSERT_NE(Harbour.Game.Read("SABRLEAG.ASC").find("Blackbeard"), std::string::npos);
    Tortuga.WritePlayers({Captain("Ed Teach", "Blackbeard", "Queen Anne", 7000)});
    const std::string second = Exported(Tortuga, "2026-07-04 11:00:00");
    Deliver(second);
    ASSERT_EQ(Harbour.League("import", "2026-07-04 11:01:00"), 0);

    std::string packet;
    const std::string kind = GetParam().Name;
    if (kind == "Forged") {
        // Tortuga's address, but not the secret it shares with the harbour.
        Board forger{"Tortuga Tavern", 2};
        forger.WriteLeagueFile(Harbour.Address(), {"Secret not-the-secret-of-tortuga"});
        forger.WritePlayers({Captain("Ed Teach", "Blackbeard", "Queen Anne", 999999)});
        packet = Exported(forger, "2026-07-04 12:00:00");
    } else if (kind == "Truncated") {
        Tortuga.WritePlayers({Captain("Ed Teach", "Blackbeard", "Queen Anne", 8000)});
        packet = Exported(Tortuga, "2026-07-04 12:00:00");
        packet.resize(packet.size() - 20);
    } else if (kind == "Damaged") {
        Tortuga.WritePlayers({Captain("Ed Teach", "Blackbeard", "Queen Anne", 8000)});
        packet = Exported(Tortuga, "2026-07-04 12:00:00");
        packet[packet.find("Blackbeard")] = 'W';
    } else if (kind == "ReplayedOld") {
        packet = first;
    } else if (kind == "Repeated") {
        packet = second;
    } else if (kind == "UnknownBoard") {
        Board stranger{"Stranger's Cove", 9};
        stranger.WriteLeagueFile(Harbour.Address(), {"Secret the-strangers-own-secret"});
        stranger.WritePlayers({Captain("Ed Teach", "Blackbeard", "Queen Anne", 999999)});
        packet = Exported(stranger, "2026-07-04 12:00:00");
    } else if (kind == "OtherLeague") {
        Board rival{"Tortuga Tavern", 2};
        rival.WriteLeagueFile(Harbour.Address(), {"Secret " + TortugaSecret}, "Another League");
        rival.WritePlayers({Captain("Ed Teach", "Blackbeard", "Queen Anne", 999999)});
        packet = Exported(rival, "2026-07-04 12:00:00");
    } else if (kind == "NotAPacket") {
        packet = "SABRLEAX" + std::string(60, '\0');
    }
    ASSERT_FALSE(packet.empty());

    std::map<std::string, std::string> before = Harbour.Game.Snapshot();
    const std::string logBefore = before["sabrleag.log"];
    before.erase("sabrleag.log");
    const auto outboundBefore = TreeSnapshot(Harbour.Outbound());
    Deliver(packet);
    std::string output;
    ASSERT_EQ(Harbour.League("import", "2026-07-04 12:01:00", &output), 0) << output;

    std::map<std::string, std::string> after = Harbour.Game.Snapshot();
    const std::string log = after["sabrleag.log"];
    after.erase("sabrleag.log");
    EXPECT_EQ(after, before) << "the refused packet changed the game directory";
    EXPECT_EQ(TreeSnapshot(Harbour.Outbound()), outboundBefore) << "the refused packet was sent on";
    ASSERT_TRUE(log.starts_with(logBefore));
    const std::string line = "2026-07-04 12:01:00 refused 1a2b3c4d.slp: " + GetParam().Reason;
    EXPECT_NE(log.find(line, logBefore.size()), std::string::npos) << log.substr(logBefore.size());
    EXPECT_NE(log.find("; moved to " + Harbour.Refused() + "/1a2b3c4d.slp\r\n", logBefore.size()), std::string::npos)
        << log.substr(logBefore.size());
    EXPECT_NE(output.find(line), std::string::npos) << output;
    EXPECT_EQ(FilesIn(Harbour.Inbound()), std::vector<std::string>{});
    EXPECT_EQ(kit::ReadFile(Harbour.Refused() + "/1a2b3c4d.slp"), packet);
    EXPECT_NE(Harbour.Game.Read("SABRLEAG.ASC").find("Blackbeard..........  Tortuga Tavern......  7000"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    League, LeaguePacket,
    ::testing::Values(RefusalCase{"Forged", "forged: the signature is not that of 1:100/2"},
                      RefusalCase{"Truncated", "truncated: "},
                      RefusalCase{"Damaged", "damaged: the checksum does not match"},
                      RefusalCase{"ReplayedOld",
                                  "old: standings of 2026-07-04 10:00, those of 2026-07-04 11:00 are in"},
                      RefusalCase{"Repeated", "old: standings of 2026-07-04 11:00, those of 2026-07-04 11:00 are in"},
                      RefusalCase{"UnknownBoard", "from 1:100/9, a board unknown to this league file"},
                      RefusalCase{"OtherLeague", "of the league \"Another League\", not this one"},
                      RefusalCase{"NotAPacket", "not a league packet"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.Name; });

// A second refused packet of the same name is kept beside the first, never over it.
TEST_F(League, ARefusedPacketNeverReplacesAnEarlierOne)
{
    Deliver("not a packet, the first");
    ASSERT_EQ(Harbour.League("import", "2026-07-04 10:00:00"), 0);
    Deliver("not a packet, the second");
    ASSERT_EQ(Harbour.League("import", "2026-07-04 10:01:00"), 0);
    EXPECT_EQ(kit::ReadFile(Harbour.Refused() + "/1a2b3c4d.slp"), "not a packet, the first");
    EXPECT_EQ(kit::ReadFile(Harbour.Refused() + "/1a2b3c4d.slp.1"), "not a packet, the second");
}

// "Captains 1" sends only the board's best; the rest stay at home.
TEST_F(League, ABoardSendsOnlyAsManyCaptainsAsItsLeagueFileSays)
{
    Tortuga.WriteLeagueFile(Harbour.Address(), {"Secret " + TortugaSecret, "Captains 1"});
    Deliver(Exported(Tortuga, "2026-07-04 10:00:00"));
    std::string output;
    ASSERT_EQ(Harbour.League("import", "2026-07-04 10:01:00", &output), 0) << output;
    const std::string bulletin = Harbour.Game.Read("SABRLEAG.ASC");
    EXPECT_NE(bulletin.find(EntryLine(1, "Blackbeard", "Tortuga Tavern", 5000) + "\r\n"), std::string::npos)
        << bulletin;
    EXPECT_EQ(bulletin.find("Calico Jack"), std::string::npos) << bulletin;
    EXPECT_NE(output.find("took in 1a2b3c4d.slp from 1:100/2: standings of 2026-07-04 10:00, 1 of 1 boards newer"),
              std::string::npos)
        << output;
}

// Without a league file the game asks nothing after the top ten: the call
// ends with the credits as ever.
TEST_F(League, WithoutALeagueFileTheGameAsksNothingOfALeague)
{
    Harbour.Game.Remove("SABR.LEA");
    auto call = kit::CallToMenu(Harbour.Game);
    call->Type("q");
    call->WaitFor(kit::TopTenQuestion);
    call->Type("n");
    EXPECT_EQ(call->Wait(), 0);
    EXPECT_EQ(call->Caller().find("league"), std::string::npos);
}

// The league file as the board wrote it, with nothing in: the question is
// asked and says so.
TEST_F(League, BeforeAnyStandingsCameInTheScreenSaysSo)
{
    auto call = kit::CallToMenu(Harbour.Game);
    call->Type("q");
    call->WaitFor(kit::TopTenQuestion);
    call->Type("n");
    call->WaitFor(LeagueQuestion);
    call->Type("y");
    EXPECT_NE(call->WaitFor(kit::TitlePrompt).find("     No league standings have come in yet."), std::string::npos);
    call->Type("\r");
    EXPECT_EQ(call->Wait(), 0);
}

// A wrong league file stops sabrleague with exit code 2 and says what is
// wrong, and where, before anything is sent.
struct LeagueFileCase {
    std::string Name;
    std::string Text;
    std::string Error;
};

class LeagueFileRefused : public League, public ::testing::WithParamInterface<LeagueFileCase> {};

TEST_P(LeagueFileRefused, BeforeAnythingIsSent)
{
    const std::string directories = "Outbound " + Tortuga.Outbound() + "\r\nInbound " + Tortuga.Inbound() + "\r\n";
    Tortuga.Game.Write("SABR.LEA", GetParam().Text + directories);
    kit::Call run(Tortuga.Game, kit::CallOptions{.How = kit::Line::Local,
                                                 .FakeTime = "2026-07-04 10:00:00",
                                                 .Arguments = {"export"},
                                                 .Program = kit::SabrleaguePath()});
    EXPECT_EQ(run.Wait(30s), 2);
    EXPECT_EQ(run.Errors(), "sabrleague: SABR.LEA, " + GetParam().Error + "\n");
    EXPECT_EQ(FilesIn(Tortuga.Outbound()), std::vector<std::string>{});
    EXPECT_FALSE(Tortuga.Game.Exists("sabrleag.dat"));
}

const std::string MemberHeading = "League Seven Seas League\r\nBoard 1:100/2 Tortuga Tavern\r\n";

INSTANTIATE_TEST_SUITE_P(
    League, LeagueFileRefused,
    ::testing::Values(
        LeagueFileCase{"AddressWithoutNode", MemberHeading + "Coordinator 1:100\r\n",
                       "line 3: \"1:100\" is no address of the form zone:net/node"},
        LeagueFileCase{"ShortSecret", MemberHeading + "Coordinator 1:100/1\r\nSecret short\r\n",
                       "line 4: a secret must be at least 16 characters"},
        LeagueFileCase{"NoSecret", MemberHeading + "Coordinator 1:100/1\r\n", "no Secret line"},
        LeagueFileCase{"NoLeague", "Board 1:100/2 Tortuga Tavern\r\nCoordinator 1:100/1\r\n", "no League line"},
        LeagueFileCase{"MemberOnAMember",
                       MemberHeading + "Coordinator 1:100/1\r\nSecret a-secret-of-enough-length\r\n" +
                           "Member 1:100/3 a-secret-of-enough-length\r\n",
                       "Member lines belong in the coordinator's league file only"},
        LeagueFileCase{"CoordinatorWithoutMembers",
                       "League Seven Seas League\r\nBoard 1:100/2 Tortuga Tavern\r\nCoordinator 1:100/2\r\n",
                       "no Member line"},
        LeagueFileCase{"UnknownSetting", MemberHeading + "# a comment\r\nPassword swordfish\r\n",
                       "line 4: unknown setting \"PASSWORD\""},
        LeagueFileCase{"CaptainsBeyondTheLimit", MemberHeading + "Captains 5001\r\n",
                       "line 3: captains must be a number from 0 (all who score) to 5000"}),
    [](const ::testing::TestParamInfo<LeagueFileCase>& info) { return info.param.Name; });

} // namespace
