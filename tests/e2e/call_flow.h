// Steps of a call that many scenarios share: enrolment of a new player and
// the way from there to the end of the call, whichever prompts the game
// shows on the way (the lottery offer, the command menu, the top ten). A
// client is anything with Type, WaitFor and WaitForAny: a Call of the game,
// or a caller on a socket.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/call_driver.h"

namespace e2e {

constexpr const char* AliasPrompt = "Enter an alias:";
constexpr const char* ShipPrompt = "Enter a name for your ship:";
constexpr const char* TopTenQuestion = "Want to see the high score list? (y/N) ";

// The prompts at which a call after enrolment may wait first.
inline std::vector<std::string> PromptsAfterEnrolment()
{
    return {"Would you like to play the lottery? Y/n:", "Your command, Captain:", TopTenQuestion};
}

// From the title's press-Return prompt through the alias and the ship name.
template <typename Client>
void Enrol(Client& call, const std::string& alias, const std::string& ship)
{
    call.WaitFor("Press <RETURN> to continue...");
    call.Type("\r");
    call.WaitFor(AliasPrompt);
    call.Type(alias + "\r");
    call.WaitFor(ShipPrompt);
    call.Type(ship + "\r");
}

// Declines the lottery, quits the command menu and answers the top-ten
// question; with seeTopTen the list is shown and its prompt answered.
template <typename Client>
void FinishCall(Client& call, bool seeTopTen)
{
    for (int step = 0; step < 20; ++step) {
        const int seen = call.WaitForAny(PromptsAfterEnrolment(), std::chrono::seconds(60));
        if (seen < 0)
            return;
        if (seen == 0) {
            call.Type("n");
        } else if (seen == 1) {
            call.Type("q");
        } else {
            call.Type(seeTopTen ? "y" : "n");
            if (seeTopTen) {
                call.WaitFor("Press <RETURN> to continue...");
                call.Type("\r");
            }
            return;
        }
    }
    ADD_FAILURE() << "the call did not reach the top-ten question";
}

} // namespace e2e
