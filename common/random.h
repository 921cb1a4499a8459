// The one pseudo-random generator of the program: 32-bit linear
// congruential, seed := seed * 134775813 + 1, Random(n) = upper 16 bits
// of the new seed mod n.
#pragma once

#include <cstdint>

// The generator's state; set by RandomizeFrom, advanced by Random.
extern uint32_t RandomSeed;

// A whole number from 0 to n - 1, and 0 when n is 0.
int Random(int n);

// Seeds from a time of day: lower 16 bits hour * 256 + minute, upper
// 16 bits second * 256 + hundredths.
void RandomizeFrom(int hour, int minute, int second, int hundredths);
