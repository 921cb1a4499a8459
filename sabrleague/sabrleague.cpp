// SABRLEAGUE: the sysop's tool that carries the standings of a league of
// boards. "export" sends this board's captains (as the top ten counts them)
// to the league's coordinator, or, on the coordinator, sends every member
// the league's standings; "import" takes in the packets the mailer (binkd)
// left in its inbound, refusing with a log line any that is damaged,
// forged, old, from an unknown board or of another league, and moving it
// aside. Both write the league's standings bulletin for the BBS and the
// game. Run by the sysop, cron or a timer in the game directory.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include <sodium.h>

#include "common/game_files.h"
#include "data/player_record.h"
#include "platform/checked_files.h"
#include "platform/file_locks.h"
#include "platform/platform.h"
#include "sabrleague/bso_outbound.h"
#include "sabrleague/league_file.h"
#include "sabrleague/league_packet.h"

namespace {

// Exit codes beyond a failed file operation's DOS error number.
constexpr int WrongArguments = 1;
constexpr int NoLeague = 2;
constexpr int StoreDamaged = 3;
constexpr int OutboundBusy = 4;

// How many of the league's best the bulletin shows.
constexpr size_t ShownCaptains = 10;

// The league file as read at the start of the run.
LeagueSettings League;
// The time of this run, YYYYMMDDhhmmss, and as the log shows it.
uint64_t NowStamp = 0;
std::string NowText;

void WriteLine(std::string_view text) { std::cout << text << '\n' << std::flush; }

[[noreturn]] void StopOnFileError(int error, int sourceLine)
{
    std::cerr << "sabrleague stopped: DOS error " << error << " (line " << sourceLine << ")\n";
    Platform::ExitProcess(error);
}

[[noreturn]] void Stop(int code, const std::string& text)
{
    std::cerr << "sabrleague: " << text << '\n';
    Platform::ExitProcess(code);
}

bool Exists(const std::string& path)
{
    bool exists = false;
    if (int error = Platform::FileExists(path, &exists))
        FailFileOperation(error);
    return exists;
}

// A line on standard output and at the end of the league's log.
void Log(const std::string& text)
{
    const std::string line = NowText + " " + text;
    WriteLine(line);
    CreateEmptyFile(LeagueLogFileName);
    RecordFile log = OpenRecordsForUpdate(LeagueLogFileName);
    const std::string bytes = line + "\r\n";
    AppendBytesAt(log, RecordFileSize(log), bytes.data(), bytes.size());
    CloseRecords(log);
}

void ReadClockNow()
{
    const Platform::ClockReading now = Platform::ReadClock();
    NowStamp = static_cast<uint64_t>(now.Year) * 10000000000ULL + static_cast<uint64_t>(now.Month) * 100000000ULL +
               static_cast<uint64_t>(now.Day) * 1000000ULL + static_cast<uint64_t>(now.Hour) * 10000ULL +
               static_cast<uint64_t>(now.Minute) * 100ULL + static_cast<uint64_t>(now.Second);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.Year, now.Month, now.Day, now.Hour,
                  now.Minute, now.Second);
    NowText = text;
}

void ReadLeague()
{
    if (!Exists(LeagueFileName))
        Stop(NoLeague, std::string("there is no league file ") + LeagueFileName + " here; see sabrleague(8)");
    std::string problem;
    if (!ParseLeagueFile(ReadTextLines(LeagueFileName), &League, &problem))
        Stop(NoLeague, std::string(LeagueFileName) + ", " + problem);
}

// ---- The store: the newest standings of every board -----------------------------

LeaguePacket ReadStore()
{
    LeaguePacket store;
    store.Kind = PacketKind::Store;
    store.League = League.Name;
    if (!Exists(LeagueStandingsFileName))
        return store;
    std::string reason;
    if (!DecodePacket(ReadWholeFile(LeagueStandingsFileName), &store, &reason) || store.Kind != PacketKind::Store)
        Stop(StoreDamaged, std::string(LeagueStandingsFileName) + " is damaged (" + reason +
                               "): move it aside, and the next exchange brings the standings again");
    return store;
}

void WriteStore(LeaguePacket store)
{
    store.Kind = PacketKind::Store;
    store.League = League.Name;
    WriteWholeFile(LeagueStandingsFileName, EncodePacket(store, ""));
}

BoardStandings* BoardIn(LeaguePacket& store, const std::string& address)
{
    for (BoardStandings& board : store.Boards) {
        if (board.Address == address)
            return &board;
    }
    return nullptr;
}

