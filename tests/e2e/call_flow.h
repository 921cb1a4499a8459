// Steps of a call that many scenarios share: enrolment of a new player and
// the way from there to the end of the call, whichever prompts the game
// shows on the way (the lottery offer, the command menu, the top ten).
#pragma once

#include <string>

#include "tests/e2e/call_driver.h"

namespace e2e {

constexpr const char* AliasPrompt = "Enter an alias:";
constexpr const char* ShipPrompt = "Enter a name for your ship:";
constexpr const char* TopTenQuestion = "Want to see the high score list? (y/N) ";

// From the title's press-Return prompt through the alias and the ship name.
void Enrol(Call& call, const std::string& alias, const std::string& ship);

// Declines the lottery, quits the command menu and answers the top-ten
// question; with seeTopTen the list is shown and its prompt answered.
void FinishCall(Call& call, bool seeTopTen);

} // namespace e2e
