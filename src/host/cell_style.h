// How a PC screen cell looks on a terminal: the glyph of its character byte, and the colours
// and video attributes of its attribute byte on a colour or a monochrome adapter, for each
// kind of colour support a terminal may have.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen_cells.h"

namespace docview::host {

// The colours a terminal can show, as its terminfo description gives them.
enum class ColourDepth : uint8_t {
    none,        // no colour at all
    eight,       // the eight ANSI colours; bright foregrounds through bold
    sixteen,     // the sixteen ANSI colours
    palette256,  // the xterm 256-colour palette: its colour cube holds a near match of each
    direct,      // colour numbers are 0xRRGGBB values
};

// The terminal colour number that shows CGA colour `cga` (0-15); -1 with no colours. With
// eight colours, the bright half falls on the dark half.
int terminal_colour(uint8_t cga, ColourDepth depth);

struct CellLook {
    int fg = -1;  // terminal colour numbers, -1 for the terminal's default
    int bg = -1;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool invisible = false;  // the character is not shown: a blank in the background
    bool operator==(const CellLook&) const = default;
};

// A colour adapter with blinking off: low nibble foreground, high nibble background.
CellLook colour_look(uint8_t attr, ColourDepth depth);
// The monochrome adapter: invisible, reverse, underline, intense or normal, white on black.
CellLook mono_look(uint8_t attr, ColourDepth depth);

// The character a cell shows for its byte: the code page 437 glyph, blank for 0x00 and 0x20;
// with `unicode` false (a terminal that is not UTF-8), a printable ASCII stand-in.
char32_t cell_glyph(uint8_t byte, bool unicode);

}  // namespace docview::host
