// Turns the bytes a terminal sends for keys and mouse actions into what the PC sees: for a key,
// the bytes DOS delivers (one character, or 0 and a scan code); for the mouse, its reports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/mouse_gestures.h"

namespace docview::host {

using frontend::kLeftButton;
using frontend::kMiddleButton;
using frontend::kNoButton;
using frontend::kRightButton;

struct MouseReport {
    enum class Action : uint8_t { press, release, motion, wheel_up, wheel_down };
    Action action = Action::press;
    int button = kNoButton;  // PC numbering; for motion, the button held (kNoButton: none)
    int row = 0;             // 0-based terminal cell
    int col = 0;
    bool operator==(const MouseReport&) const = default;
};

struct InputEvent {
    enum class Kind : uint8_t { key, mouse };
    Kind kind = Kind::key;
    // A key as DOS delivers it: a character byte, or 0 followed by the scan code.
    std::array<uint8_t, 2> key{};
    uint8_t key_length = 0;
    MouseReport mouse{};

    static InputEvent character(uint8_t code) { return {Kind::key, {code, 0}, 1, {}}; }
    static InputEvent extended(uint8_t scan) { return {Kind::key, {0, scan}, 2, {}}; }
    static InputEvent pointer(MouseReport report) { return {Kind::mouse, {}, 0, report}; }
    bool operator==(const InputEvent&) const = default;
};

// What the front of a byte sequence decodes to.
struct DecodeStep {
    size_t used = 0;                  // 0: the start of a sequence that further bytes may complete
    std::optional<InputEvent> event;  // nothing for a sequence that stands for no PC key
};

// Decodes the first event of `bytes` (not empty). With `more_may_come` false, a sequence that
// has only begun is taken as the keys typed so far: a lone ESC is the Esc key.
DecodeStep decode_next(std::string_view bytes, bool more_may_come);

// Holds the bytes of a sequence cut between two reads until it is complete or the escape delay
// runs out.
class KeyDecoder {
  public:
    std::vector<InputEvent> feed(std::string_view bytes);
    // The escape delay ran out, or input ended: whatever is held counts as typed.
    std::vector<InputEvent> flush();
    bool holding() const { return !held_.empty(); }

  private:
    std::vector<InputEvent> drain(bool more_may_come);
    std::string held_;
};

}  // namespace docview::host
