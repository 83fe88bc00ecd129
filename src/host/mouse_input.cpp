// The terminal reports cells; the PC's driver counts presses per button and motion since its
// last read. A drag is counted row by row, the wheel as one row of motion per notch.
#include "host/mouse_input.h"

namespace docview::host {

void MouseInput::apply(const MouseReport& report, SimPc& pc) {
    using Action = MouseReport::Action;
    switch (report.action) {
        case Action::press:
            if (report.button == kNoButton) return;
            if (!held_[static_cast<size_t>(report.button)]) pc.mouse_button_down(report.button);
            held_[static_cast<size_t>(report.button)] = true;
            last_row_ = report.row;
            return;
        case Action::release:
            for (int button = 0; button < static_cast<int>(held_.size()); ++button) {
                if (report.button != kNoButton && report.button != button) continue;
                if (held_[static_cast<size_t>(button)]) pc.mouse_button_up(button);
                held_[static_cast<size_t>(button)] = false;
            }
            return;
        case Action::motion:
            if (last_row_ && report.row != *last_row_) {
                pc.mouse_move(0, (report.row - *last_row_) * kMickeysPerRow);
            }
            last_row_ = report.row;
            return;
        case Action::wheel_up:
            pc.mouse_move(0, -kMickeysPerRow);
            return;
        case Action::wheel_down:
            pc.mouse_move(0, kMickeysPerRow);
            return;
    }
}

void MouseInput::apply_settled(const MouseReport& report, SimPc& pc, Clock::time_point now) {
    // Whatever comes next, a release above all, reaches the driver right after the held press,
    // before the PC polls again: a release makes the two a click.
    if (release_held_press(pc, now, true)) {
        apply(report, pc);
        return;
    }
    if (report.action == MouseReport::Action::press && report.button == 0) {
        held_press_ = report;
        held_since_ = now;
        return;
    }
    apply(report, pc);
}

std::optional<MouseInput::Clock::time_point> MouseInput::held_press_due() const {
    if (!held_press_) return std::nullopt;
    return held_since_ + kClickSettle;
}

bool MouseInput::release_held_press(SimPc& pc, Clock::time_point now, bool force) {
    if (!held_press_ || (!force && now < held_since_ + kClickSettle)) return false;
    MouseReport press = *held_press_;
    held_press_.reset();
    apply(press, pc);
    return true;
}

}  // namespace docview::host
