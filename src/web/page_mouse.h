// The page's pointer turned into what a PC mouse driver counts, by the terminal front end's
// rules: a left press held back for a moment so that a click reaches the driver as a press and
// its release together, the right button as it happens, and the wheel and drags as vertical
// motion of 16 mickeys per text row.
#pragma once

#include <array>
#include <optional>

#include "platform/sim_pc.h"

namespace docview::web {

// Mickeys a real driver counts for one 8-pixel text row of vertical motion.
inline constexpr int kMickeysPerRow = 16;
// A left press released within this moment is a click (PgDn); still held after it, it is a
// held press (Up). A polling PC would otherwise see nearly every click as a held press.
inline constexpr double kClickSettleMs = 200;

inline constexpr int kLeftButton = 0;
inline constexpr int kButtonCount = 3;

class PageMouse {
  public:
    void press(int button, int row, double now_ms, SimPc& pc);
    void release(int button, SimPc& pc);
    // The pointer is over `row` with a button held.
    void drag_to(int row, SimPc& pc);
    // One notch of the wheel: -1 up, +1 down.
    void wheel(int direction, SimPc& pc);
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
    std::optional<int> last_row_;
};

}  // namespace docview::web
