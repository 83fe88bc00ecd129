// Code page 437: the upper half against the C library's table, the PC symbols of the control
// codes, the round trip of every byte, and the UTF-8 coding that docpack reads and writes.
#include "image/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace docview {
namespace {

TEST(Cp437, UpperHalfMatchesTheCLibrary) {
    // UTF-32LE has a fixed byte order and no byte order mark, so each input byte yields exactly
    // the four bytes of out.
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        char in = static_cast<char>(byte);
        unsigned char out[4] = {};
        // iconv moves both pointers and lowers both counts as it converts, so they are set up
        // afresh for each byte.
        char* in_p = &in;
        char* out_p = reinterpret_cast<char*>(out);
        size_t in_left = 1;
        size_t out_left = sizeof out;
        ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<size_t>(-1)) << byte;
        char32_t expected =
            out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
        EXPECT_EQ(cp437_to_unicode(static_cast<uint8_t>(byte)), expected) << std::hex << byte;
    }
    iconv_close(cd);
}

TEST(Cp437, ControlCodesShowThePcSymbols) {
    const std::pair<uint8_t, char32_t> glyphs[] = {
        {0x00, U'\0'}, {0x01, U'☺'}, {0x07, U'•'}, {0x09, U'○'}, {0x0A, U'◙'},
        {0x0D, U'♪'},  {0x14, U'¶'}, {0x15, U'§'}, {0x1B, U'←'}, {0x1F, U'▼'},
        {0x20, U' '},  {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'},
    };
    for (auto [byte, glyph] : glyphs) EXPECT_EQ(cp437_to_unicode(byte), glyph) << int{byte};
}

// This also shows that no two bytes share a character: the reverse lookup could give back just one
// of them.
TEST(Cp437, EveryByteComesBack) {
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        std::optional<uint8_t> back =
            unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(byte)));
        ASSERT_TRUE(back.has_value()) << byte;
        EXPECT_EQ(*back, byte);
    }
}

// The reverse map takes more characters than the forward one gives. Byte 0x09 shows as ○, yet TAB
// itself also maps to 0x09, and U+2400 joins U+0000 on byte 0x00. A character that the page lacks
// gives nullopt, not a substitute byte.
TEST(Cp437, AsciiAndTheNulSymbolMapToBytes) {
    const std::pair<char32_t, std::optional<uint8_t>> cases[] = {
        {U'\t', 0x09},         {U'\0', 0x00},        {U'\u2400', 0x00},
        {U'A', 0x41},          {U'\x7F', 0x7F},      {U'\x0D', 0x0D},
        {U'中', std::nullopt}, {U'€', std::nullopt}, {U'\U0001F600', std::nullopt},
    };
    for (auto [ch, byte] : cases)
        EXPECT_EQ(unicode_to_cp437(ch), byte) << static_cast<unsigned>(ch);
}

// U+007F, U+07FF and U+10FFFF are the last characters of one, two and four bytes. The appended z
// shows that decoding stops after a single character.
TEST(Utf8, EncodesAndDecodesEveryLength) {
    for (char32_t ch :
         {U'\0', U'A', U'\x7F', U'é', U'\u07FF', U'─', U'\uFFFD', U'\U0001F600', U'\U0010FFFF'}) {
        std::string text = utf8_encode(ch) + "z";
        size_t pos = 0;
        EXPECT_EQ(utf8_decode(text, pos), ch);
        EXPECT_EQ(pos, text.size() - 1);
    }
    EXPECT_EQ(utf8_encode(U'─'), "\xE2\x94\x80");
}

// The cases are a stray continuation byte, overlong forms, a surrogate, a value above U+10FFFF,
// lead bytes that UTF-8 lacks, cut sequences, a wrong second byte and empty input.
TEST(Utf8, RefusesBadSequencesWithoutMoving) {
    for (std::string_view bad :
         {"\x80", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
          "\xF8\x88\x80\x80\x80", "\xFF", "\xC3", "\xE2\x94", "\xC3\x28", ""}) {
        size_t pos = 0;
        EXPECT_FALSE(utf8_decode(bad, pos).has_value()) << testing::PrintToString(bad);
        EXPECT_EQ(pos, 0u);
    }
}

}  // namespace
}  // namespace docview
