// The web viewer's font: every code page 437 byte shows the GNU Unifont glyph of the character
// the code page table gives it (and, for the upper half, of what glibc's CP437 gives it), and
// the PC's blank cells are blank.
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <map>
#include <string>

#include "image/cp437.h"
#include "web/screen_pixels.h"

namespace docview::web {
extern const Font kCp437Font;
namespace {

using Glyph = std::array<uint8_t, kGlyphHeightPx>;

std::map<char32_t, Glyph> unifont_glyphs() {
    std::map<char32_t, Glyph> glyphs;
    std::ifstream in(UNIFONT_HEX);
    for (std::string line; std::getline(in, line);) {
        size_t colon = line.find(':');
        if (colon == std::string::npos || line.size() - colon - 1 != 2 * kGlyphHeightPx) continue;
        Glyph glyph{};
        for (size_t i = 0; i < glyph.size(); ++i) {
            glyph[i] =
                static_cast<uint8_t>(std::stoul(line.substr(colon + 1 + 2 * i, 2), nullptr, 16));
        }
        glyphs[static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] = glyph;
    }
    return glyphs;
}

Glyph font_glyph(int byte) {
    Glyph glyph{};
    std::copy_n(kCp437Font.begin() + byte * kGlyphHeightPx, kGlyphHeightPx, glyph.begin());
    return glyph;
}

char32_t glibc_cp437(uint8_t byte) {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    char in[1] = {static_cast<char>(byte)};
    char32_t out = 0;
    char* in_p = in;
    char* out_p = reinterpret_cast<char*>(&out);
    size_t in_left = 1;
    size_t out_left = sizeof out;
    size_t done = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    iconv_close(cd);
    return done == static_cast<size_t>(-1) ? 0 : out;
}

TEST(Cp437Font, EveryByteHasTheUnifontGlyphOfItsCharacter) {
    std::map<char32_t, Glyph> unifont = unifont_glyphs();
    ASSERT_GT(unifont.size(), 256u) << "no glyphs read from " << UNIFONT_HEX;
    for (int byte = 1; byte < 256; ++byte) {
        char32_t ch = cp437_to_unicode(static_cast<uint8_t>(byte));
        ASSERT_TRUE(unifont.contains(ch)) << "byte " << byte;
        EXPECT_EQ(font_glyph(byte), unifont[ch]) << "byte " << byte;
        if (byte >= 0x80) {
            EXPECT_EQ(font_glyph(byte), unifont[glibc_cp437(static_cast<uint8_t>(byte))]) << byte;
        }
    }
}

TEST(Cp437Font, BlankCellsAreBlankAndEveryOtherGlyphIsSeen) {
    const Glyph blank{};
    for (int byte = 0; byte < 256; ++byte) {
        bool shows_nothing = byte == 0x00 || byte == 0x20 || byte == 0xFF;
        EXPECT_EQ(font_glyph(byte) == blank, shows_nothing) << "byte " << byte;
    }
}

}  // namespace
}  // namespace docview::web
