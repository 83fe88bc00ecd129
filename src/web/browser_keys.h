// The browser's keys as the PC keyboard delivers them: a KeyboardEvent's key and code names
// and its modifiers mapped onto a byte, a scan code after a 0, or a character to type.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace docview::web {

struct BrowserKey {
    std::string_view key;   // KeyboardEvent.key: "PageDown", "F7", "a", "é"
    std::string_view code;  // KeyboardEvent.code: the key's place, "KeyA", "Digit1"
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
};

struct PcKeystroke {
    enum class Kind : uint8_t { byte, extended, text };
    Kind kind = Kind::byte;
    uint32_t value = 0;  // the byte, the scan code, or the Unicode character typed
    bool operator==(const PcKeystroke&) const = default;
};

// What the PC gets for the key; nothing for a key it has no keystroke for and for the keys
// the page leaves to the browser (Tab, Ctrl-C, the browser's own keys).
std::optional<PcKeystroke> pc_keystroke(const BrowserKey& key);

}  // namespace docview::web
