/*
 * Checks how typed text becomes a number and how the seeded random generator steps. The parser
 * tests run tables of text and expected value, where text that does not parse gives 0, just as a
 * typed zero does. The generator tests share RandomSeed, so each sets it first and depends on no
 * other test.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>

#include "common/number_entry.h"
#include "common/random.h"

namespace {

TEST(NumberEntry, WholeNumbersAreReadAtTheirFullValue)
{
    // Leading spaces and one sign are accepted, but anything after the digits, even a space, makes
    // the whole entry 0. Digits beyond int64_t stop at its nearest limit.
    const struct {
        const char* Text;
        int64_t Value;
    } cases[] = {
        {"5", 5},           {"  7", 7},     {"+3", 3},          {"-4", -4},
        {"65541", 65541},   {"0", 0},       {"", 0},            {"   ", 0},
        {"abc", 0},         {"5a", 0},      {"5 ", 0},          {"1.5", 0},
        {"- 5", 0},         {"+", 0},       {"--5", 0},         {"$10", 0},
        {"99999999999999999999", std::numeric_limits<int64_t>::max()},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseWholeNumber(c.Text), c.Value) << '"' << c.Text << '"';
}

TEST(NumberEntry, DropFileNumbersTakeHexadecimal)
{
    // The $ follows the sign, so -$10 is -16. The oversized entry stops at 2^40, while 32768 and
    // -40000 are not cut to 16 bits.
    const struct {
        const char* Text;
        int64_t Value;
    } cases[] = {
        {"60", 60},        {"  60", 60},   {"60 minutes", 0}, {"60 ", 0},   {"", 0},
        {"$3C", 60},       {"$ff", 255},   {"-$10", -16},     {"$", 0},     {"$G", 0},
        {"-5", -5},        {"+12", 12},    {"32767", 32767},  {"32768", 32768},
        {"99999999999999999999", int64_t{1} << 40},            {"-40000", -40000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDropNumber(c.Text), c.Value) << '"' << c.Text << '"';
}

TEST(NumberEntry, RealsTakeFractionsAndExponents)
{
    const struct {
        const char* Text;
        double Value;
    } cases[] = {
        {"200", 200},     {"100.5", 100.5}, {" -5", -5},  {"1E3", 1000}, {"2.5e2", 250},
        {"1e-2", 0.01},   {"5.", 5},        {"-5.", -5},  {"5.e2", 500}, {"+7.25", 7.25},
        {"", 0},          {"abc", 0},       {"1e", 0},    {"1e+", 0},    {".", 0},
        // A digit must come before the point.
        {".5", 0},        {".25", 0},       {"-.5", 0},   {"+.5", 0},    {" .5", 0},
        {".5e1", 0},      {"-.", 0},        {".e1", 0},
        {"1.2.3", 0},     {"12abc", 0},     {"e5", 0},    {"1 000", 0},
        {"1e999", DBL_MAX}, {"-1e999", -DBL_MAX}, {"1e-999", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseRealNumber(c.Text), c.Value) << '"' << c.Text << '"';
}

TEST(RandomGenerator, FollowsTheLinearCongruentialRule)
{
    RandomizeFrom(10, 20, 30, 40);
    // The first two arguments fill the low half, 10 * 256 + 20 = 2580, the last two the high half,
    // 30 * 256 + 40 = 7720.
    EXPECT_EQ(RandomSeed, (uint32_t{30 * 256 + 40} << 16) | (10 * 256 + 20));
    uint32_t seed = RandomSeed;
    for (int n : {100, 12, 7, 65535, 1}) {
        // Unsigned arithmetic wraps at 2^32, the modulus of the rule. This copy must advance once
        // per call to stay level with RandomSeed.
        seed = seed * 134775813u + 1u;
        EXPECT_EQ(Random(n), static_cast<int>((seed >> 16) % static_cast<uint32_t>(n)));
    }
    // Kept out of the loop, whose own formula would divide by zero.
    EXPECT_EQ(Random(0), 0);
}

TEST(RandomGenerator, StaysWithinRange)
{
    RandomizeFrom(23, 59, 59, 99);
    for (int i = 0; i < 10000; ++i) {
        const int r = Random(12);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 12);
    }
}

} // namespace
