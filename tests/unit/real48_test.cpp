/*
 * Checks the conversion between double and a six-byte real in both directions. One table of values
 * with their bytes drives the encoder and the decoder separately, so a mistake shared by both
 * cannot cancel out. Further tests build bit patterns by hand and compare them with the formula,
 * then cover rounding, the ends of the range and a round trip of amounts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/real48.h"

namespace {

using Bytes = std::vector<int>;

Bytes BytesOf(const Real48& r) { return Bytes(r.Bytes, r.Bytes + 6); }

// Takes exactly the first six elements and does not check the length, so b must hold at least six.
Real48 FromBytes(const Bytes& b)
{
    Real48 r{};
    for (int i = 0; i < 6; ++i)
        r.Bytes[i] = static_cast<uint8_t>(b[i]);
    return r;
}

struct Example {
    double Value;
    Bytes Encoded;
};

// Byte 0 is the exponent plus 129, and the other five hold the fraction, lowest byte first. 500 is
// 1.953125 * 2^8: the exponent byte is 129 + 8 = 0x89, and 0.953125 * 128 = 122 gives 0x7A on top.
const Example Examples[] = {
    {0.0, {0x00, 0, 0, 0, 0, 0}},
    {1.0, {0x81, 0, 0, 0, 0, 0}},
    {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
    {500.0, {0x89, 0, 0, 0, 0, 0x7A}},
    {1000.0, {0x8A, 0, 0, 0, 0, 0x7A}},
    {2000.0, {0x8B, 0, 0, 0, 0, 0x7A}},
    {5000.0, {0x8D, 0, 0, 0, 0x40, 0x1C}},
    {0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
};

TEST(Real48, EncodesEveryExampleByteForByte)
{
    for (const Example& e : Examples)
        EXPECT_EQ(BytesOf(EncodeReal48(e.Value)), e.Encoded) << e.Value;
}

TEST(Real48, DecodesEveryExample)
{
    for (const Example& e : Examples) {
        const double decoded = DecodeReal48(FromBytes(e.Encoded));
        // 0.1 has no finite binary fraction, so only this example comes back slightly off.
        if (e.Value == 0.1)
            EXPECT_NEAR(decoded, 0.1, 1e-12);
        else
            EXPECT_EQ(decoded, e.Value);
    }
}

TEST(Real48, DecodesEveryExponentSignAndFractionBitByTheFormula)
{
    const uint64_t fractions[] = {0, 1, uint64_t{1} << 38, 0x5555555555 & ((uint64_t{1} << 39) - 1),
                                  (uint64_t{1} << 39) - 1};
    for (int exponent : {1, 2, 128, 129, 130, 254, 255}) {
        for (uint64_t fraction : fractions) {
            for (int sign = 0; sign <= 1; ++sign) {
                // The sign sits just above the 39 fraction bits, which makes it the top bit of
                // byte 5.
                const uint64_t field = fraction | (uint64_t(sign) << 39);
                Real48 r{};
                r.Bytes[0] = static_cast<uint8_t>(exponent);
                for (int i = 1; i <= 5; ++i)
                    r.Bytes[i] = static_cast<uint8_t>(field >> (8 * (i - 1)));
                // Exponent 130 with fraction 2^38 gives 1.5 * 2 = 3. A double holds all 39
                // fraction bits, so the comparison can be exact.
                const double magnitude = std::ldexp(1.0 + std::ldexp(static_cast<double>(fraction), -39), exponent - 129);
                EXPECT_EQ(DecodeReal48(r), sign ? -magnitude : magnitude) << exponent << " " << fraction << " " << sign;
            }
        }
    }
}

TEST(Real48, ZeroExponentIsZeroWhateverTheOtherBytes)
{
    EXPECT_EQ(DecodeReal48(FromBytes({0x00, 0xFF, 0x12, 0x34, 0x56, 0xFF})), 0.0);
}

TEST(Real48, RoundsToNearest)
{
    // 1 + 2^-40 lies halfway below the next step (2^-39): ties go to even.
    EXPECT_EQ(BytesOf(EncodeReal48(1.0 + std::ldexp(1.0, -40))), (Bytes{0x81, 0, 0, 0, 0, 0}));
    // Just above half a step rounds up.
    EXPECT_EQ(BytesOf(EncodeReal48(1.0 + std::ldexp(1.0, -40) + std::ldexp(1.0, -45))),
              (Bytes{0x81, 1, 0, 0, 0, 0}));
    // A fraction of all ones rounds up into the next power of two.
    EXPECT_EQ(BytesOf(EncodeReal48(2.0 - std::ldexp(1.0, -45))), (Bytes{0x82, 0, 0, 0, 0, 0}));
}

TEST(Real48, SaturatesBeyondItsRangeInsteadOfWrapping)
{
    const Bytes largest = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(BytesOf(EncodeReal48(1e300)), largest);
    EXPECT_EQ(BytesOf(EncodeReal48(INFINITY)), largest);
    EXPECT_EQ(BytesOf(EncodeReal48(-1e300)), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(DecodeReal48(EncodeReal48(1e300)), Real48Max);
    // Too small to hold becomes zero, and NaN is no amount at all.
    EXPECT_EQ(BytesOf(EncodeReal48(1e-300)), (Bytes{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(BytesOf(EncodeReal48(NAN)), (Bytes{0, 0, 0, 0, 0, 0}));
}

TEST(Real48, AmountsWithCentsSurviveTheRoundTrip)
{
    for (double amount : {100.5, 1234.56, 9999999.99, 0.01, -250.25}) {
        Real48 r{};
        r = amount;
        // Rounding to 39 fraction bits costs at most 2^-40 of the amount, about 1e-12, which is
        // well inside this tolerance.
        EXPECT_NEAR(static_cast<double>(r), amount, std::fabs(amount) * 1e-11) << amount;
    }
}

} // namespace
