// A pointer's gestures turned into what a PC mouse driver counts, the same for every front end:
// a left press held back for a moment so that a click reaches the driver as a press and its
// release together, the other buttons as they happen, and drags and the wheel as vertical
// motion of 16 mickeys per text row. Each front end passes its own clock in milliseconds.
#pragma once

#include <array>
#include <optional>

#include "platform/sim_pc.h"

namespace docview::frontend {

// The PC's own numbering of mouse buttons.
inline constexpr int kLeftButton = 0;
inline constexpr int kRightButton = 1;
inline constexpr int kMiddleButton = 2;
inline constexpr int kButtonCount = 3;
inline constexpr int kNoButton = -1;  // a release that does not say which button

// Mickeys a real driver counts for one 8-pixel text row of vertical motion.
inline constexpr int kMickeysPerRow = 16;

// A left press is held back for this moment before the driver counts it. A polling PC asks its
// driver many times between a person's press and release, so it would read nearly every click
// as a press still held (Up). A release within this moment makes the press a click, counted
// together with its release (PgDn); a button still down after it is a held press.
inline constexpr double kClickSettleMs = 200;

class MouseGestures {
  public:
    // A button goes down over text row `row`; a press of a button already down is none.
    void press(int button, int row, double now_ms, SimPc& pc);
    // A button comes up; kNoButton: every button that is down.
    void release(int button, SimPc& pc);
    // The pointer is over `row`: with a button down, a drag of the rows moved since.
    void move_to(int row, SimPc& pc);
    // Notches of the wheel: negative up, positive down.
    void wheel(int notches, SimPc& pc);
    // A key reaches the PC: a held-back press goes first, as it came first.
    void before_key(SimPc& pc);
    // When the held-back press is due, if one waits.
    std::optional<double> due_ms() const;
    // Passes a held-back press whose moment is over; true if it did.
    bool settle(double now_ms, SimPc& pc);

  private:
    void pass_held(SimPc& pc);

    std::optional<double> held_since_ms_;
    std::array<bool, kButtonCount> down_{};
    std::optional<int> last_row_;  // where the pointer was at the last press or drag
};

}  // namespace docview::frontend
