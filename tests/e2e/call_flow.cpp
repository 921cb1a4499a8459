/*
 * Takes a Call through a new player's enrolment and, separately, from whichever prompt comes next
 * to the end of the call.
 */
#include "tests/e2e/call_flow.h"

#include <gtest/gtest.h>

namespace e2e {

void Enrol(Call& call, const std::string& alias, const std::string& ship)
{
    call.WaitFor("Press <RETURN> to continue...");
    call.Type("\r");
    call.WaitFor(AliasPrompt);
    call.Type(alias + "\r");
    call.WaitFor(ShipPrompt);
    call.Type(ship + "\r");
}

void FinishCall(Call& call, bool seeTopTen)
{
    const std::vector<std::string> prompts = {"Would you like to play the lottery? Y/n:",
                                              "Your command, Captain:", TopTenQuestion};
    // Any of the prompts may be missing or come again, so each round answers the one seen first.
    // The limit of 20 rounds ends a call that keeps returning to the menu.
    for (int step = 0; step < 20; ++step) {
        const int seen = call.WaitForAny(prompts, 60s);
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
