#include "tests/kit/game_files.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "data/ship_table.h"
#include "tests/kit/failure.h"

namespace kit {

std::string DropFile(const DropFileFields& f)
{
    const std::string lines[12] = {"Test BBS",  "Sysop",    "Person",      f.Port,     "38400 BAUD,N,8,1", "",
                                   f.FirstName, f.LastName, "Springfield", f.Graphics, f.Security,         f.Minutes};
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string UserFile(const std::vector<Player>& players)
{
    std::string bytes;
    for (const Player& p : players) {
        PlayerRecord r{};
        r.RealName = p.RealName;
        r.Alias = p.Alias;
        r.ShipName = p.ShipName;
        r.Guns = static_cast<uint16_t>(p.Guns);
        r.GoldBuried = p.GoldBuried;
        r.GoldOnBoard = p.GoldOnBoard;
        r.Crew = static_cast<uint16_t>(p.Crew);
        r.XPlane = static_cast<uint16_t>(p.XPlane);
        r.YPlane = static_cast<uint16_t>(p.YPlane);
        r.Afloat = p.Afloat;
        r.Inactive = static_cast<uint16_t>(p.Inactive);
        r.TurnsLeft = static_cast<uint16_t>(p.TurnsLeft);
        r.Reserved = "----------------";
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return bytes;
}

std::vector<Player> ReadUserFile(const std::string& bytes)
{
    std::vector<Player> players;
    for (size_t offset = 0; offset + sizeof(PlayerRecord) <= bytes.size(); offset += sizeof(PlayerRecord)) {
        PlayerRecord r;
        std::memcpy(&r, bytes.data() + offset, sizeof r);
        players.push_back(Player{r.RealName.Get(), r.Alias.Get(), r.ShipName.Get(), r.Guns, r.GoldBuried, r.GoldOnBoard,
                                 r.Crew, r.XPlane, r.YPlane, r.Afloat, r.Inactive, r.TurnsLeft});
    }
    return players;
}

std::string CallerNameOf(int32_t slot)
{
    char name[40];
    std::snprintf(name, sizeof name, "Caller %06d Smith", static_cast<int>(slot));
    return name;
}

namespace {

PlayerRecord GeneratedPlayer(int32_t slot)
{
    char alias[24];
    char ship[24];
    std::snprintf(alias, sizeof alias, "Pirate %06d", static_cast<int>(slot));
    std::snprintf(ship, sizeof ship, "Sloop %06d", static_cast<int>(slot));
    PlayerRecord record{};
    record.RealName = CallerNameOf(slot);
    record.Alias = alias;
    record.ShipName = ship;
    // Scores spread by a multiplicative hash, so that the ranking keeps
    // changing along the whole file.
    const uint32_t spread = static_cast<uint32_t>(slot) * 2654435761u;
    record.Guns = static_cast<uint16_t>(5 + spread % 40);
    record.GoldBuried = static_cast<double>(spread % 200000);
    record.GoldOnBoard = static_cast<double>((spread >> 8) % 50000);
    record.Crew = static_cast<uint16_t>(5 + (spread >> 4) % 30);
    record.XPlane = static_cast<uint16_t>(1 + slot % 13);
    record.YPlane = static_cast<uint16_t>(1 + (slot / 13) % 13);
    record.Afloat = slot % 7 != 0;
    record.Inactive = static_cast<uint16_t>(slot % 30);
    record.TurnsLeft = static_cast<uint16_t>(slot % 16);
    record.Reserved = "----------------";
    return record;
}

} // namespace

void WriteGeneratedUserFile(const std::string& path, int32_t count,
                            const std::function<void(int32_t slot, PlayerRecord&)>& adjust)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<PlayerRecord> block;
    block.reserve(512);
    for (int32_t slot = 0; slot < count; ++slot) {
        block.push_back(GeneratedPlayer(slot));
        if (adjust)
            adjust(slot, block.back());
        if (block.size() == 512 || slot + 1 == count) {
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * sizeof(PlayerRecord)));
            block.clear();
        }
    }
    if (!out)
        Fail("cannot write " + path);
}

