// Cells to pixels: glyph bits in the attribute's CGA colours, the monochrome adapter's
// rules, the cursor's scan lines, and the border; the picture shrunk to a smaller screen.
#include "web/screen_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace docview::web {
namespace {

// A font whose every glyph has only its top-left pixel set.
Font corner_font() {
    Font font{};
    for (size_t glyph = 0; glyph < 256; ++glyph) font[glyph * kGlyphHeightPx] = 0x80;
    return font;
}

uint32_t canvas(uint32_t rgb) {
    return 0xFF000000 | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16;
}

struct Painted {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kScreenWidthPx * kScreenHeightPx);
    uint32_t at(int row, int col, int x, int line) const {
        return pixels[static_cast<size_t>((row * kGlyphHeightPx + line) * kScreenWidthPx +
                                          col * kGlyphWidthPx + x)];
    }
};

Painted paint(uint8_t ch, uint8_t attr, bool mono, CursorLook cursor = {}) {
    ScreenCells cells;
    for (int i = 0; i < kScreenBytes; i += 2) {
        cells.bytes[static_cast<size_t>(i)] = ch;
        cells.bytes[static_cast<size_t>(i) + 1] = attr;
    }
    Painted painted;
    paint_screen(cells, cursor, mono, corner_font(), painted.pixels);
    return painted;
}

TEST(ScreenPixels, ColourCellsShowForegroundOnBackground) {
    struct Case {
        uint8_t attr;
        uint32_t fg, bg;
    };
    for (Case c : {Case{0x1F, 0xFFFFFF, 0x0000AA}, Case{0x4E, 0xFFFF55, 0xAA0000},
                   Case{0x06, 0xAA5500, 0x000000}, Case{0xF0, 0x000000, 0xFFFFFF}}) {
        Painted p = paint('A', c.attr, false);
        EXPECT_EQ(p.at(24, 79, 0, 0), canvas(c.fg)) << int(c.attr);
        EXPECT_EQ(p.at(24, 79, 1, 0), canvas(c.bg)) << int(c.attr);
        EXPECT_EQ(p.at(0, 0, 0, 15), canvas(c.bg)) << int(c.attr);
    }
}

TEST(ScreenPixels, MonochromeAdapterRules) {
    struct Case {
        uint8_t attr;
        uint32_t ink, paper;
        bool underline;
    };
    for (Case c : {Case{0x00, 0, 0, false}, Case{0x08, 0, 0, false}, Case{0x88, 0, 0, false},
                   Case{0x70, 0, 0xAAAAAA, false}, Case{0x07, 0xAAAAAA, 0, false},
                   Case{0x0F, 0xFFFFFF, 0, false}, Case{0x01, 0xAAAAAA, 0, true},
                   Case{0x1F, 0xFFFFFF, 0, false}, Case{0x09, 0xFFFFFF, 0, true}}) {
        Painted p = paint('A', c.attr, true);
        EXPECT_EQ(p.at(3, 3, 0, 0), canvas(c.ink)) << int(c.attr);
        EXPECT_EQ(p.at(3, 3, 1, 0), canvas(c.paper)) << int(c.attr);
        EXPECT_EQ(p.at(3, 3, 4, 14), canvas(c.underline ? c.ink : c.paper)) << int(c.attr);
    }
}

TEST(ScreenPixels, CursorCoversItsScanLinesUnlessHidden) {
    CursorLook cursor{true, {6, 7, 10, 20}};
    Painted p = paint(' ', 0x07, false, cursor);
    EXPECT_EQ(p.at(10, 20, 3, 11), canvas(0));
    EXPECT_EQ(p.at(10, 20, 3, 12), canvas(0xAAAAAA));
    EXPECT_EQ(p.at(10, 20, 3, 15), canvas(0xAAAAAA));
    EXPECT_EQ(p.at(10, 21, 3, 15), canvas(0));
    cursor.info.start_line = 0x26;  // bit 5: the cursor is off
    EXPECT_EQ(paint(' ', 0x07, false, cursor).at(10, 20, 3, 15), canvas(0));
    cursor.shown = false;
    cursor.info.start_line = 6;
    EXPECT_EQ(paint(' ', 0x07, false, cursor).at(10, 20, 3, 15), canvas(0));
}

