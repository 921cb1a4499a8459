/*
 * Helpers that bring a call to the command menu and isolate what one command printed, plus the
 * values tests compare it with. CheatCallToMenu answers the opening prompts in the order they
 * appear and hands over to DeclineLotteryToMenu for the last stretch. From then on Command types
 * keys, waits for the next menu prompt and lets CutMenu trim that menu off.
 */
#include "tests/e2e/menu_scenarios.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace e2e {

RandomTrace AfterLogin(int hour, int minute, int second, int xPlane, int yPlane)
{
    RandomTrace trace = RandomTrace::At(hour, minute, second, 0);
    PlaceDutchman(trace, xPlane, yPlane);
    return trace;
}

// Writes a one-player user file and reads it back, so the expected amount carries the same
// rounding as a stored one.
double Held(double gold) { return ReadUserFile(UserFile({Player{.GoldOnBoard = gold}}))[0].GoldOnBoard; }

const std::string AnsiHeading = std::string(26, ' ') + "_ \xC9" + std::string(24, '\xCD') + "\xBB _\r\n";
const std::string PlainHeading =
    std::string(29, ' ') + std::string(22, '=') + "\r\n" + std::string(29, ' ') + "Sabrewake Command Menu\r\n";

std::string Command(Call& call, std::string_view keys)
{
    call.Type(keys);
    return CutMenu(call.WaitFor(MenuPrompt));
}

std::string CutMenu(std::string screen)
{
    // The last heading is the one cut at, so an earlier menu in the screen stays in the result.
    size_t heading = screen.rfind(AnsiHeading);
    if (heading == std::string::npos)
        heading = screen.rfind(PlainHeading);
    if (heading == std::string::npos)
        return screen;
    screen.erase(heading);
    // The colour code stands between the line end and the heading, so it must go first: "abc\r\n",
    // red, heading becomes "abc". Just one line end is dropped.
    const std::string red = Sgr(12);
    if (screen.size() >= red.size() && screen.compare(screen.size() - red.size(), red.size(), red) == 0)
        screen.erase(screen.size() - red.size());
    if (screen.size() >= 2 && screen.compare(screen.size() - 2, 2, "\r\n") == 0)
        screen.erase(screen.size() - 2);
    return screen;
}

std::string Echo(char key) { return Sgr(15) + std::string(1, key) + "\r\n\r\n"; }

std::string DeclineLotteryToMenu(Call& call)
{
    const std::string question = "Would you like to play the lottery? Y/n:";
    for (;;) {
        // Looks at the text without waiting on either prompt, since which one comes first is not
        // known yet.
        const std::string& all = call.Caller().empty() ? call.Local() : call.Caller();
        const size_t lottery = all.find(question);
        const size_t menu = all.find(MenuPrompt);
        if (lottery != std::string::npos && (menu == std::string::npos || lottery < menu)) {
            std::string seen = call.WaitFor(question);
            call.Type("n");
            return seen + call.WaitFor(MenuPrompt);
        }
        // A call that has ended also leaves the loop here, which would otherwise spin forever.
        if (menu != std::string::npos || !call.Running())
            return call.WaitFor(MenuPrompt);
        usleep(10000);
    }
}

std::unique_ptr<Call> CheatCallToMenu(const GameDirectory& directory, CallOptions options, std::string_view name)
{
    if (options.FakeTime.empty())
        options.FakeTime = FrozenClock;
    auto call = std::make_unique<Call>(directory, options);
    call->WaitFor("Press <RETURN> to continue...");
    call->Type("\r");
    call->WaitFor("Do you want to cheat?  (y/N):");
    call->Type("y");
    // The default name is printed between these two texts, so they are awaited separately.
    call->WaitFor("Enter a REAL name (Default=");
    call->WaitFor("):");
    call->Type(std::string(name) + "\r");
    DeclineLotteryToMenu(*call);
    return call;
}

} // namespace e2e
