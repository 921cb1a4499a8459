/*
 * Reads numbers from text in one pattern: SkipBlanksAndSign steps over the blanks and sign, the
 * rest is checked character by character, and the sign is applied last. The integer parsers stop
 * accumulating once a value is too large but keep checking, so a bad character further on still
 * rejects the text. ParseWholeNumber and ParseRealNumber wrap the Try forms and turn a rejection
 * into 0, which their callers cannot tell from a typed 0.
 */
#include "common/number_entry.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Skips leading blanks and reads an optional sign; returns the position
// after them.
size_t SkipBlanksAndSign(std::string_view text, bool* negative)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    *negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        *negative = text[i] == '-';
        ++i;
    }
    return i;
}

} // namespace

bool TryParseWholeNumber(std::string_view text, int64_t* value)
{
    bool negative = false;
    size_t i = SkipBlanksAndSign(text, &negative);
    // Empty text, blanks alone or a bare sign is no number; on every failure *value is left as it
    // was.
    if (i == text.size())
        return false;
    // Accumulate as a negative number so that INT64_MIN is reachable.
    const int64_t limit = std::numeric_limits<int64_t>::min();
    int64_t result = 0;
    bool saturated = false;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return false;
        const int digit = text[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. With digit 8 the bound is
        // -922337203685477580, and a result equal to it still fits, giving exactly INT64_MIN; with
        // digit 9 the bound is one nearer zero, so the same result saturates.
        if (!saturated && result < (limit + digit) / 10)
            saturated = true;
        if (!saturated)
            result = result * 10 - digit;
    }
    if (saturated)
        *value = negative ? limit : std::numeric_limits<int64_t>::max();
    else if (negative)
        *value = result;
    else
        *value = result == limit ? std::numeric_limits<int64_t>::max() : -result;
    return true;
}

int64_t ParseWholeNumber(std::string_view text)
{
    int64_t value = 0;
    return TryParseWholeNumber(text, &value) ? value : 0;
}

int64_t ParseDropNumber(std::string_view text)
{
    bool negative = false;
    size_t i = SkipBlanksAndSign(text, &negative);
    int64_t magnitude = 0;
    // The sign comes before the "$": "-$1F" is -31, while "$-5" is 0 because "-" is no hexadecimal
    // digit.
    if (i < text.size() && text[i] == '$') {
        ++i;
        if (i == text.size())
            return 0;
        for (; i < text.size(); ++i) {
            const int digit = HexValue(text[i]);
            if (digit < 0)
                return 0;
            // Below 2^40 one more digit gives less than 2^44, so the step cannot overflow; the
            // final min brings any excess back to 2^40.
            if (magnitude < (int64_t{1} << 40))
                magnitude = magnitude * 16 + digit;
        }
    } else {
        if (i == text.size())
            return 0;
        for (; i < text.size(); ++i) {
            if (!IsDigit(text[i]))
                return 0;
            if (magnitude < (int64_t{1} << 40))
                magnitude = magnitude * 10 + (text[i] - '0');
        }
    }
    constexpr int64_t limit = int64_t{1} << 40;
    return negative ? -std::min(magnitude, limit) : std::min(magnitude, limit);
}

std::optional<double> TryParseRealNumber(std::string_view text)
{
    bool negative = false;
    size_t i = SkipBlanksAndSign(text, &negative);
    const size_t start = i;
    // Digits must come first: ".5" is not a number. A point may end them
    // with no fraction after it ("5." is 5).
    if (i == text.size() || !IsDigit(text[i]))
        return std::nullopt;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        // An exponent mark needs a digit after it: "1E" and "1E+" are rejected.
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    // The text is checked; strtod reads exactly this form in the C locale.
    const std::string number(text.substr(start));
    double value = std::strtod(number.c_str(), nullptr);
    // "1E999" comes back as infinity and becomes DBL_MAX.
    if (std::isinf(value))
        value = DBL_MAX;
    return negative ? -value : value;
}

double ParseRealNumber(std::string_view text)
{
    return TryParseRealNumber(text).value_or(0.0);
}
