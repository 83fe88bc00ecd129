// Terminal mouse reports turned into what a PC mouse driver counts: button presses and
// releases, and vertical motion in mickeys (16 per text row, as a real driver counts them).
#pragma once

#include <array>
#include <optional>

#include "host/key_decoder.h"
#include "platform/sim_pc.h"

namespace docview::host {

// Mickeys a real driver counts for one 8-pixel text row of vertical motion.
inline constexpr int kMickeysPerRow = 16;

class MouseInput {
public:
    void apply(const MouseReport& report, SimPc& pc);

private:
    std::array<bool, 3> held_{};
    std::optional<int> last_row_;  // where the pointer was at the last press or drag report
};

}  // namespace docview::host
