#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/code_page.h"

namespace {

std::string Decode(CodePage::Utf8Decoder* decoder, const std::string& text)
{
    std::deque<uint8_t> out;
    CodePage::DecodeUtf8(decoder, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &out);
    return std::string(out.begin(), out.end());
}

TEST(CodePage, UpperHalfInUtf8)
{
    ASSERT_TRUE(CodePage::Utf8Available());
    const struct {
        uint8_t Byte;
        const char* Utf8;
    } cases[] = {
        {0x80, "\u00c7"}, {0x82, "\u00e9"}, {0x9c, "\u00a3"}, {0xb0, "\u2591"}, {0xba, "\u2551"},
        {0xbb, "\u2557"}, {0xbc, "\u255d"}, {0xc8, "\u255a"}, {0xc9, "\u2554"}, {0xcd, "\u2550"},
        {0xdb, "\u2588"}, {0xe1, "\u00df"}, {0xff, "\u00a0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePage::Utf8Of(c.Byte), c.Utf8) << int(c.Byte);
}

TEST(CodePage, EveryCharacterComesBackAsItsByte)
{
    CodePage::Utf8Decoder decoder;
    for (int byte = 128; byte < 256; ++byte)
        EXPECT_EQ(Decode(&decoder, CodePage::Utf8Of(static_cast<uint8_t>(byte))),
                  std::string(1, static_cast<char>(byte)))
            << byte;
}

TEST(CodePage, DecodingCallerInput)
{
    const struct {
        const char* In;
        std::string Out;
    } cases[] = {
        {"plain ASCII\r", "plain ASCII\r"},
        {"caf\u00e9", "caf\x82"},
        {"\u20ac5", "5"},               // the euro sign has no byte in the code page
        {"\x80x", "x"},                 // a continuation byte without a lead
        {"\xc3y", "y"},                 // a character cut short
        {"\xc0\xaf/", "/"},             // an overlong form is no character
        {"\xf0\x9f\x98\x80!", "!"},     // four bytes, not in the code page
        {"\xfe\xff", ""},
    };
    for (const auto& c : cases) {
        CodePage::Utf8Decoder decoder;
        EXPECT_EQ(Decode(&decoder, c.In), c.Out) << c.In;
    }
}

TEST(CodePage, CharacterSplitAcrossReads)
{
    CodePage::Utf8Decoder decoder;
    EXPECT_EQ(Decode(&decoder, "a\xe2\x95"), "a");
    EXPECT_EQ(Decode(&decoder, "\x90" "b"), "\xcd" "b");
}

} // namespace
