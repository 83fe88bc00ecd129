// Print, clone to a text file, and the hard copy of the start-up switch.
#pragma once

#include <cstdint>

#include "platform/screen_cells.h"
#include "viewer/viewer_state.h"

namespace docview {

// Writes every record, TABs expanded, each followed by CR LF. A failed write ends the program
// with "DOS Write Error."; with `check_every_write` a short write or a failed line end does too.
void write_all_lines(Viewer& v, uint16_t handle, bool check_every_write);
KeyCode print_document(Viewer& v);
KeyCode clone_to_disk(Viewer& v);
[[noreturn]] void hard_copy(Viewer& v);
// Whether the screen (its cells and the cursor's place) is the print or the clone question,
// which waits for a y or n; for a front end that offers the answers as buttons.
bool yes_no_question_shown(const ScreenCells& cells, const CursorInfo& cursor);

}  // namespace docview
