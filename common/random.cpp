/*
 * Draws share one global state, so the same seed and calls repeat the same numbers.
 */
#include "common/random.h"

uint32_t RandomSeed = 0;

int Random(int n)
{
    // Advances even when n gives no choice.
    RandomSeed = RandomSeed * 134775813u + 1u;
    if (n <= 0)
        return 0;
    return static_cast<int>((RandomSeed >> 16) % static_cast<uint32_t>(n));
}

void RandomizeFrom(int hour, int minute, int second, int hundredths)
{
    const uint32_t low = static_cast<uint32_t>(hour * 256 + minute) & 0xFFFF;
    const uint32_t high = static_cast<uint32_t>(second * 256 + hundredths) & 0xFFFF;
    RandomSeed = (high << 16) | low;
}
