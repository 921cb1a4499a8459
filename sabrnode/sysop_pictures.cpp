// The figures behind the sysop's pictures, read from the game's files and
// the node's log as they stand; nothing is locked, since a picture of a
// record being rewritten is only a moment out of date.
#include "sabrnode/sysop_pictures.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "data/player_record.h"
#include "platform/platform.h"
#include "sabrnode/node_config.h"

namespace {

constexpr int SeaSize = 13;
// A treasure ship in "sabrship.dat": 7 bytes, little-endian.
constexpr size_t ShipRecordBytes = 7;
constexpr size_t TreasureShips = 10;

std::string ReadGameFile(const std::string& name)
{
    std::string contents;
    bool exists = false;
    const std::string path = Config.GameDirectory + "/" + name;
    if (Platform::FileExists(path, &exists) != 0 || !exists || Platform::ReadWholeFile(path, &contents) != 0)
        return "";
    return contents;
}

std::vector<PlayerRecord> ReadPlayers()
{
    const std::string bytes = ReadGameFile("SABR.usr");
    std::vector<PlayerRecord> players(bytes.size() / sizeof(PlayerRecord));
    if (!players.empty())
        std::memcpy(players.data(), bytes.data(), players.size() * sizeof(PlayerRecord));
    return players;
}

int16_t Signed16(const std::string& bytes, size_t at)
{
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

bool OnTheSea(int x, int y) { return x >= 1 && x <= SeaSize && y >= 1 && y <= SeaSize; }

} // namespace

std::string SeaChart()
{
    std::map<std::pair<int, int>, std::pair<int, int>> squares; // ships, treasure ships
    for (const PlayerRecord& player : ReadPlayers())
        if (player.Afloat.Byte != 0 && OnTheSea(player.XPlane, player.YPlane))
            ++squares[{player.XPlane, player.YPlane}].first;
    const std::string ships = ReadGameFile("sabrship.dat");
    for (size_t i = 0; ships.size() >= ShipRecordBytes * TreasureShips && i < TreasureShips; ++i) {
        const size_t at = i * ShipRecordBytes;
        const int x = Signed16(ships, at);
        const int y = Signed16(ships, at + 2);
        if (ships[at + 4] == 0 && OnTheSea(x, y))
            ++squares[{x, y}].second;
    }
    std::string reply = "ok\n";
    for (const auto& [square, count] : squares)
        reply += "square\t" + std::to_string(square.first) + "\t" + std::to_string(square.second) + "\t" +
                 std::to_string(count.first) + "\t" + std::to_string(count.second) + "\n";
    // The day file: year, month, day, day of week, then the Armada's square.
    const std::string day = ReadGameFile("SABR.DAY");
    std::vector<int> numbers;
    for (size_t start = 0; start < day.size();) {
        const size_t end = day.find('\n', start);
        numbers.push_back(std::atoi(day.substr(start, end - start).c_str()));
        start = end == std::string::npos ? day.size() : end + 1;
    }
    if (numbers.size() >= 6 && OnTheSea(numbers[4], numbers[5]))
        reply += "armada\t" + std::to_string(numbers[4]) + "\t" + std::to_string(numbers[5]) + "\n";
    return reply;
}

std::string TopTenList()
{
    struct Captain {
        size_t Slot;
        double Score;
    };
    const std::vector<PlayerRecord> players = ReadPlayers();
    std::vector<Captain> captains;
    for (size_t slot = 0; slot < players.size(); ++slot) {
        const double score = DecodeReal48(players[slot].GoldOnBoard) + DecodeReal48(players[slot].GoldBuried);
        if (score > 0)
            captains.push_back({slot, score});
    }
    std::stable_sort(captains.begin(), captains.end(),
                     [](const Captain& a, const Captain& b) { return a.Score > b.Score; });
    std::string reply = "ok\n";
    for (size_t rank = 0; rank < captains.size() && rank < 10; ++rank) {
        const PlayerRecord& player = players[captains[rank].Slot];
        reply += std::to_string(rank + 1) + "\t" + player.Alias.Get() + "\t" + player.ShipName.Get() + "\t" +
                 std::to_string(static_cast<long long>(captains[rank].Score)) + "\n";
    }
    return reply;
}

std::string CallCounts(time_t now)
{
    // The days counted, by their dates as the log writes them.
    std::map<std::string, int> days;
    std::vector<std::string> order;
    for (int back = CallDays - 1; back >= 0; --back) {
        const time_t then = now - static_cast<time_t>(back) * 24 * 60 * 60;
        tm local{};
        localtime_r(&then, &local);
        char date[16];
        strftime(date, sizeof date, "%Y-%m-%d", &local);
        if (days.emplace(date, 0).second)
            order.emplace_back(date);
    }
    int hours[24] = {};
    // A call's last line: "DATE TIME line N "Name" from ADDRESS ... minutes M END".
    for (const char* name : {"/sabrnode.log.1", "/sabrnode.log"}) {
        std::string log;
        bool exists = false;
        const std::string path = Config.NodeDirectory + name;
        if (Platform::FileExists(path, &exists) != 0 || !exists || Platform::ReadWholeFile(path, &log) != 0)
            continue;
        for (size_t start = 0; start < log.size();) {
            const size_t end = std::min(log.find('\n', start), log.size());
            const std::string_view line(log.data() + start, end - start);
            start = end + 1;
            if (line.size() < 26 || line.substr(19, 6) != " line " || line.find("\" from ") == std::string::npos ||
                line.find(" minutes ") == std::string::npos)
                continue;
            const auto day = days.find(std::string(line.substr(0, 10)));
            if (day == days.end())
                continue;
            ++day->second;
            const int hour = (line[11] - '0') * 10 + (line[12] - '0');
            if (hour >= 0 && hour < 24)
                ++hours[hour];
        }
    }
    std::string reply = "ok\n";
    for (const std::string& date : order)
        reply += "day\t" + date + "\t" + std::to_string(days[date]) + "\n";
    for (int hour = 0; hour < 24; ++hour)
        reply += "hour\t" + std::to_string(hour) + "\t" + std::to_string(hours[hour]) + "\n";
    return reply;
}
