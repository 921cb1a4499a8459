// Code page 437 and UTF-8: the upper half of the code page in UTF-8, made
// once through iconv, for the local screen and for callers who want UTF-8.
// Part of the platform layer; used only by its files (platform/platform_*.cpp).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace CodePage {

// False when iconv knows no CP437; then nothing is converted.
bool Utf8Available();
// The UTF-8 form of a byte 128..255 of code page 437.
const std::string& Utf8Of(uint8_t byte);

// UTF-8 from a caller back to code page 437, one byte per character. A
// character the code page lacks, and any malformed byte, gives no byte.
struct Utf8Decoder {
    std::string Pending; // the bytes of a character begun, not yet ended
    size_t Expected = 0; // that character's length
};
void DecodeUtf8(Utf8Decoder* decoder, const uint8_t* bytes, size_t size, std::deque<uint8_t>* out);

} // namespace CodePage
