// The colour and glyph rules of the screen: CGA colours on whatever palette the terminal has,
// the monochrome adapter's attribute rules, and code page 437 glyphs or their ASCII stand-ins.
#include "host/cell_style.h"

#include <string_view>

#include "frontend/attribute_look.h"
#include "image/cp437.h"

namespace docview::host {
namespace {

// CGA index to ANSI colour number: the two orders differ in where blue and red stand.
constexpr std::array<int, 8> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kAnsiBright = 8;

// The xterm colour cube: 16 + 36 r + 6 g + b, channel levels 0, 95, 135, 175, 215, 255.
int cube_level(uint32_t channel) {
    if (channel < 48) return 0;
    if (channel < 115) return 1;
    return static_cast<int>((channel - 35) / 40);
}

int cube_index(uint32_t rgb) {
    return 16 + 36 * cube_level(rgb >> 16 & 0xFF) + 6 * cube_level(rgb >> 8 & 0xFF) +
           cube_level(rgb & 0xFF);
}

int luminance(uint32_t rgb) {
    return static_cast<int>(299 * (rgb >> 16 & 0xFF) + 587 * (rgb >> 8 & 0xFF) +
                            114 * (rgb & 0xFF));
}

// ASCII stand-ins for a terminal that cannot show the glyphs, by ranges of the code page.
constexpr std::string_view kAsciiControls = " oo*****#o#mfdd*><|!PS_|^v><L-^v";
constexpr std::string_view kAsciiAccents = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>";
constexpr std::string_view kAsciiBoxes = "###|++++++|+++++++++-++++++++-+++++++++++++#####";
constexpr std::string_view kAsciiGreek = "aBGpSsutFTOd8fen=+><[]/~o..vn2# ";
static_assert(kAsciiControls.size() == 0x20 && kAsciiAccents.size() == 0x30 &&
              kAsciiBoxes.size() == 0x30 && kAsciiGreek.size() == 0x20);

}  // namespace

int terminal_colour(uint8_t cga, ColourDepth depth) {
    cga &= 0x0F;
    switch (depth) {
        case ColourDepth::none:
            return -1;
        case ColourDepth::eight:
            return kAnsiOf[cga & 7];
        case ColourDepth::sixteen:
            return kAnsiOf[cga & 7] + (cga >= 8 ? kAnsiBright : 0);
        case ColourDepth::palette256:
            return cube_index(kCgaRgb[cga]);
        case ColourDepth::direct:
            return static_cast<int>(kCgaRgb[cga]);
    }
    return -1;
}

CellLook colour_look(uint8_t attr, ColourDepth depth) {
    frontend::AttributeLook colours = frontend::attribute_look(attr, false);
    CellLook look;
    look.fg = terminal_colour(colours.fg, depth);
    look.bg = terminal_colour(colours.bg, depth);
    bool bright = colours.fg >= 8;
    if (depth == ColourDepth::eight) look.bold = bright;
    if (depth == ColourDepth::none) {
        // Without colours, the lighter of the two colours becomes the foreground.
        look.bold = bright;
        look.reverse = luminance(kCgaRgb[colours.bg]) > luminance(kCgaRgb[colours.fg]);
        look.invisible = colours.fg == colours.bg;
    }
    return look;
}

// A terminal shows the monochrome adapter's shapes with its own video attributes, in its
// default grey on black.
CellLook mono_look(uint8_t attr, ColourDepth depth) {
    frontend::AttributeLook shape = frontend::attribute_look(attr, true);
    CellLook look;
    look.fg = terminal_colour(7, depth);
    look.bg = terminal_colour(0, depth);
    look.invisible = shape.invisible;
    look.reverse = shape.reverse;
    look.underline = shape.underline;
    look.bold = shape.intense;
    return look;
}

char32_t cell_glyph(uint8_t byte, bool unicode) {
    if (byte == 0x00 || byte == 0x20) return U' ';
    if (unicode) return cp437_to_unicode(byte);
    if (byte < 0x20) return static_cast<char32_t>(kAsciiControls[byte]);
    if (byte < 0x7F) return byte;
    if (byte == 0x7F) return U'^';
    if (byte < 0xB0) return static_cast<char32_t>(kAsciiAccents[byte - 0x80]);
    if (byte < 0xE0) return static_cast<char32_t>(kAsciiBoxes[byte - 0xB0]);
    return static_cast<char32_t>(kAsciiGreek[byte - 0xE0]);
}

}  // namespace docview::host