// Puts the board's standings in the store where they are newer than those
// it holds; true when they were.
bool KeepNewest(LeaguePacket& store, const BoardStandings& board)
{
    if (BoardStandings* held = BoardIn(store, board.Address)) {
        if (held->Stamp >= board.Stamp)
            return false;
        *held = board;
        return true;
    }
    store.Boards.push_back(board);
    std::sort(store.Boards.begin(), store.Boards.end(),
              [](const BoardStandings& a, const BoardStandings& b) { return a.Address < b.Address; });
    return true;
}

// ---- The bulletin -----------------------------------------------------------------

std::string Dotted(const std::string& text, size_t width)
{
    std::string padded = text.substr(0, width);
    padded.resize(width, '.');
    return padded;
}

std::string Padded(const std::string& text, size_t width)
{
    std::string padded = text.substr(0, width);
    padded.resize(width, ' ');
    return padded;
}

std::vector<std::string> BulletinLines(const LeaguePacket& store)
{
    struct Entry {
        const LeagueCaptain* Captain;
        const BoardStandings* Board;
    };
    std::vector<Entry> entries;
    for (const BoardStandings& board : store.Boards) {
        for (const LeagueCaptain& captain : board.Captains)
            entries.push_back({&captain, &board});
    }
    // Equal scores keep the order of the boards and of each board's own ranking.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.Captain->Score > b.Captain->Score; });
    const std::string margin(10, ' ');
    const std::string rule = margin + "======" + std::string(48, '-') + "======";
    std::string title = ">>>   " + League.Name + " Standings   <<<";
    title = std::string(title.size() < 60 ? (60 - title.size()) / 2 : 0, ' ') + title;
    std::vector<std::string> lines = {
        rule,
        margin + title,
        rule,
        margin + "#    " + Padded("Captain's Name", 22) + Padded("Board", 22) + "Score",
        margin + "---  " + std::string(20, '-') + "  " + std::string(20, '-') + "  " + std::string(11, '-'),
    };
    for (size_t i = 0; i < entries.size() && i < ShownCaptains; ++i) {
        const std::string rank = std::to_string(i + 1) + ".";
        lines.push_back(margin + Padded(rank, 5) + Dotted(entries[i].Captain->Alias, 20) + "  " +
                        Dotted(entries[i].Board->Name, 20) + "  " + std::to_string(entries[i].Captain->Score));
    }
    lines.push_back(rule);
    lines.push_back(margin + Padded("Board", 27) + Padded("Address", 17) + "Standings of");
    for (const BoardStandings& board : store.Boards)
        lines.push_back(margin + Dotted(board.Name, 25) + "  " + Padded(board.Address, 17) + StampText(board.Stamp));
    lines.push_back(rule);
    lines.push_back(margin + "Press <RETURN> to continue...\x01");
    lines.push_back(" ");
    return lines;
}

// ---- Sending -----------------------------------------------------------------------

// The captains of this board by the top ten's score (gold on board plus
// gold buried), all who score or the best the league file asks for, equal
// scores in the order of their slots.
std::vector<LeagueCaptain> LocalCaptains()
{
    std::vector<LeagueCaptain> captains;
    if (!Exists(UserFileName))
        return captains;
    {
        const LockedStep step(GameLock::Players);
        ForEachPlayer([&](int32_t, const PlayerRecord& record) {
            const double score = record.GoldOnBoard + record.GoldBuried;
            if (score > 0)
                captains.push_back({record.Alias.Get(), record.ShipName.Get(),
                                    static_cast<int64_t>(std::floor(std::min(score, 1e15) + 0.5))});
            return true;
        });
    }
    std::stable_sort(captains.begin(), captains.end(),
                     [](const LeagueCaptain& a, const LeagueCaptain& b) { return a.Score > b.Score; });
    const size_t wanted = League.Captains > 0 ? League.Captains : MaxCaptains;
    if (captains.size() > wanted)
        captains.resize(wanted);
    return captains;
}

void Send(const FtnAddress& to, LeaguePacket packet)
{
    packet.League = League.Name;
    packet.From = AddressText(League.Board);
    packet.To = AddressText(to);
    const std::string name = PacketFileName(packet.From, packet.To, packet.Stamp);
    std::string problem;
    if (!AttachFile(League, to, name, EncodePacket(packet, SecretSharedWith(League, to)), IsPacketFileName, &problem)) {
        Log("not sent to " + packet.To + ": " + problem);
        Platform::ExitProcess(OutboundBusy);
    }
    Log("sent " + std::string(packet.Kind == PacketKind::BoardStandings ? "this board's" : "the league's") +
        " standings of " + StampText(packet.Stamp) + " to " + packet.To + " as " + name);
}

