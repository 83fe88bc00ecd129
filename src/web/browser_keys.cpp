// Keys are known by the name of what they do (key) where the PC has the same key, and by
// their place on the keyboard (code) for Alt with a letter or digit, where the browser's key
// name depends on the keyboard layout and on what the system makes of Alt.
#include "web/browser_keys.h"

#include <charconv>

#include "frontend/pc_keyboard.h"
#include "image/cp437.h"

namespace docview::web {
namespace {

using frontend::PadKey;
using Kind = PcKeystroke::Kind;

struct PadName {
    std::string_view key;
    PadKey pad;
};
constexpr PadName kPadNames[] = {
    {"ArrowUp", PadKey::up},       {"ArrowDown", PadKey::down}, {"ArrowLeft", PadKey::left},
    {"ArrowRight", PadKey::right}, {"Home", PadKey::home},      {"End", PadKey::end},
    {"PageUp", PadKey::pg_up},     {"PageDown", PadKey::pg_dn}, {"Insert", PadKey::insert},
    {"Delete", PadKey::del},
};
// F11 and F12 stay the browser's (full screen, its tools).
constexpr int kLastFunctionKey = 10;

// Keys the page leaves to the browser though the PC has them, as a reader of any web page
// expects: Tab and Shift-Tab move the focus (TAB is no command of the viewer's), Ctrl-C copies
// the selection, and find, print, save, reload, the address bar, the history and the zoom stay
// the browser's.
bool browsers_own(const BrowserKey& key) {
    if (key.key == "Tab" || key.key == "F5" || key.key == "F6") return true;
    if (key.alt && !key.ctrl && (key.key == "ArrowLeft" || key.key == "ArrowRight")) return true;
    if (!key.ctrl || key.alt) return false;
    constexpr std::string_view kCtrlKeys[] = {"c", "C", "f", "F", "p", "P", "s", "S",
                                              "r", "R", "l", "L", "+", "-", "=", "0"};
    for (std::string_view own : kCtrlKeys) {
        if (key.key == own) return true;
    }
    return false;
}

PcKeystroke byte(uint8_t b) {
    return {Kind::byte, b};
}
PcKeystroke extended(uint8_t scan) {
    return {Kind::extended, scan};
}

// "F1" to "F10": the number; nothing for any other name.
std::optional<int> function_number(std::string_view key) {
    if (key.size() < 2 || key[0] != 'F') return std::nullopt;
    int n = 0;
    auto [end, error] = std::from_chars(key.data() + 1, key.data() + key.size(), n);
    if (error != std::errc{} || end != key.data() + key.size() || key[1] == '0')
        return std::nullopt;
    if (n < 1 || n > kLastFunctionKey) return std::nullopt;
    return n;
}

// The one character of a key name that types one, else nothing.
std::optional<char32_t> single_character(std::string_view key) {
    size_t pos = 0;
    std::optional<char32_t> ch = utf8_decode(key, pos);
    if (!ch || pos != key.size()) return std::nullopt;
    return ch;
}

// Alt with the key at `code`: "KeyA" to "KeyZ", "Digit0" to "Digit9", "Minus", "Equal".
std::optional<uint8_t> alt_of_code(std::string_view code) {
    char32_t ch = 0;
    if (code.size() == 4 && code.starts_with("Key")) {
        ch = static_cast<unsigned char>(code[3]);
    } else if (code.size() == 6 && code.starts_with("Digit")) {
        ch = static_cast<unsigned char>(code[5]);
    } else if (code == "Minus") {
        ch = U'-';
    } else if (code == "Equal") {
        ch = U'=';
    } else {
        return std::nullopt;
    }
    return frontend::alt_scan(ch);
}

}  // namespace

std::optional<PcKeystroke> pc_keystroke(const BrowserKey& key) {
    if (browsers_own(key)) return std::nullopt;
    frontend::KeyModifiers mods{key.shift, key.alt, key.ctrl};
    if (std::optional<int> n = function_number(key.key))
        return extended(frontend::function_scan(*n, mods));
    for (const PadName& pad : kPadNames) {
        if (key.key == pad.key) return extended(frontend::pad_scan(pad.pad, mods));
    }
    if (key.alt && !key.ctrl) {
        if (std::optional<uint8_t> scan = alt_of_code(key.code)) return extended(*scan);
        if (key.key == "Backspace") return extended(frontend::kAltBackspaceScan);
        if (key.key == "Enter") return extended(frontend::kAltEnterScan);
    }
    if (key.key == "Enter") return byte(frontend::kEnterByte);
    if (key.key == "Backspace") return byte(frontend::kBackspaceByte);
    if (key.key == "Escape") return byte(frontend::kEscByte);
    std::optional<char32_t> ch = single_character(key.key);
    if (!ch) return std::nullopt;
    if (key.ctrl && !key.alt) {
        if (std::optional<uint8_t> control = frontend::ctrl_letter(*ch)) return byte(*control);
        return std::nullopt;
    }
    if (key.ctrl || key.alt || key.meta) return std::nullopt;
    return PcKeystroke{Kind::text, static_cast<uint32_t>(*ch)};
}

}  // namespace docview::web