int32_t WriteMenuUserFile(const std::string& path, int32_t count, Crowd crowd)
{
    int32_t here = 0;
    WriteGeneratedUserFile(path, count, [&](int32_t slot, PlayerRecord& record) {
        const bool atSquare = record.XPlane == MenuSquareX && record.YPlane == MenuSquareY;
        if (slot == count - 1) {
            record.XPlane = static_cast<uint16_t>(MenuSquareX);
            record.YPlane = static_cast<uint16_t>(MenuSquareY);
            record.Afloat = true;
            record.GoldOnBoard = 1000.0;
            record.GoldBuried = 1000.0;
            record.Crew = 20;
            record.Guns = 20;
            record.TurnsLeft = 15;
        } else if (crowd == Crowd::OneInTen) {
            record.XPlane = static_cast<uint16_t>(MenuSquareX);
            record.YPlane = static_cast<uint16_t>(slot % 10 == 0 ? MenuSquareY : MenuSquareY + 1);
            here += slot % 10 == 0 ? 1 : 0;
        } else if (atSquare && crowd == Crowd::NobodyElse) {
            record.YPlane = static_cast<uint16_t>(MenuSquareY + 1);
        } else if (atSquare) {
            ++here;
        }
    });
    return here;
}

std::string ShipFile(const Ships& ships)
{
    std::string bytes;
    for (const Ship& s : ships) {
        ShipRecord r{};
        r.XPlane = static_cast<int16_t>(s.XPlane);
        r.YPlane = static_cast<int16_t>(s.YPlane);
        r.Sunk = s.Sunk;
        r.Treasure = static_cast<int16_t>(s.Treasure);
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return bytes;
}

Ships ReadShipFile(const std::string& bytes)
{
    Ships ships{};
    for (size_t i = 0; i < ships.size() && (i + 1) * sizeof(ShipRecord) <= bytes.size(); ++i) {
        ShipRecord r;
        std::memcpy(&r, bytes.data() + i * sizeof r, sizeof r);
        ships[i] = Ship{r.XPlane, r.YPlane, r.Sunk, r.Treasure};
    }
    return ships;
}

std::string DayFileOfFrozenDay(int armadaX, int armadaY)
{
    return "2026\r\n7\r\n4\r\n6\r\n" + std::to_string(armadaX) + "\r\n" + std::to_string(armadaY) + "\r\n";
}

void WriteWorld(const GameDirectory& directory, const World& world)
{
    directory.Write("SABR.usr", UserFile(world.Players));
    directory.Write("sabrship.dat", ShipFile(world.TreasureShips));
    directory.Write("SABR.DAY", DayFileOfFrozenDay(world.ArmadaX, world.ArmadaY));
    DropFileFields caller = world.Caller;
    if (!world.CallerAsGiven && !world.Players.empty() && caller.FirstName == DropFileFields{}.FirstName &&
        caller.LastName == DropFileFields{}.LastName) {
        const std::string& name = world.Players.front().RealName;
        const size_t blank = name.find(' ');
        caller.FirstName = name.substr(0, blank);
        caller.LastName = blank == std::string::npos ? "" : name.substr(blank + 1);
    }
    directory.Write("DORINFO1.DEF", DropFile(caller));
    directory.Write("SABR.CFG", directory.Path() + "/\r\nSABRHIGH.ASC\r\n");
}

std::map<std::string, std::string> GameState(const GameDirectory& directory)
{
    std::map<std::string, std::string> files = directory.Snapshot();
    for (const char* name : {"SABR.LCK", "sabrcall.dat", "sabrtook.dat", "SABR.ERR"})
        files.erase(name);
    return files;
}

std::string ReportFileLines(const GameDirectory& directory)
{
    if (!directory.Exists("SABR.ERR"))
        return "";
    const std::string report = directory.Read("SABR.ERR");
    std::string lines;
    for (size_t at = 0; at < report.size();) {
        size_t end = report.find("\r\n", at);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(at, end - at);
        if (line.rfind("--- ", 0) != 0)
            lines += line + "\n";
        at = end + 2;
    }
    return lines;
}

std::vector<std::string> GameFileNames(const GameDirectory& directory)
{
    std::vector<std::string> names;
    for (const auto& [name, contents] : GameState(directory))
        names.push_back(name);
    return names;
}

} // namespace kit
