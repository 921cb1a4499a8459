// Field types of the data files' records, laid out byte for byte as on
// disk (little-endian, byte aligned), with small get/put helpers so that the
// host's byte order never matters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A string field: a length byte, then Width character bytes of which the
// first Length are significant. Readers clamp a length byte beyond the
// width; writers zero the bytes after the text.
template <size_t Width>
struct ShortString {
    uint8_t Length;
    char Chars[Width];

    std::string Get() const { return std::string(View()); }
    std::string_view View() const { return std::string_view(Chars, std::min<size_t>(Length, Width)); }
    operator std::string() const { return Get(); }
    bool operator==(std::string_view text) const
    {
        const size_t length = std::min<size_t>(Length, Width);
        return text.size() == length && std::memcmp(Chars, text.data(), length) == 0;
    }
    ShortString& operator=(std::string_view text)
    {
        const size_t length = std::min(text.size(), Width);
        Length = static_cast<uint8_t>(length);
        std::memset(Chars, 0, Width);
        std::memcpy(Chars, text.data(), length);
        return *this;
    }
};

// An unsigned 16-bit number, little-endian.
struct Word16 {
    uint8_t Bytes[2];

    operator uint16_t() const { return static_cast<uint16_t>(Bytes[0] | (Bytes[1] << 8)); }
    Word16& operator=(uint16_t value)
    {
        Bytes[0] = static_cast<uint8_t>(value & 0xFF);
        Bytes[1] = static_cast<uint8_t>(value >> 8);
        return *this;
    }
};

// An unsigned 32-bit number, little-endian.
struct Word32 {
    uint8_t Bytes[4];

    operator uint32_t() const
    {
        return static_cast<uint32_t>(Bytes[0]) | static_cast<uint32_t>(Bytes[1]) << 8 |
               static_cast<uint32_t>(Bytes[2]) << 16 | static_cast<uint32_t>(Bytes[3]) << 24;
    }
    Word32& operator=(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            Bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        return *this;
    }
};

// A signed 16-bit number, little-endian.
struct Integer16 {
    uint8_t Bytes[2];

    operator int16_t() const { return static_cast<int16_t>(static_cast<uint16_t>(Bytes[0] | (Bytes[1] << 8))); }
    Integer16& operator=(int16_t value)
    {
        const auto bits = static_cast<uint16_t>(value);
        Bytes[0] = static_cast<uint8_t>(bits & 0xFF);
        Bytes[1] = static_cast<uint8_t>(bits >> 8);
        return *this;
    }
};

// A boolean byte: 0 false, 1 true (any other byte reads as true).
struct Flag {
    uint8_t Byte;

    operator bool() const { return Byte != 0; }
    Flag& operator=(bool value)
    {
        Byte = value ? 1 : 0;
        return *this;
    }
};

static_assert(sizeof(Word16) == 2 && alignof(Word16) == 1);
static_assert(sizeof(Word32) == 4 && alignof(Word32) == 1);
static_assert(sizeof(Integer16) == 2 && alignof(Integer16) == 1);
static_assert(sizeof(Flag) == 1);
static_assert(sizeof(ShortString<35>) == 36 && alignof(ShortString<35>) == 1);
