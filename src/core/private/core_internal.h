// What the start-up, the dispatcher and the page jump share inside core/: the main loop, the
// screen operations of the exits, and the two page-position steps of a character key.
#pragma once

#include <cstdint>

#include "viewer/viewer_state.h"

namespace docview {

[[noreturn]] void main_loop(Viewer& v);
void clear_screen(Viewer& v);
// Resets the screen to the DOS colours and ends the run with code 0.
[[noreturn]] void exit_viewer(Viewer& v);
// The page top for a candidate line: kept when past the last line, 0 when before the first.
uint16_t clamp_top(const Viewer& v, int16_t candidate);
// A character key that is no command: the page jump on a digit, else a page back.
uint16_t handle_text_key(Viewer& v, KeyCode key);

}  // namespace docview