TEST(ScreenPixels, BorderIsTheColourAdaptersOnly) {
    EXPECT_EQ(border_rgb(0x01, false), 0x0000AAu);
    EXPECT_EQ(border_rgb(0x1E, false), 0xFFFF55u);
    EXPECT_EQ(border_rgb(0x01, true), 0x000000u);
}

// The picture shrunk to `w` by `h`, each device pixel's red channel.
std::vector<int> shrunk_red(const std::vector<uint32_t>& picture, int w, int h) {
    std::vector<float> pass(static_cast<size_t>(kScreenHeightPx * w * kShrinkPassChannels));
    std::vector<uint32_t> out(static_cast<size_t>(w * h));
    shrink_picture(picture, w, h, pass, out);
    std::vector<int> red;
    for (uint32_t pixel : out) {
        EXPECT_EQ(pixel >> 24, 0xFFu);
        red.push_back(static_cast<int>(pixel & 0xFF));
    }
    return red;
}

TEST(ScreenPixels, ShrunkPictureAveragesEachDevicePixel) {
    // Columns alternately white and black: at half the width each device pixel covers one of
    // each; at 3/4 a device pixel covers 1 1/3 picture columns, a third of one of them
    // shared; one device pixel for all of it is the mean (to the rounding of 256,000 shares).
    std::vector<uint32_t> stripes(static_cast<size_t>(kScreenWidthPx * kScreenHeightPx));
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 2 == 0 ? 0xFFFFFFFF : 0xFF000000;
    for (int red : shrunk_red(stripes, kScreenWidthPx / 2, kScreenHeightPx / 2))
        EXPECT_EQ(red, 128);
    std::vector<int> three_quarters = shrunk_red(stripes, kScreenWidthPx * 3 / 4, kScreenHeightPx);
    // Device pixel 0 covers column 0 and a third of column 1; pixel 1 the rest of column 1 and
    // two thirds of column 2; pixel 2 the last third of column 2 and column 3.
    EXPECT_EQ(three_quarters[0], 191);
    EXPECT_EQ(three_quarters[1], 128);
    EXPECT_EQ(three_quarters[2], 64);
    EXPECT_NEAR(shrunk_red(stripes, 1, 1)[0], 127.5, 1);
    // The picture at its own size is itself.
    std::vector<int> same = shrunk_red(stripes, kScreenWidthPx, kScreenHeightPx);
    for (size_t i = 0; i < same.size(); i += 97) EXPECT_EQ(same[i], i % 2 == 0 ? 255 : 0) << i;
}

TEST(ScreenPixels, ShrunkRowKeepsEveryPixelRow) {
    // One white pixel row among black ones is seen in the rows that cover it, in proportion,
    // at any height; nearest-pixel scaling would drop it at most heights.
    for (int h : {380, 300, 201, 150}) {
        std::vector<uint32_t> picture(static_cast<size_t>(kScreenWidthPx * kScreenHeightPx),
                                      0xFF000000);
        for (int x = 0; x < kScreenWidthPx; ++x)
            picture[static_cast<size_t>(123 * kScreenWidthPx + x)] = 0xFFFFFFFF;
        std::vector<int> red = shrunk_red(picture, kScreenWidthPx / 2, h);
        int total = 0;
        for (int y = 0; y < h; ++y) total += red[static_cast<size_t>(y * kScreenWidthPx / 2)];
        // 255 times the share of one picture row in device rows: h / 400.
        EXPECT_NEAR(total, 255.0 * h / kScreenHeightPx, 1.0) << h;
    }
}

}  // namespace
}  // namespace docview::web
