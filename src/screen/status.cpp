// The status line on row 24 (columns 0-78, column 79 never written) and the small console
// writes that every prompt uses.
#include "screen/screen.h"

namespace docview {
namespace {

constexpr int kStatusCols = kScreenCols - 1;  // the last column is never written
constexpr uint8_t kStatusCursorCol = 34;      // where the cursor rests after a redraw

constexpr uint8_t kStatusTextNormal[] =
    " ESC:Exit   F1:Help   F/R:Find/Repeat   #:Page   Home   End   PgUp  \x18\x19  PgDn   ";
constexpr uint8_t kStatusTextPause[] =
    " Press Any Key to Continue                                         ESC to Quit ";
static_assert(sizeof kStatusTextNormal - 1 == kStatusCols);
static_assert(sizeof kStatusTextPause - 1 == kStatusCols);

const uint8_t* status_text(const Viewer& v) {
    return v.view.pause_mode ? kStatusTextPause : kStatusTextNormal;
}

}  // namespace

void set_cursor(Viewer& v, uint8_t row, uint8_t col) {
    v.pc.set_cursor_position(row, col);
}

void write_stdout(Viewer& v, const uint8_t* bytes, uint16_t count) {
    v.pc.write_handle(kStdoutHandle, bytes, count);
}

void write_stdout(Viewer& v, const char* text, uint16_t count) {
    write_stdout(v, reinterpret_cast<const uint8_t*>(text), count);
}

void draw_status_text(Viewer& v, const uint8_t* text) {
    set_cursor(v, kStatusRow, 0);
    for (int col = 0; col < kStatusCols; ++col) {
        v.pc.write_char_attr(text[col], v.doc.status_attr(), 1);
        if (col != kStatusCols - 1) set_cursor(v, kStatusRow, static_cast<uint8_t>(col + 1));
    }
}

void show_status_line(Viewer& v) {
    set_cursor(v, kStatusRow, 0);
    draw_status_text(v, status_text(v));
    set_cursor(v, kStatusRow, kStatusCursorCol);
}

void draw_status_initial(Viewer& v) {
    set_cursor(v, kStatusRow, 0);
    draw_status_text(v, status_text(v));
}

}  // namespace docview
