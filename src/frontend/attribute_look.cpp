// The monochrome adapter reads only the shape of an attribute: 00 (with bits 3 and 7 ignored)
// shows nothing, 70 is reverse video, a foreground of 1 is underlined, bit 3 is intensity, and
// everything else is normal ink on black.
#include "frontend/attribute_look.h"

namespace docview::frontend {
namespace {

constexpr uint8_t kBlack = 0;
constexpr uint8_t kGrey = 7;
constexpr uint8_t kWhite = 15;
constexpr uint8_t kShapeBits = 0x77;  // bit 3 is intensity; bit 7, with blinking off, too
constexpr uint8_t kIntenseBit = 0x08;
constexpr uint8_t kInvisibleShape = 0x00;
constexpr uint8_t kReverseShape = 0x70;
constexpr uint8_t kUnderlineForeground = 0x01;

}  // namespace

AttributeLook attribute_look(uint8_t attr, bool mono) {
    AttributeLook look;
    if (!mono) {
        look.fg = attr & 0x0F;
        look.bg = attr >> 4;
        return look;
    }
    uint8_t shape = attr & kShapeBits;
    if (shape == kInvisibleShape) {
        look.fg = kBlack;
        look.bg = kBlack;
        look.invisible = true;
        return look;
    }
    look.intense = (attr & kIntenseBit) != 0;
    uint8_t ink = look.intense ? kWhite : kGrey;
    look.reverse = shape == kReverseShape;
    look.underline = !look.reverse && (attr & 0x07) == kUnderlineForeground;
    look.fg = look.reverse ? kBlack : ink;
    look.bg = look.reverse ? ink : kBlack;
    return look;
}

}  // namespace docview::frontend
