// Scenarios at the command menu: a command typed and the menu after it cut
// off, a call brought to the menu in cheat mode, and the game's random
// generator followed from a known seed so that a frozen clock fixes the rolls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tests/e2e/random_trace.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;

using RandomTrace = Generator;

// The generator as the log-in leaves it: seeded from the clock, then the
// Flying Dutchman's square drawn (Random(12) + 1 until it differs from the
// player's XPlane, then the same for YPlane).
RandomTrace AfterLogin(int hour, int minute, int second, int xPlane, int yPlane);

// A gold amount as the user file holds it (six-byte reals keep 39 bits).
double Held(double gold);

// Types keys at the menu and waits for the next menu; returns what came in
// between: the echo and the command's output, without the next menu's
// opening line end and heading.
std::string Command(Call& call, std::string_view keys);
// The same cut applied to a screen that ends with a full menu.
std::string CutMenu(std::string screen);

// The heading that opens the full menu, for an ANSI caller and otherwise.
extern const std::string AnsiHeading;
extern const std::string PlainHeading;

// The menu's echo of a command key, in white, with the empty line after it.
std::string Echo(char key);

// Answers the lottery's question with N when it comes before the menu,
// and waits for the menu; returns what came.
std::string DeclineLotteryToMenu(Call& call);

// Starts a call of a caller at the cheat level, answers y at the cheat
// offer and Enter at the name prompt (or the name given), and brings the
// call to the menu.
std::unique_ptr<Call> CheatCallToMenu(const GameDirectory& directory, CallOptions options = {},
                                      std::string_view name = "");

} // namespace e2e
