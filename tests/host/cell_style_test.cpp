// What a cell looks like on the terminal: the glyph table against the C library's code page
// 437, the CGA colours on each kind of terminal palette, and the attribute rules of the colour
// and the monochrome adapter.
#include "host/cell_style.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>

namespace docview::host {
namespace {

// The upper half of the code page through glibc's own CP437 table.
char32_t iconv_cp437(iconv_t cd, uint8_t byte) {
    char in = static_cast<char>(byte);
    std::array<unsigned char, 4> out{};
    char* in_p = &in;
    char* out_p = reinterpret_cast<char*>(out.data());
    size_t in_left = 1;
    size_t out_left = out.size();
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1)) return 0;
    return out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
}

TEST(CellGlyph, UpperHalfMatchesTheCLibrary) {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        char32_t expected = iconv_cp437(cd, static_cast<uint8_t>(byte));
        ASSERT_NE(expected, 0u) << byte;
        EXPECT_EQ(cell_glyph(static_cast<uint8_t>(byte), true), expected) << std::hex << byte;
    }
    iconv_close(cd);
}

TEST(CellGlyph, BlanksAndThePcSymbols) {
    const std::pair<uint8_t, char32_t> cases[] = {
        {0x00, U' '}, {0x20, U' '}, {0x01, U'☺'}, {0x18, U'↑'}, {0x19, U'↓'},
        {0x41, U'A'}, {0x7F, U'⌂'}, {0xC4, U'─'}, {0xDB, U'█'},
    };
    for (auto [byte, glyph] : cases) EXPECT_EQ(cell_glyph(byte, true), glyph) << int{byte};
}

TEST(CellGlyph, AsciiStandInsArePrintable) {
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        char32_t glyph = cell_glyph(static_cast<uint8_t>(byte), false);
        EXPECT_GE(glyph, U' ') << byte;
        EXPECT_LE(glyph, U'~') << byte;
    }
    const std::pair<uint8_t, char32_t> cases[] = {
        {0x00, U' '}, {0x41, U'A'}, {0x18, U'^'}, {0x19, U'v'}, {0x82, U'e'},
        {0xB3, U'|'}, {0xC4, U'-'}, {0xDA, U'+'}, {0xDB, U'#'}, {0xE1, U'B'},
    };
    for (auto [byte, glyph] : cases) EXPECT_EQ(cell_glyph(byte, false), glyph) << int{byte};
}

TEST(TerminalColour, EachPaletteKind) {
    // CGA order is black, blue, green, cyan, red, magenta, brown, grey; ANSI swaps blue and red.
    const std::array<int, 16> ansi16 = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // The xterm cube entries nearest to each CGA colour (0000AA -> 19 = 0000AF, ...).
    const std::array<int, 16> cube = {16, 19, 34, 37, 124, 127, 130, 145,
                                      59, 63, 83, 87, 203, 207, 227, 231};
    for (uint8_t cga = 0; cga < 16; ++cga) {
        EXPECT_EQ(terminal_colour(cga, ColourDepth::sixteen), ansi16[cga]) << int{cga};
        EXPECT_EQ(terminal_colour(cga, ColourDepth::eight), ansi16[cga & 7]) << int{cga};
        EXPECT_EQ(terminal_colour(cga, ColourDepth::palette256), cube[cga]) << int{cga};
        EXPECT_EQ(terminal_colour(cga, ColourDepth::direct), static_cast<int>(kCgaRgb[cga]));
        EXPECT_EQ(terminal_colour(cga, ColourDepth::none), -1);
    }
    EXPECT_EQ(terminal_colour(6, ColourDepth::direct), 0xAA5500);  // brown, not dark yellow
}

struct LookCase {
    uint8_t attr;
    ColourDepth depth;
    CellLook look;
};

TEST(ColourLook, NibblesGiveForegroundAndBackground) {
    const LookCase cases[] = {
        {0x1F, ColourDepth::sixteen, {15, 4}},
        {0x4E, ColourDepth::sixteen, {11, 1}},
        {0x07, ColourDepth::sixteen, {7, 0}},
        // Blinking is off: the high bit is a bright background.
        {0xF0, ColourDepth::sixteen, {0, 15}},
        {0x1F, ColourDepth::palette256, {231, 19}},
        {0x4E, ColourDepth::direct, {0xFFFF55, 0xAA0000}},
        // Eight colours: a bright foreground is bold, a bright background the dark one.
        {0x1F, ColourDepth::eight, {7, 4, true}},
        {0xE1, ColourDepth::eight, {4, 3}},
        // No colours: bold for the bright foregrounds, reverse where the background is lighter.
        {0x1F, ColourDepth::none, {-1, -1, true}},
        {0x70, ColourDepth::none, {-1, -1, false, false, true}},
        {0x11, ColourDepth::none, {-1, -1, false, false, false, true}},
    };
    for (const LookCase& c : cases) {
        EXPECT_EQ(colour_look(c.attr, c.depth), c.look) << std::hex << int{c.attr};
    }
}

TEST(MonoLook, TheMonochromeAdaptersRules) {
    const CellLook normal{7, 0};
    auto with = [&](bool bold, bool underline, bool reverse, bool invisible) {
        CellLook look = normal;
        look.bold = bold;
        look.underline = underline;
        look.reverse = reverse;
        look.invisible = invisible;
        return look;
    };
    const std::pair<uint8_t, CellLook> cases[] = {
        {0x00, with(false, false, false, true)},
        {0x08, with(false, false, false, true)},
        {0x80, with(false, false, false, true)},
        {0x88, with(false, false, false, true)},
        {0x70, with(false, false, true, false)},
        {0xF0, with(false, false, true, false)},
        {0x01, with(false, true, false, false)},
        {0x09, with(true, true, false, false)},
        {0x07, normal},
        {0x0F, with(true, false, false, false)},
        {0x4E, with(true, false, false, false)},
        {0x1F, with(true, false, false, false)},
    };
    for (auto [attr, look] : cases) {
        EXPECT_EQ(mono_look(attr, ColourDepth::sixteen), look) << std::hex << int{attr};
    }
    EXPECT_EQ(mono_look(0x07, ColourDepth::palette256), (CellLook{145, 16}));
}

}  // namespace
}  // namespace docview::host
