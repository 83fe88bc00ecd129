// Cells to pixels. The colour adapter's glyphs are 8 scan lines tall and the monochrome
// adapter's 14, so a cursor's scan lines are scaled to the 16 of this font.
#include "web/screen_pixels.h"

#include <algorithm>
#include <array>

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

// Which picture pixels lie under each device pixel along an axis, and how much of it each
// covers: device pixel d takes count[d] pixels from first[d] on, their shares (adding up to 1)
// in order in `share`. Pixels overlap only where they meet, so there are fewer shares than
// pixels of both kinds together.
struct Coverage {
    static constexpr int kMostPx = std::max(kScreenWidthPx, kScreenHeightPx);
    std::array<int, kMostPx> first{}, count{};
    std::array<float, 2 * kMostPx> share{};

    Coverage(int picture_px, int device_px) {
        const double scale = static_cast<double>(device_px) / picture_px;
        int taken = 0;
        for (int d = 0; d < device_px; ++d) {
            int p = std::min(static_cast<int>(d / scale), picture_px - 1);
            first[static_cast<size_t>(d)] = p;
            for (; p < picture_px && p * scale < d + 1; ++p) {
                double covered =
                    std::min(d + 1.0, (p + 1) * scale) - std::max(double(d), p * scale);
                share[static_cast<size_t>(taken++)] = static_cast<float>(std::max(0.0, covered));
            }
            count[static_cast<size_t>(d)] = p - first[static_cast<size_t>(d)];
        }
    }
};

constexpr int kChannels = kShrinkPassChannels;  // red, green, blue; every pixel is opaque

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

void shrink_picture(std::span<const uint32_t> picture, int device_w, int device_h,
                    std::span<float> pass, std::span<uint32_t> out) {
    const Coverage across(kScreenWidthPx, device_w);
    const Coverage down(kScreenHeightPx, device_h);
    const size_t row_floats = static_cast<size_t>(device_w * kChannels);
    // Each picture row averaged over each device column...
    for (int y = 0; y < kScreenHeightPx; ++y) {
        const uint32_t* line = &picture[static_cast<size_t>(y * kScreenWidthPx)];
        float* to = &pass[static_cast<size_t>(y) * row_floats];
        const float* share = across.share.data();
        for (int x = 0; x < device_w; ++x, to += kChannels) {
            const uint32_t* from = line + across.first[static_cast<size_t>(x)];
            const int count = across.count[static_cast<size_t>(x)];
            float r = 0, g = 0, b = 0;
            for (int t = 0; t < count; ++t) {
                const uint32_t pixel = from[t];
                const float w = share[t];
                r += static_cast<float>(pixel & 0xFF) * w;
                g += static_cast<float>(pixel >> 8 & 0xFF) * w;
                b += static_cast<float>(pixel >> 16 & 0xFF) * w;
            }
            share += count;
            to[0] = r;
            to[1] = g;
            to[2] = b;
        }
    }
    // ... then those averaged over each device row.
    const float* share = down.share.data();
    auto channel = [](float sum) { return std::min(255u, static_cast<uint32_t>(sum + 0.5f)); };
    for (int y = 0; y < device_h; ++y) {
        const float* top =
            &pass[static_cast<size_t>(down.first[static_cast<size_t>(y)]) * row_floats];
        const int count = down.count[static_cast<size_t>(y)];
        uint32_t* to = &out[static_cast<size_t>(y * device_w)];
        for (int x = 0; x < device_w; ++x, top += kChannels) {
            float r = 0, g = 0, b = 0;
            const float* from = top;
            for (int t = 0; t < count; ++t, from += row_floats) {
                r += from[0] * share[t];
                g += from[1] * share[t];
                b += from[2] * share[t];
            }
            to[x] = kOpaque | channel(r) | channel(g) << 8 | channel(b) << 16;
        }
        share += count;
    }
}

uint32_t border_rgb(uint8_t border_colour, bool mono) {
    return mono ? kBlack : kCgaRgb[border_colour & 0x0F];
}

}  // namespace docview::web