// A stamp later than the last: the clock's, or one past the last where the
// clock has not moved on.
uint64_t NextStamp(uint64_t last) { return std::max(NowStamp, last + 1); }

void SendLeagueToMembers(LeaguePacket& store)
{
    store.Stamp = NextStamp(store.Stamp);
    for (const LeagueMember& member : League.Members) {
        LeaguePacket packet;
        packet.Kind = PacketKind::LeagueStandings;
        packet.Stamp = store.Stamp;
        packet.Boards = store.Boards;
        Send(member.Address, packet);
    }
}

void WriteBulletin(const LeaguePacket& store) { WriteTextLines(LeagueBulletinFileName, BulletinLines(store)); }

void Export()
{
    const std::vector<LeagueCaptain> captains = LocalCaptains();
    const LockedStep step(GameLock::League);
    LeaguePacket store = ReadStore();
    BoardStandings own{AddressText(League.Board), League.BoardName, 0, captains};
    const BoardStandings* held = BoardIn(store, own.Address);
    own.Stamp = NextStamp(held ? held->Stamp : 0);
    KeepNewest(store, own);
    if (League.IsCoordinator()) {
        SendLeagueToMembers(store);
    } else {
        LeaguePacket packet;
        packet.Kind = PacketKind::BoardStandings;
        packet.Stamp = own.Stamp;
        packet.Boards = {own};
        Send(League.Coordinator, packet);
    }
    WriteStore(store);
    WriteBulletin(store);
    Log("exported " + std::to_string(captains.size()) + " captains of " + League.BoardName);
}

// ---- Taking in ---------------------------------------------------------------------

// Whether the packet may be taken in; *reason says why not.
bool CheckPacket(const std::string& bytes, const LeaguePacket& store, LeaguePacket* packet, std::string* reason)
{
    if (!DecodePacket(bytes, packet, reason))
        return false;
    auto refuse = [&](const std::string& why) {
        *reason = why;
        return false;
    };
    FtnAddress from;
    if (!ParseAddress(packet->From, &from))
        return refuse("malformed: the sender \"" + packet->From + "\" is no address");
    const std::string secret = SecretSharedWith(League, from);
    if (secret.empty())
        return refuse("from " + AddressText(from) + ", a board unknown to this league file");
    if (!SignatureMatches(bytes, secret))
        return refuse("forged: the signature is not that of " + AddressText(from));
    if (packet->League != League.Name)
        return refuse("of the league \"" + packet->League + "\", not this one");
    if (packet->To != AddressText(League.Board))
        return refuse("addressed to " + packet->To + ", not to this board");
    for (const BoardStandings& board : packet->Boards) {
        FtnAddress address;
        if (!ParseAddress(board.Address, &address) || AddressText(address) != board.Address)
            return refuse("malformed: a board's address \"" + board.Address + "\"");
    }
    if (League.IsCoordinator()) {
        if (packet->Kind != PacketKind::BoardStandings || packet->Boards.size() != 1 ||
            packet->Boards[0].Address != packet->From || packet->Boards[0].Stamp != packet->Stamp)
            return refuse("not one board's own standings");
        const auto held = std::find_if(store.Boards.begin(), store.Boards.end(),
                                       [&](const BoardStandings& board) { return board.Address == packet->From; });
        if (held != store.Boards.end() && packet->Stamp <= held->Stamp)
            return refuse("old: standings of " + StampText(packet->Stamp) + ", those of " + StampText(held->Stamp) +
                          " are in");
    } else {
        if (packet->Kind != PacketKind::LeagueStandings)
            return refuse("not the league's standings");
        if (packet->Stamp <= store.Stamp)
            return refuse("old: league standings of " + StampText(packet->Stamp) + ", those of " +
                          StampText(store.Stamp) + " are in");
    }
    return true;
}

// Moves a refused packet into the refused directory, beside any earlier
// one of the same name, never over it.
void MoveAside(const std::string& name, const std::string& reason)
{
    if (int error = Platform::MakeDirectory(League.Refused))
        FailFileOperation(error);
    std::string target = League.Refused + "/" + name;
    for (int copy = 1; Exists(target) && copy < 10000; ++copy)
        target = League.Refused + "/" + name + "." + std::to_string(copy);
    if (int error = Platform::RenameFile(League.Inbound + "/" + name, target))
        FailFileOperation(error);
    Log("refused " + name + ": " + reason + "; moved to " + target);
}

