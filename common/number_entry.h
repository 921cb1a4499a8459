// How typed and stored numbers are read: the whole text must be the number
// (leading blanks skipped, an optional sign); anything else reads as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A whole number at its full value, e.g. a quantity typed at a prompt.
// "65541" is 65541; a value beyond 64 bits saturates, so it still counts
// as too many. Not wholly a number: 0.
int64_t ParseWholeNumber(std::string_view text);

// A drop-file number: decimal digits, or "$" and hexadecimal digits, after
// blanks and an optional sign, running to the end of the line; not such a
// number: 0. Magnitudes beyond 2^40 stay at 2^40.
int64_t ParseDropNumber(std::string_view text);

// A real number: digits, an optional fraction after "." (digits first:
// ".5" is not a number, "5." is 5), an optional exponent after "E"/"e".
// An exponent too large saturates at the largest double of the sign. Not
// wholly a number: std::nullopt.
std::optional<double> TryParseRealNumber(std::string_view text);

// TryParseRealNumber with 0 for anything that is not a number.
double ParseRealNumber(std::string_view text);

// Whether the text is a whole number in plain decimal form (blanks before,
// an optional sign), as the day file and the like hold; its value in *value.
bool TryParseWholeNumber(std::string_view text, int64_t* value);
