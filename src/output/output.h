// Print, clone to a text file, and the hard copy of the start-up switch.
#pragma once

#include <cstdint>

#include "viewer/viewer_state.h"

namespace docview {

// Writes every record, TABs expanded, each followed by CR LF. A failed write ends the program
// with "DOS Write Error."; with `check_every_write` a short write or a failed line end does too.
void write_all_lines(Viewer& v, uint16_t handle, bool check_every_write);
KeyCode print_document(Viewer& v);
KeyCode clone_to_disk(Viewer& v);
[[noreturn]] void hard_copy(Viewer& v);

}  // namespace docview
