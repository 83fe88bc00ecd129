// Character keys that are no command: a digit opens the page prompt and jumps to the page typed;
// any other key moves `next_line` back a page without a redraw.
#include "core/private/core_internal.h"
#include "input/input.h"
#include "screen/screen.h"

namespace docview {
namespace {

constexpr char kPagePrompt[] = " Page:     ";
constexpr uint8_t kPagePromptCol = 44;
constexpr uint8_t kPageFieldCol = 51;  // where the digits are typed, inside the prompt

void show_page_prompt(Viewer& v) {
    set_cursor(v, kStatusRow, kPagePromptCol);
    write_stdout(v, kPagePrompt, sizeof kPagePrompt - 1);
    set_cursor(v, kStatusRow, kPageFieldCol);
}

uint16_t page_to_line(const Viewer& v, uint16_t page) {
    // Page numbers wrap in 8 bits: page 257 is page 1, pages 0 and 256 give line 6,120.
    auto page_index = static_cast<uint8_t>(page - 1);
    auto line = static_cast<uint16_t>(page_index * kPageLines);
    return clamp_top(v, static_cast<int16_t>(line));
}

uint16_t parse_page_number(Viewer& v) {
    const InputField& field = v.page_field;
    uint16_t page = 0;
    uint16_t weight = 1;
    for (int i = field.count - 1; i >= 0; --i) {
        page = static_cast<uint16_t>(page + (field.buffer[static_cast<size_t>(i)] & 0x0F) * weight);
        weight = static_cast<uint16_t>(weight * 10);
    }
    return page_to_line(v, page);
}

// The jump of a digit key; false when the prompt was cancelled.
bool jump_to_page(Viewer& v) {
    restore_cursor_shape(v);
    show_page_prompt(v);
    if (read_field(v, v.page_field)) return false;
    v.view.next_line = parse_page_number(v);
    show_status_line(v);
    hide_cursor(v);
    v.view.redraw_pending = true;
    return true;
}

}  // namespace

uint16_t handle_text_key(Viewer& v, KeyCode key) {
    if (key.code >= '0' && key.code <= '9' && jump_to_page(v)) return v.view.next_line;
    int16_t back = static_cast<int16_t>(v.view.next_line - kPageLines);
    v.view.next_line = back < 0 ? 0 : static_cast<uint16_t>(back);
    show_status_line(v);
    hide_cursor(v);
    return v.view.next_line;
}

}  // namespace docview
