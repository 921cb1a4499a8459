/*
 * Turns players, ships and a frozen day into the bytes of the game's data files and back, and
 * drives a call from its title to the command menu and out again. Both tables are fixed-size
 * records copied as raw memory and laid end to end, so an element's index in the vector or array
 * is its slot in the file. WriteWorld has to come before CallToMenu, which starts the call in the
 * directory so prepared, and QuitFromMenu expects a call that stands at the menu prompt.
 */
#include "tests/e2e/game_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data/player_record.h"
#include "data/ship_table.h"

namespace e2e {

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
    // Steps by whole records and stops when fewer bytes than one record remain, so a cut-off last
    // record is dropped and an empty file gives no players.
    for (size_t offset = 0; offset + sizeof(PlayerRecord) <= bytes.size(); offset += sizeof(PlayerRecord)) {
        PlayerRecord r;
        std::memcpy(&r, bytes.data() + offset, sizeof r);
        players.push_back(Player{r.RealName.Get(), r.Alias.Get(), r.ShipName.Get(), r.Guns, r.GoldBuried,
                                 r.GoldOnBoard, r.Crew, r.XPlane, r.YPlane, r.Afloat, r.Inactive, r.TurnsLeft});
    }
    return players;
}

std::string ShipFile(const Ships& ships)
{
    std::string bytes;
    for (const Ship& s : ships) {
        ShipRecord r{};
        // Cast to a signed type, unlike the players' squares, so that the default of -1, meaning
        // no square, comes back from ReadShipFile as -1.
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
    // Bounded by the array as well as by the bytes: slots beyond a short file keep the defaults of
    // Ship, and records after the tenth are ignored.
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
        // Splits at the first blank only: "Ed Teach" gives "Ed" and "Teach", while a name of three
        // words keeps the last two together as the last name. Without a blank, substr takes the
        // whole name as the first name.
        const size_t blank = name.find(' ');
        caller.FirstName = name.substr(0, blank);
        caller.LastName = blank == std::string::npos ? "" : name.substr(blank + 1);
    }
    directory.Write("DORINFO1.DEF", DropFile(caller));
    directory.Write("SABR.CFG", directory.Path() + "/\r\nSABRHIGH.ASC\r\n");
}

std::unique_ptr<Call> CallToMenu(const GameDirectory& directory, CallOptions options, std::string* upToMenu)
{
    if (options.FakeTime.empty())
        options.FakeTime = FrozenClock;
    auto call = std::make_unique<Call>(directory, options);
    call->WaitFor("Press <RETURN> to continue...");
    call->Type("\r");
    std::string seen;
    for (;;) {
        // Either the lottery's question or the menu comes first.
        const std::string& all = call->Caller().empty() ? call->Local() : call->Caller();
        const size_t lottery = all.find("Would you like to play the lottery? Y/n:");
        const size_t menu = all.find(MenuPrompt);
        // Both texts may already be in the output when it is searched, so their order decides
        // whether the lottery has to be declined.
        if (lottery != std::string::npos && (menu == std::string::npos || lottery < menu)) {
            seen += call->WaitFor("Would you like to play the lottery? Y/n:");
            call->Type("n");
            seen += call->WaitFor(MenuPrompt);
            break;
        }
        if (menu != std::string::npos) {
            seen += call->WaitFor(MenuPrompt);
            break;
        }
        // Looked at after the searches, so a prompt that is already in the output counts even when
        // the call has ended since. ADD_FAILURE does not leave the function, so the break is what
        // ends the loop; the caller then still gets the call, with nothing in *upToMenu.
        if (!call->Running()) {
            ADD_FAILURE() << "the call ended before the menu";
            break;
        }
        usleep(10000);
    }
    if (upToMenu)
        *upToMenu = seen;
    return call;
}

int QuitFromMenu(Call& call)
{
    call.Type("q");
    call.WaitFor("Want to see the high score list? (y/N) ");
    call.Type("n");
    return call.Wait();
}

std::map<std::string, std::string> GameState(const GameDirectory& directory)
{
    std::map<std::string, std::string> files = directory.Snapshot();
    // Erasing a name that is not in the map does nothing, so the three files need not exist.
    for (const char* name : {"SABR.LCK", "sabrcall.dat", "sabrtook.dat"})
        files.erase(name);
    return files;
}

} // namespace e2e
