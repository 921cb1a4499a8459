// Steps of a call that many scenarios and benchmarks share: the prompts
// they wait for, the way to the first command prompt, enrolment of a new
// player and the way from there to the end of the call, whichever prompts
// the game shows on the way (the lottery offer, the command menu, the top
// ten). A client is anything with Type, WaitFor and WaitForAny: a Call of
// the game, or a caller on a socket.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/kit/call_driver.h"
#include "tests/kit/failure.h"

namespace kit {

// The title's press-Return prompt (the same as every other one).
inline const std::string TitlePrompt = "Press <RETURN> to continue...";
inline const std::string AliasPrompt = "Enter an alias:";
inline const std::string ShipPrompt = "Enter a name for your ship:";
inline const std::string LotteryQuestion = "Would you like to play the lottery? Y/n:";
// The prompt that ends the full menu.
inline const std::string MenuPrompt = "     Your command, Captain:";
// The prompt that ends the expert menu.
inline const std::string ExpertPrompt = "A,B,C,D,E,G,H,I,L,N,P,Q,R,S,T,V,W,X,Y,?:";
inline const std::string TopTenQuestion = "Want to see the high score list? (y/N) ";

// The prompts at which a call after enrolment may wait first.
inline std::vector<std::string> PromptsAfterEnrolment()
{
    return {LotteryQuestion, "Your command, Captain:", TopTenQuestion};
}

// Starts a call for the world's caller and brings it to the first command
// prompt: the title passed, the lottery declined when offered. Returns the
// call; *upToMenu receives what the caller saw until the prompt.
std::unique_ptr<Call> CallToMenu(const GameDirectory& directory, CallOptions options = {},
                                 std::string* upToMenu = nullptr);

// Ends a call at the menu: Q, the top ten declined, and the exit code.
int QuitFromMenu(Call& call);

// From the title's press-Return prompt through the alias and the ship name.
template <typename Client> void Enrol(Client& call, const std::string& alias, const std::string& ship)
{
    call.WaitFor(TitlePrompt);
    call.Type("\r");
    call.WaitFor(AliasPrompt);
    call.Type(alias + "\r");
    call.WaitFor(ShipPrompt);
    call.Type(ship + "\r");
}

// Declines the lottery, quits the command menu and answers the top-ten
// question; with seeTopTen the list is shown and its prompt answered.
template <typename Client> void FinishCall(Client& call, bool seeTopTen)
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
                call.WaitFor(TitlePrompt);
                call.Type("\r");
            }
            return;
        }
    }
    Fail("the call did not reach the top-ten question");
}

} // namespace kit
