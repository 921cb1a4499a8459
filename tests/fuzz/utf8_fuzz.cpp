// UTF-8 from a caller back to code page 437, fed in two pieces: at most one
// byte for each character, and the code page's own UTF-8 reads back as the
// same bytes.
#include <deque>

#include "platform/code_page.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t split = std::min<size_t>(data[0], size - 1) + 1;
    CodePage::Utf8Decoder decoder;
    std::deque<uint8_t> bytes;
    CodePage::DecodeUtf8(&decoder, data + 1, split - 1, &bytes);
    CodePage::DecodeUtf8(&decoder, data + split, size - split, &bytes);
    Expect(bytes.size() <= size, "more bytes than came");

    std::string utf8;
    for (const uint8_t byte : bytes)
        utf8 += byte < 128 ? std::string(1, static_cast<char>(byte)) : CodePage::Utf8Of(byte);
    CodePage::Utf8Decoder again;
    std::deque<uint8_t> back;
    CodePage::DecodeUtf8(&again, reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), &back);
    Expect(back == bytes, "the code page's UTF-8 does not read back");
    return 0;
}
