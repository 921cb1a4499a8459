/*
 * Packs a double into six bytes by splitting it into exponent and fraction, then storing the
 * fraction low byte first. For example, -1.5 has exponent 0 and fraction 2^38, giving bytes 129,
 * 0, 0, 0, 0, 192.
 */
#include "common/real48.h"

#include <cmath>

Real48 EncodeReal48(double value)
{
    Real48 real{};
    // Negative zero also becomes all zero bytes, without a sign.
    if (std::isnan(value) || value == 0.0)
        return real;
    const bool negative = std::signbit(value);
    double magnitude = std::fabs(value);
    if (magnitude > Real48Max)
        magnitude = Real48Max;

    // magnitude = m * 2^e with m in [1, 2); keep 39 fraction bits, rounded.
    int exponent = 0;
    // frexp returns a value in [0.5, 1), so doubling it takes one off the exponent.
    const double m = std::frexp(magnitude, &exponent) * 2.0;
    exponent -= 1;
    double scaled = std::nearbyint(std::ldexp(m - 1.0, 39));
    uint64_t fraction = static_cast<uint64_t>(scaled);
    if (fraction == (uint64_t{1} << 39)) {
        // Rounding carried into the next power of two.
        fraction = 0;
        exponent += 1;
    }
    int biased = exponent + 129;
    if (biased > 255) {
        biased = 255;
        fraction = (uint64_t{1} << 39) - 1;
    }
    if (biased < 1)
        return real; // below the smallest Real48: zero
    real.Bytes[0] = static_cast<uint8_t>(biased);
    // The fraction is below 2^39 here, so bit 39 is free.
    if (negative)
        fraction |= uint64_t{1} << 39;
    for (int i = 1; i <= 5; ++i) {
        real.Bytes[i] = static_cast<uint8_t>(fraction & 0xFF);
        fraction >>= 8;
    }
    return real;
}

Real48& Real48::operator=(double value)
{
    *this = EncodeReal48(value);
    return *this;
}
