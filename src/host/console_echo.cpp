// The PC's console as plain text: the same moves as the simulated console, glyphs for the rest.
#include "host/console_echo.h"

#include "host/cell_style.h"
#include "image/cp437.h"
#include "platform/screen_cells.h"

namespace docview::host {
namespace {

constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

}  // namespace

std::string ConsoleEcho::text(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t byte : bytes) {
        switch (byte) {
            case kBell:
                break;
            case kBackspace:
                if (col_ > 0) {
                    --col_;
                    out += '\b';
                }
                break;
            case kCarriageReturn:
                col_ = 0;
                out += '\r';
                break;
            case kLineFeed:
                // The terminal's output processing returns the carriage with the line feed.
                col_ = 0;
                out += '\n';
                break;
            default: {
                out += utf8_encode(cell_glyph(byte, unicode_));
                if (++col_ == kScreenCols) {
                    col_ = 0;
                    out += "\r\n";
                }
            }
        }
    }
    return out;
}

}  // namespace docview::host