void Import()
{
    const LockedStep step(GameLock::League);
    LeaguePacket store = ReadStore();
    std::vector<std::string> names;
    if (int error = Platform::ListFiles(League.Inbound, &names))
        FailFileOperation(error);
    // The packets in the order of their stamps, so that a board's older
    // standings come before its newer; those that cannot be read first.
    struct Arrived {
        std::string Name;
        std::string Bytes;
        uint64_t Stamp = 0;
        std::string TooLarge;
    };
    std::vector<Arrived> arrived;
    for (const std::string& name : names) {
        if (!IsPacketFileName(name))
            continue;
        const std::string path = League.Inbound + "/" + name;
        Arrived packet{name, "", 0, ""};
        RecordFile file = OpenRecordsForReading(path);
        const int64_t size = RecordFileSize(file);
        CloseRecords(file);
        if (size > static_cast<int64_t>(PacketHeaderSize + MaxPacketBody + PacketTrailerSize)) {
            packet.TooLarge = "too large: " + std::to_string(size) + " bytes";
        } else {
            packet.Bytes = ReadWholeFile(path);
            LeaguePacket read;
            std::string unused;
            if (DecodePacket(packet.Bytes, &read, &unused))
                packet.Stamp = read.Stamp;
        }
        arrived.push_back(std::move(packet));
    }
    std::stable_sort(arrived.begin(), arrived.end(),
                     [](const Arrived& a, const Arrived& b) { return a.Stamp < b.Stamp; });
    int taken = 0;
    int refused = 0;
    for (const Arrived& file : arrived) {
        LeaguePacket packet;
        std::string reason = file.TooLarge;
        if (reason.empty() && CheckPacket(file.Bytes, store, &packet, &reason)) {
            int boards = 0;
            if (packet.Kind == PacketKind::LeagueStandings)
                store.Stamp = packet.Stamp;
            for (const BoardStandings& board : packet.Boards)
                boards += KeepNewest(store, board) ? 1 : 0;
            if (int error = Platform::DeleteFile(League.Inbound + "/" + file.Name))
                FailFileOperation(error);
            Log("took in " + file.Name + " from " + packet.From + ": standings of " + StampText(packet.Stamp) + ", " +
                std::to_string(boards) + " of " + std::to_string(packet.Boards.size()) + " boards newer");
            ++taken;
            continue;
        }
        MoveAside(file.Name, reason);
        ++refused;
    }
    if (taken > 0) {
        if (League.IsCoordinator())
            SendLeagueToMembers(store);
        WriteStore(store);
        WriteBulletin(store);
    }
    Log("import: " + std::to_string(taken) + " taken in, " + std::to_string(refused) + " refused");
}

const char* const Usage = "Usage: sabrleague export|import\n"
                          "Carries the standings of a league of boards through binkd. Run it in the game's\n"
                          "directory, which holds the league file SABR.LEA (see sabrleague(8)).\n"
                          "  export  sends this board's captains to the league's coordinator; on the\n"
                          "          coordinator, sends every member the league's standings\n"
                          "  import  takes in the packets binkd left in the inbound; a bad one is refused,\n"
                          "          logged and moved to the refused directory\n"
                          "Both write the league bulletin SABRLEAG.ASC and log to sabrleag.log. Exit codes:\n"
                          "0 done, 1 a wrong argument, 2 no league file or a wrong one, 3 sabrleag.dat\n"
                          "damaged, 4 the outbound stays busy, others the DOS error number of a failed\n"
                          "file operation (3 a directory not found, 5 access denied, ...).\n"
                          "-h, --help shows this text and --version the version.";

} // namespace

int main(int argc, char** argv)
{
    Platform::StartUp(Platform::HangupSignals::Default);
    std::string command;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            WriteLine(Usage);
            Platform::ExitProcess(0);
        }
        if (argument == "--version") {
            WriteLine("sabrleague 1.01");
            Platform::ExitProcess(0);
        }
        if ((argument == "export" || argument == "import") && command.empty()) {
            command = argument;
            continue;
        }
        Stop(WrongArguments, "unexpected argument \"" + argument + "\"; see sabrleague --help");
    }
    if (command.empty())
        Stop(WrongArguments, "say export or import; see sabrleague --help");
    if (sodium_init() < 0)
        Stop(WrongArguments, "libsodium could not start");
    SetFileErrorHandler(StopOnFileError);
    ReadClockNow();
    ReadLeague();
    if (command == "export")
        Export();
    else
        Import();
    Platform::ExitProcess(0);
}
