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

}  // namespace docview::host
