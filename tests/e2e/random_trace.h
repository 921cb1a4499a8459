// The game's one random generator, written out here so that a scenario can
// foresee its rolls: seeded from the clock at log-in, the Flying Dutchman's
// placement first, then every roll in the order the game makes them. A frozen
// clock makes the seed known; a scenario that needs a given roll picks the
// clock time that gives it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/kit/game_files.h"

namespace e2e {

struct Generator {
    uint32_t Seed = 0;

    // Seeded from the time of day: hour and minute in the low half, second
    // and hundredths in the high half.
    static Generator At(int hour, int minute, int second, int hundredths)
    {
        return Generator{static_cast<uint32_t>(second * 256 + hundredths) << 16 |
                         static_cast<uint32_t>(hour * 256 + minute)};
    }
    // 0 to n - 1 from the upper half of the next seed; 0 when n is 0.
    int Random(int n)
    {
        Seed = Seed * 134775813u + 1u;
        return n == 0 ? 0 : static_cast<int>((Seed >> 16) % static_cast<uint32_t>(n));
    }
};

struct Square {
    int XPlane;
    int YPlane;
    bool operator==(const Square&) const = default;
};

// The Flying Dutchman's square for a caller at (x, y): 1 to 12, drawn again
// while it falls in the caller's row or column. The counts of draws for each
// coordinate go to xDraws and yDraws when given.
inline Square PlaceDutchman(Generator& g, int x, int y, int* xDraws = nullptr, int* yDraws = nullptr)
{
    Square d{};
    int xs = 0, ys = 0;
    do {
        d.XPlane = g.Random(12) + 1;
        ++xs;
    } while (d.XPlane == x);
    do {
        d.YPlane = g.Random(12) + 1;
        ++ys;
    } while (d.YPlane == y);
    if (xDraws)
        *xDraws = xs;
    if (yDraws)
        *yDraws = ys;
    return d;
}

// A frozen clock on the maintained day at 09:05 and some second and
// hundredths.
struct FrozenTime {
    int Second = 0;
    int Hundredths = 0;

    Generator Seeded() const { return Generator::At(9, 5, Second, Hundredths); }
    // The faketime setting; the extra 5 in the thousandths keeps the
    // fraction clear of the rounding of the hundredths.
    std::string FakeTime() const
    {
        char text[40];
        std::snprintf(text, sizeof text, "2026-07-04 09:05:%02d.%02d5", Second, Hundredths);
        return text;
    }
};

// The first clock time of the minute whose seed the scenario accepts.
inline FrozenTime ClockWhere(const std::function<bool(Generator)>& wanted)
{
    for (int second = 0; second < 60; ++second)
        for (int hundredths = 0; hundredths < 100; ++hundredths) {
            const FrozenTime t{second, hundredths};
            if (wanted(t.Seeded()))
                return t;
        }
    ADD_FAILURE() << "no clock time of 09:05 gives the rolls wanted";
    return {};
}

// A side's strength in a battle between players: each crew member once, and
// once more for each gun that has a crew member to man it; at least 1.
inline int BattleStrength(const kit::Player& p)
{
    const int strength = p.Crew + std::min(p.Guns, p.Crew);
    return strength == 0 ? 1 : strength;
}

// The rolls of a battle between players, in the game's order.
struct BattleRolls {
    bool Won = false;
    int CrewLost = 0;
    int GunsRoll = -1; // Random(100), when the loser has guns
    bool GunsRolled = false; // the 24 or 19 chances in 100 came up
    int GunsLost = 0;
};

inline BattleRolls RollBattle(Generator& g, const kit::Player& us, const kit::Player& them)
{
    BattleRolls r;
    int a = 0, b = 0;
    do {
        a = g.Random(BattleStrength(us) * 100);
        b = g.Random(BattleStrength(them) * 100);
    } while (a == b);
    r.Won = a > b;
    const kit::Player& loser = r.Won ? them : us;
    if (loser.Crew > 0)
        r.CrewLost = g.Random(loser.Crew);
    if (loser.Guns > 0)
        r.GunsRoll = g.Random(100);
    if (r.GunsRoll > (r.Won ? 75 : 80)) {
        r.GunsRolled = true;
        r.GunsLost = g.Random(loser.Guns);
    }
    return r;
}

} // namespace e2e
