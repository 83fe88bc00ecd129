// The PC's 80x25 text screen as pixels: each cell an 8x16 glyph of the code page 437 font in
// its attribute's colours, by the rules of the colour or the monochrome adapter, and the
// cursor's scan lines where the PC shows it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/screen_cells.h"
#include "platform/services.h"

namespace docview::web {

inline constexpr int kGlyphWidthPx = 8;
inline constexpr int kGlyphHeightPx = 16;
inline constexpr int kScreenWidthPx = kScreenCols * kGlyphWidthPx;
inline constexpr int kScreenHeightPx = kScreenRows * kGlyphHeightPx;
inline constexpr size_t kFontBytes = 256 * kGlyphHeightPx;

// One row of bits per scan line, bit 7 the leftmost pixel, 16 lines per glyph, 256 glyphs.
using Font = std::array<uint8_t, kFontBytes>;

struct CursorLook {
    bool shown = false;
    CursorInfo info;
};

// Paints the screen into `pixels`, kScreenWidthPx by kScreenHeightPx, each 0xAABBGGRR (the
// byte order of canvas image data on a little-endian machine).
void paint_screen(const ScreenCells& cells, const CursorLook& cursor, bool mono, const Font& font,
                  std::span<uint32_t> pixels);

// The picture (kScreenWidthPx by kScreenHeightPx) shown smaller, `device_w` by `device_h`
// pixels (each at most the picture's): each device pixel the average of the picture over it
// (a box filter), so that every pixel row and column of every glyph counts. `pass` holds the
// pass across the columns: kScreenHeightPx * device_w * kShrinkPassChannels floats.
inline constexpr int kShrinkPassChannels = 3;
void shrink_picture(std::span<const uint32_t> picture, int device_w, int device_h,
                    std::span<float> pass, std::span<uint32_t> out);

// The colour of the border around the screen, 0xRRGGBB: the colour adapter's overscan colour
// (the low four bits of the border setting); the monochrome adapter has none, so black.
uint32_t border_rgb(uint8_t border_colour, bool mono);

}  // namespace docview::web
