// The six-byte real in which every gold amount and price is held, in memory
// and in the user file: byte 0 the exponent biased by 129 (0 means zero),
// bytes 1..5 the fraction least significant first, top bit of byte 5 the sign.
#pragma once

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
double DecodeReal48(const Real48& real);

// The largest magnitude a Real48 holds: (2 - 2^-39) * 2^126.
extern const double Real48Max;
