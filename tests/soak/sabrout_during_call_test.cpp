// SABROUT run by the sysop while a caller is in the game: the removal and
// the call's own changes must both reach the user file. SABROUT may either
// do its work (waiting for the game's locks as it needs to) or refuse while
// a game is in a call; refusing, it must say so and leave the file as it
// was, and the call's save must still be there.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace kit {
namespace {

using namespace std::chrono_literals;

const std::string NamePrompt = "Enter REAL NAME of player you wish to remove from record:";
const std::string MoreOrQuit = "<M>ore  <Q>uit:";

// Names in capitals, which SABROUT matches whichever way it compares.
std::vector<Player> ThreePlayers()
{
    return {Player{.RealName = "ANNE BONNY", .Alias = "Anne", .ShipName = "Revenge"},
            Player{.RealName = "MARY READ", .Alias = "Mary", .ShipName = "Ranger"},
            Player{.RealName = "JACK RACKHAM", .Alias = "Calico", .ShipName = "Kingston"}};
}

// Waits for the text on the tool's screen, or for the tool's end; true
// when the text came.
bool ToolShows(Call& tool, const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const bool running = tool.Running();
        if (tool.Local().find(text) != std::string::npos)
            return true;
        if (!running || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

// The game at its menu for MARY READ (slot 1), with two of her five guns
// sold: a change that only the call's save can bring to the file.
std::unique_ptr<Call> CallWithGunsSold(const GameDirectory& dir)
{
    WriteWorld(dir, {.Players = ThreePlayers(), .Caller = {.FirstName = "MARY", .LastName = "READ"}});
    auto call = CallToMenu(dir);
    call->Type("g");
    call->WaitFor("(S)ell guns? ");
    call->Type("s");
    call->WaitFor("How many do you wish to sell? ");
    call->Type("2\r");
    call->WaitFor(MenuPrompt);
    return call;
}

std::unique_ptr<Call> StartSabrout(const GameDirectory& dir)
{
    return std::make_unique<Call>(dir, CallOptions{.How = Line::Local, .Program = SabroutPath()});
}

// Ends the call that has been told to quit (the top ten declined) and the
// tool, if it is still at a prompt or waiting, after it; then checks the
// user file. Returns what SABROUT did, for the report.
std::string EndBothAndCheck(const GameDirectory& dir, Call& call, Call& tool)
{
    call.WaitFor("Want to see the high score list? (y/N) ");
    call.Type("n");
    EXPECT_EQ(call.Wait(), 0);
    if (ToolShows(tool, MoreOrQuit, 15s))
        tool.Type("Q");
    tool.Wait();

    const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
    std::vector<std::string> names;
    for (const Player& p : players)
        names.push_back(p.RealName);
    const bool removed = tool.Local().find("ANNE BONNY deleted from user records.") != std::string::npos;
    // What SABROUT said after its prompt (or from its start, if it refused
    // at once).
    const size_t prompt = tool.Local().find(NamePrompt);
    const std::string said = tool.Local().substr(prompt == std::string::npos ? 0 : prompt + NamePrompt.size());
    if (removed) {
        EXPECT_EQ(names, (std::vector<std::string>{"MARY READ", "JACK RACKHAM"})) << tool.Local();
    } else {
        EXPECT_EQ(names, (std::vector<std::string>{"ANNE BONNY", "MARY READ", "JACK RACKHAM"})) << tool.Local();
        // Refused: with a message of its own beyond its prompts, and the
        // file as the call left it.
        EXPECT_NE(said.find_first_not_of(" \n"), std::string::npos) << tool.Local();
    }
    EXPECT_EQ(dir.Read("SABR.usr").size() % 120, 0u);
    for (const Player& p : players)
        EXPECT_EQ(p.Guns, p.RealName == "MARY READ" ? 3 : 5)
            << (p.RealName == "MARY READ" ? "the call's save is lost" : p.RealName + "'s record was overwritten");
    const size_t first = said.find_first_not_of(" \n");
    return removed ? "removed" : "refused: " + said.substr(first, said.find('\n', first) - first);
}

// The removal of a player in a slot before the caller's moves the caller's
// record: the call's later save must neither land on the player now in
// its old slot nor be lost.
TEST(SabroutDuringACall, RemovesAPlayerBeforeTheCallersSlotAndTheCallsSaveStands)
{
    GameDirectory dir;
    auto call = CallWithGunsSold(dir);
    auto tool = StartSabrout(dir);
    if (ToolShows(*tool, NamePrompt, 10s)) {
        tool->Type("anne bonny\n");
        // It finishes, refuses or waits for the call; the call ends either way.
        ToolShows(*tool, MoreOrQuit, 3s);
    }
    call->Type("q");
    std::cout << "SABROUT during a call: " << EndBothAndCheck(dir, *call, *tool) << "\n";
}

// The same removal typed at the moment the caller quits, so that SABROUT's
// pass meets the call's saves at the end (the top ten's and the last),
// several times over, the removal typed first or the Q.
TEST(SabroutDuringACall, RemovesAPlayerAsTheCallerQuits)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
        GameDirectory dir;
        auto call = CallWithGunsSold(dir);
        auto tool = StartSabrout(dir);
        const bool atPrompt = ToolShows(*tool, NamePrompt, 10s);
        if (attempt % 2 == 1)
            call->Type("q");
        if (atPrompt)
            tool->Type("anne bonny\n");
        if (attempt % 2 == 0)
            call->Type("q");
        std::cout << "SABROUT as the caller quits: " << EndBothAndCheck(dir, *call, *tool) << "\n";
    }
}

} // namespace
} // namespace kit
