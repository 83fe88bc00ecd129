// Cells to pixels. The colour adapter's glyphs are 8 scan lines tall and the monochrome
// adapter's 14, so a cursor's scan lines are scaled to the 16 of this font.
#include "web/screen_pixels.h"

#include "frontend/attribute_look.h"

namespace docview::web {
namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr int kMonoUnderlineLine = 14;
constexpr int kColourScanLines = 8;
constexpr int kMonoScanLines = 14;
constexpr uint8_t kCursorOffBit = 0x20;
constexpr uint8_t kScanLineMask = 0x1F;
constexpr uint32_t kOpaque = 0xFF000000;

// 0xRRGGBB to the canvas's bytes R, G, B, A in memory order.
constexpr uint32_t canvas_pixel(uint32_t rgb) {
    return kOpaque | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// How a cell looks: its two colours, 0xRRGGBB, and an underline on the monochrome adapter.
struct CellColours {
    uint32_t fg = 0;
    uint32_t bg = 0;
    bool underline = false;
};

CellColours cell_colours(uint8_t attr, bool mono) {
    frontend::AttributeLook look = frontend::attribute_look(attr, mono);
    return {kCgaRgb[look.fg], kCgaRgb[look.bg], look.underline};
}

}  // namespace

void paint_screen(const ScreenCells& cells, const CursorLook& cursor, bool mono, const Font& font,
                  std::span<uint32_t> pixels) {
    for (int row = 0; row < kScreenRows; ++row) {
        for (int col = 0; col < kScreenCols; ++col) {
            CellColours look = cell_colours(cells.attr(row, col), mono);
            uint32_t fg = canvas_pixel(look.fg);
            uint32_t bg = canvas_pixel(look.bg);
            const uint8_t* glyph = &font[static_cast<size_t>(cells.ch(row, col)) * kGlyphHeightPx];
            uint32_t* out = &pixels[static_cast<size_t>(row * kGlyphHeightPx * kScreenWidthPx +
                                                        col * kGlyphWidthPx)];
            for (int line = 0; line < kGlyphHeightPx; ++line) {
                uint8_t bits = glyph[line];
                if (look.underline && line == kMonoUnderlineLine) bits = 0xFF;
                for (int x = 0; x < kGlyphWidthPx; ++x)
                    out[x] = (bits & (0x80 >> x)) != 0 ? fg : bg;
                out += kScreenWidthPx;
            }
        }
    }
    if (!cursor.shown || (cursor.info.start_line & kCursorOffBit) != 0) return;
    if (cursor.info.row >= kScreenRows || cursor.info.col >= kScreenCols) return;
    int scan_lines = mono ? kMonoScanLines : kColourScanLines;
    int first = (cursor.info.start_line & kScanLineMask) * kGlyphHeightPx / scan_lines;
    int last = ((cursor.info.end_line & kScanLineMask) + 1) * kGlyphHeightPx / scan_lines - 1;
    if (last >= kGlyphHeightPx) last = kGlyphHeightPx - 1;
    // The cursor is drawn in the cell's foreground colour, as the adapter does.
    uint8_t attr = cells.attr(cursor.info.row, cursor.info.col);
    uint32_t ink = canvas_pixel(cell_colours(attr, mono).fg);
    for (int line = first; line <= last; ++line) {
        uint32_t* out =
            &pixels[static_cast<size_t>((cursor.info.row * kGlyphHeightPx + line) * kScreenWidthPx +
                                        cursor.info.col * kGlyphWidthPx)];
        for (int x = 0; x < kGlyphWidthPx; ++x) out[x] = ink;
    }
}

uint32_t border_rgb(uint8_t border_colour, bool mono) {
    return mono ? kBlack : kCgaRgb[border_colour & 0x0F];
}

}  // namespace docview::web
