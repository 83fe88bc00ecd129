// The driver counts presses and releases per button and motion since its last read. Whatever
// follows a held-back press, a release above all, reaches the driver right after it, before
// the PC polls again: a release makes the two a click.
#include "frontend/mouse_gestures.h"

namespace docview::frontend {

void MouseGestures::press(int button, int row, double now_ms, SimPc& pc) {
    if (button < 0 || button >= kButtonCount) return;
    pass_held(pc);
    last_row_ = row;
    if (down_[static_cast<size_t>(button)]) return;
    down_[static_cast<size_t>(button)] = true;
    if (button == kLeftButton) {
        held_since_ms_ = now_ms;
        return;
    }
    pc.mouse_button_down(button);
}

void MouseGestures::release(int button, SimPc& pc) {
    if (button != kNoButton && (button < 0 || button >= kButtonCount)) return;
    pass_held(pc);
    for (int b = 0; b < kButtonCount; ++b) {
        if (button != kNoButton && button != b) continue;
        if (!down_[static_cast<size_t>(b)]) continue;
        down_[static_cast<size_t>(b)] = false;
        pc.mouse_button_up(b);
    }
}

void MouseGestures::move_to(int row, SimPc& pc) {
    pass_held(pc);
    if (last_row_ && row != *last_row_) pc.mouse_move(0, (row - *last_row_) * kMickeysPerRow);
    last_row_ = row;
}

void MouseGestures::wheel(int notches, SimPc& pc) {
    pass_held(pc);
    if (notches != 0) pc.mouse_move(0, notches * kMickeysPerRow);
}

void MouseGestures::before_key(SimPc& pc) {
    pass_held(pc);
}

std::optional<double> MouseGestures::due_ms() const {
    if (!held_since_ms_) return std::nullopt;
    return *held_since_ms_ + kClickSettleMs;
}

bool MouseGestures::settle(double now_ms, SimPc& pc) {
    if (!held_since_ms_ || now_ms < *held_since_ms_ + kClickSettleMs) return false;
    pass_held(pc);
    return true;
}

void MouseGestures::pass_held(SimPc& pc) {
    if (!held_since_ms_) return;
    held_since_ms_.reset();
    pc.mouse_button_down(kLeftButton);
}

}  // namespace docview::frontend
