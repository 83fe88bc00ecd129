// The one-line input field of the page and Find prompts. It reads the keyboard through DOS
// itself, so the mouse has no effect while a field is open.
#include "input/input.h"

namespace docview {
namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEnter = 0x0D;

bool accepted(const InputField& field, uint8_t ch) {
    return static_cast<int8_t>(ch) >= field.low && ch <= field.high;
}

// Drops the last character from the screen: one column left (never up a row), a blank there.
void rub_out(Viewer& v) {
    CursorInfo cursor = v.pc.read_cursor();
    uint8_t col = cursor.col > 0 ? static_cast<uint8_t>(cursor.col - 1) : 0;
    v.pc.set_cursor_position(cursor.row, col);
    v.pc.write_char_only(0x20, 1);
}

}  // namespace

bool read_field(Viewer& v, InputField& field) {
    uint8_t position = 0;
    uint8_t room = field.max_len;
    bool cancelled = false;
    for (;;) {
        uint8_t ch = v.pc.console_input();
        if (ch == kBackspace) {
            if (position == 0) continue;
            --position;
            ++room;
            rub_out(v);
            continue;
        }
        if (ch == kEscCode) {
            cancelled = true;
            break;
        }
        if (ch == kEnter) break;
        if (ch == 0) {
            v.pc.console_input();  // the scan code of an extended key
            continue;
        }
        if (!accepted(field, ch)) continue;
        field.buffer[position++] = ch;
        v.pc.display_output(ch);
        if (--room == 0) break;
    }
    field.count = static_cast<uint8_t>(field.max_len - room);
    return cancelled;
}

}  // namespace docview
