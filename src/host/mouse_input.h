// Terminal mouse reports turned into what a PC mouse driver counts: button presses and
// releases, and vertical motion in mickeys (16 per text row, as a real driver counts them).
#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "host/key_decoder.h"
#include "platform/sim_pc.h"

namespace docview::host {

// Mickeys a real driver counts for one 8-pixel text row of vertical motion.
inline constexpr int kMickeysPerRow = 16;

// A left press is held back for a moment before the driver counts it. A polling PC asks its
// driver many times between a person's press and release, so it would read nearly every
// click as a press still held (Up). A release within this moment makes the press a click,
// counted together with its release (PgDn); a button still down after it is a held press.
inline constexpr std::chrono::milliseconds kClickSettle{200};

class MouseInput {
  public:
    using Clock = std::chrono::steady_clock;

    // Passes a report to the driver at once.
    void apply(const MouseReport& report, SimPc& pc);
    // Passes a report to the driver, holding a left press back for the settle moment.
    void apply_settled(const MouseReport& report, SimPc& pc, Clock::time_point now);
    // When a held-back press is due, if one is held.
    std::optional<Clock::time_point> held_press_due() const;
    // Passes a held-back press whose moment is over (or, with `force`, any); true if it did.
    bool release_held_press(SimPc& pc, Clock::time_point now, bool force = false);

  private:
    std::optional<MouseReport> held_press_;
    Clock::time_point held_since_{};
    std::array<bool, 3> held_{};
    std::optional<int> last_row_;  // where the pointer was at the last press or drag report
};

}  // namespace docview::host
