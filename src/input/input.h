// Keyboard and mouse input: single keys with mouse actions turned into keys, and the one-line
// input field of the prompts.
#pragma once

#include "viewer/viewer_state.h"

namespace docview {

void init_mouse(Viewer& v);
// Waits for a key, a mouse press or vertical mouse motion past the threshold.
KeyCode get_key(Viewer& v);
// Edits `field` in place from the keyboard; returns true when the input ended with Esc.
bool read_field(Viewer& v, InputField& field);

}  // namespace docview
