// What an attribute byte means on the PC's screen, the one rule every front end draws by: on
// a colour adapter (blinking off) its two colour nibbles; on the monochrome adapter a cell that
// is invisible, reversed, underlined or normal, each intense or not.
#pragma once

#include <cstdint>

namespace docview::frontend {

struct AttributeLook {
    uint8_t fg = 7;  // CGA colour numbers, 0-15
    uint8_t bg = 0;
    bool intense = false;    // monochrome: bit 3, the bright ink
    bool reverse = false;    // monochrome: dark ink on the light background
    bool underline = false;  // monochrome: a line under the glyph
    bool invisible = false;  // monochrome: nothing shown, a blank in the background
    bool operator==(const AttributeLook&) const = default;
};

// The look of `attr`. On the monochrome adapter fg and bg are the colours the flags give:
// grey (7) or, intense, white (15) ink, and black.
AttributeLook attribute_look(uint8_t attr, bool mono);

}  // namespace docview::frontend
