// The six-byte real in which every gold amount and price is held, in memory
// and in the user file: byte 0 the exponent biased by 129 (0 means zero),
// bytes 1..5 the fraction least significant first, top bit of byte 5 the sign.
#pragma once

#include <bit>
#include <cstdint>

struct Real48 {
    uint8_t Bytes[6];

    // Decodes to a double; exact, since 40 bits fit in 53.
    double Value() const;
    operator double() const { return Value(); }
    // Encodes, rounding to nearest; magnitudes beyond the range saturate at
    // the largest Real48, those below the smallest become 0, NaN becomes 0.
    Real48& operator=(double value);
};
static_assert(sizeof(Real48) == 6);

Real48 EncodeReal48(double value);

// Inline: the ranking and the maintenance decode two amounts per record.
inline double DecodeReal48(const Real48& real)
{
    if (real.Bytes[0] == 0)
        return 0.0;
    uint64_t fraction = 0;
    for (int i = 5; i >= 1; --i)
        fraction = (fraction << 8) | real.Bytes[i];
    const uint64_t sign = fraction >> 39;
    fraction &= (uint64_t{1} << 39) - 1;
    // Every Real48 is a normal double: the same sign, the exponent rebiased
    // from 129 to 1023, the 39 fraction bits at the top of the 52.
    const uint64_t exponent = uint64_t{real.Bytes[0]} - 129 + 1023;
    return std::bit_cast<double>((sign << 63) | (exponent << 52) | (fraction << 13));
}

inline double Real48::Value() const { return DecodeReal48(*this); }

// The largest magnitude a Real48 holds: (2 - 2^-39) * 2^126.
// A constant, so that other files' constants may be encoded with it before
// any code runs.
inline constexpr double Real48Max = (2.0 - 0x1p-39) * 0x1p126;
