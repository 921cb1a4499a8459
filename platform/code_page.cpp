#include "platform/code_page.h"

#include <map>

#include <iconv.h>

namespace CodePage {
namespace {

struct Table {
    bool Available = false;
    std::string Utf8[128];                   // byte 128 + i in UTF-8
    std::map<std::string, uint8_t> Reverse;  // UTF-8 back to the byte
};

// Asks iconv for each of the 128 characters once.
Table BuildTable()
{
    Table table;
    iconv_t converter = iconv_open("UTF-8", "CP437");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return table;
    for (int i = 0; i < 128; ++i) {
        char in = static_cast<char>(128 + i);
        char out[8];
        char* inPointer = &in;
        char* outPointer = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1)) {
            table.Utf8[i].assign(out, static_cast<size_t>(outPointer - out));
            table.Reverse.emplace(table.Utf8[i], static_cast<uint8_t>(128 + i));
        } else {
            table.Utf8[i] = "?";
        }
    }
    iconv_close(converter);
    table.Available = true;
    return table;
}

const Table& TheTable()
{
    static const Table table = BuildTable();
    return table;
}

// The length of the character a UTF-8 lead byte begins; 0 for a byte that
// cannot begin one.
size_t LengthFromLead(uint8_t byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return 2;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 3;
    if (byte >= 0xF0 && byte <= 0xF4)
        return 4;
    return 0;
}

} // namespace

bool Utf8Available() { return TheTable().Available; }

const std::string& Utf8Of(uint8_t byte) { return TheTable().Utf8[(byte - 128) & 127]; }

void DecodeUtf8(Utf8Decoder* decoder, const uint8_t* bytes, size_t size, std::deque<uint8_t>* out)
{
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = bytes[i];
        if (!decoder->Pending.empty()) {
            if ((byte & 0xC0) == 0x80) {
                decoder->Pending.push_back(static_cast<char>(byte));
                if (decoder->Pending.size() == decoder->Expected) {
                    const auto found = TheTable().Reverse.find(decoder->Pending);
                    if (found != TheTable().Reverse.end())
                        out->push_back(found->second);
                    decoder->Pending.clear();
                }
                continue;
            }
            decoder->Pending.clear(); // a character cut short: dropped
        }
        if (byte < 0x80) {
            out->push_back(byte);
        } else if (const size_t length = LengthFromLead(byte)) {
            decoder->Pending.assign(1, static_cast<char>(byte));
            decoder->Expected = length;
        }
    }
}

} // namespace CodePage
