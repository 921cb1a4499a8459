// Letter case as the game changes it: only a to z and A to Z, whatever the
// locale, so that names compare the same on every machine.
#pragma once

#include <string>
#include <string_view>

std::string UpperString(std::string_view text);
// A key with a to z turned to upper case, for the questions that take
// either case.
char UpperKey(char key);
// Each word's first letter upper case and the rest lower case; a word
// begins after a blank or a hyphen.
std::string ProperCase(std::string_view text);
// Whether two texts are the same but for the letter case of a to z.
bool SameTextAnyCase(std::string_view a, std::string_view b);
