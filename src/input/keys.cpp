// Single keys: the keyboard first, then the mouse (left press, right press, vertical motion),
// each mouse action turned into the key it stands for.
#include "input/input.h"

namespace docview {
namespace {

constexpr uint16_t kMousePresent = 0xFFFF;
constexpr int16_t kMotionThreshold = 10;

}  // namespace

void init_mouse(Viewer& v) {
    if (v.pc.mouse_reset().status != kMousePresent) return;
    v.mouse_present = true;
    // Motion made before start-up does not count.
    v.pc.mouse_motion();
}

KeyCode get_key(Viewer& v) {
    for (;;) {
        if (v.pc.standard_input_status() == 0xFF) {
            uint8_t ch = v.pc.direct_console_input();
            if (ch != 0) return {KeyKind::character, ch};
            return {KeyKind::extended, v.pc.direct_console_input()};
        }
        if (!v.mouse_present) continue;
        ButtonPress left = v.pc.mouse_button_press(0);
        if (left.press_count != 0) {
            // Still held: Up; clicked and released: PgDn.
            return {KeyKind::extended, (left.button_state & 1) != 0 ? scan::up : scan::pg_dn};
        }
        if (v.pc.mouse_button_press(1).press_count != 0) return {KeyKind::extended, kEscCode};
        int16_t vertical = v.pc.mouse_motion().vertical;
        if (vertical > kMotionThreshold) return {KeyKind::extended, scan::down};
        if (vertical < -kMotionThreshold) return {KeyKind::extended, scan::up};
    }
}

}  // namespace docview
