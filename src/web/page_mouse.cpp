// Presses and releases are counted per button by the driver; a drag moves the pointer row by
// row, and each row is 16 mickeys, which passes the viewer's motion threshold.
#include "web/page_mouse.h"

namespace docview::web {

void PageMouse::press(int button, int row, double now_ms, SimPc& pc) {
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

void PageMouse::release(int button, SimPc& pc) {
    if (button < 0 || button >= kButtonCount || !down_[static_cast<size_t>(button)]) return;
    // A release right after a held-back press makes the two a click.
    if (button == kLeftButton) pass_held(pc);
    down_[static_cast<size_t>(button)] = false;
    pc.mouse_button_up(button);
}

void PageMouse::drag_to(int row, SimPc& pc) {
    pass_held(pc);
    if (last_row_ && row != *last_row_) pc.mouse_move(0, (row - *last_row_) * kMickeysPerRow);
    last_row_ = row;
}

void PageMouse::wheel(int direction, SimPc& pc) {
    pass_held(pc);
    pc.mouse_move(0, direction < 0 ? -kMickeysPerRow : kMickeysPerRow);
}

void PageMouse::before_key(SimPc& pc) {
    pass_held(pc);
}

std::optional<double> PageMouse::due_ms() const {
    if (!held_since_ms_) return std::nullopt;
    return *held_since_ms_ + kClickSettleMs;
}

bool PageMouse::settle(double now_ms, SimPc& pc) {
    if (!held_since_ms_ || now_ms < *held_since_ms_ + kClickSettleMs) return false;
    pass_held(pc);
    return true;
}

void PageMouse::pass_held(SimPc& pc) {
    if (!held_since_ms_) return;
    held_since_ms_.reset();
    pc.mouse_button_down(kLeftButton);
}

}  // namespace docview::web
