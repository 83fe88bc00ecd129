// The operations on the viewer state that every subsystem shares: the video segment of the
// display, hiding and restoring the cursor, and the exit that leaves the screen as it is.
#include "viewer/viewer_state.h"

#include <cstdlib>

namespace docview {

uint16_t video_segment(const Viewer& v) {
    return v.view.display_kind == DisplayKind::colour ? kColourVideoSegment : kMonoVideoSegment;
}

void hide_cursor(Viewer& v) {
    v.pc.set_cursor_shape(0x20, 0x00);
}

void restore_cursor_shape(Viewer& v) {
    v.pc.set_cursor_shape(v.view.saved_cursor_shape.start_line, v.view.saved_cursor_shape.end_line);
}

void exit_immediately(Viewer& v) {
    restore_cursor_shape(v);
    v.pc.terminate(0);
    std::abort();  // terminate never comes back; this only keeps a faulty platform from doing so
}

}  // namespace docview
