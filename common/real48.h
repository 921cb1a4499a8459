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
    // The five fraction bytes as one word (the compiler makes one load of
    // them); no branch, so that a scan of amounts runs straight on.
    const uint8_t* bytes = real.Bytes;
    const uint64_t word = uint64_t{bytes[1]} | uint64_t{bytes[2]} << 8 | uint64_t{bytes[3]} << 16 |
                          uint64_t{bytes[4]} << 24 | uint64_t{bytes[5]} << 32;
    const uint64_t sign = word >> 39;
    const uint64_t fraction = word & ((uint64_t{1} << 39) - 1);
    // Every Real48 is a normal double: the same sign, the exponent rebiased
    // from 129 to 1023, the 39 fraction bits at the top of the 52.
    const uint64_t exponent = uint64_t{bytes[0]} - 129 + 1023;
    const uint64_t bits = (sign << 63) | (exponent << 52) | (fraction << 13);
    return std::bit_cast<double>(bytes[0] == 0 ? uint64_t{0} : bits);
}

inline double Real48::Value() const { return DecodeReal48(*this); }

// The largest magnitude a Real48 holds: (2 - 2^-39) * 2^126.
// A constant, so that other files' constants may be encoded with it before
// any code runs.
inline constexpr double Real48Max = (2.0 - 0x1p-39) * 0x1p126;
