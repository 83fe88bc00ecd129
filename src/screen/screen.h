// Screen output: the two page renderers, the status line and console writes, the help window.
#pragma once

#include <cstdint>

#include "platform/screen_cells.h"
#include "viewer/viewer_state.h"

namespace docview {

void render_page_direct(Viewer& v);
void render_page_stdout(Viewer& v);
void clear_text_area(Viewer& v);
// Draws one record from byte offset `cell_offset` of video memory; returns the attribute the
// emphasis marks leave current.
uint8_t draw_line_direct(Viewer& v, const LineRecord& record, uint16_t cell_offset,
                         uint8_t current_attr);
void wait_retrace(Viewer& v);
// Stores one cell (character, attribute) at a byte offset of the display's video memory; a
// cell beyond the 80x25 screen is dropped.
void put_cell(Viewer& v, uint32_t cell_offset, uint8_t ch, uint8_t attr);

void set_cursor(Viewer& v, uint8_t row, uint8_t col);
void write_stdout(Viewer& v, const uint8_t* bytes, uint16_t count);
void write_stdout(Viewer& v, const char* text, uint16_t count);
void draw_status_text(Viewer& v, const uint8_t* text);
void show_status_line(Viewer& v);
void draw_status_initial(Viewer& v);

// The help box; returns the key the dispatcher goes on with (extended, code 0).
KeyCode show_help(Viewer& v);

}  // namespace docview
