// Terminal key and mouse sequences (xterm, tmux and screen, the Linux console, rxvt) decoded to
// the bytes DOS delivers for the same keys on a PC keyboard, and to mouse reports.
#include "host/key_decoder.h"

#include <charconv>

#include "frontend/pc_keyboard.h"
#include "image/cp437.h"

namespace docview::host {
namespace {

// The bytes a terminal sends; what DOS delivers for them is the PC keyboard's.
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDel = 0x7F;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
// X10 mouse reports add 32 to the button and 33 to each 0-based coordinate.
constexpr int kX10ButtonBias = 32;
constexpr int kX10CoordBias = 33;
constexpr size_t kX10ReportBytes = 6;  // ESC [ M b x y

using frontend::KeyModifiers;
using frontend::PadKey;

// xterm's modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4 | meta 8); meta counts as Alt.
KeyModifiers modifiers_from(int param, bool alt) {
    int bits = param > 1 ? param - 1 : 0;
    return {(bits & 1) != 0, alt || (bits & 10) != 0, (bits & 4) != 0};
}

InputEvent pad_key(PadKey key, KeyModifiers mods) {
    return InputEvent::extended(frontend::pad_scan(key, mods));
}

InputEvent function_key(int n, KeyModifiers mods) {
    return InputEvent::extended(frontend::function_scan(n, mods));
}

uint8_t byte_at(std::string_view bytes, size_t i) {
    return static_cast<uint8_t>(bytes[i]);
}

// A byte that needs no sequence: the control keys as DOS delivers them, ASCII as it is.
InputEvent single_byte(uint8_t b) {
    if (b == kDel || b == kBackspace) return InputEvent::character(frontend::kBackspaceByte);
    if (b == kCr || b == kLf) return InputEvent::character(frontend::kEnterByte);
    if (b == 0) return InputEvent::extended(frontend::kCtrl2Scan);
    return InputEvent::character(b);
}

// Numbers of a CSI parameter string, empty ones as 0; sub-parameters after ':' are skipped.
std::vector<int> parse_params(std::string_view text) {
    std::vector<int> params;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view field = text.substr(pos, end - pos);
        field = field.substr(0, field.find(':'));
        int value = 0;
        std::from_chars(field.data(), field.data() + field.size(), value);
        params.push_back(value);
        pos = end + 1;
    }
    return params;
}

int param(const std::vector<int>& params, size_t i) {
    return i < params.size() ? params[i] : 0;
}

std::optional<InputEvent> mouse_event(int code, int row, int col, bool released) {
    MouseReport report;
    report.row = row;
    report.col = col;
    if ((code & 64) != 0) {
        int wheel = code & 3;  // 2 and 3: the sideways wheel, which the PC's mouse lacks
        if (wheel > 1) return std::nullopt;
        report.action =
            wheel == 0 ? MouseReport::Action::wheel_up : MouseReport::Action::wheel_down;
        return InputEvent::pointer(report);
    }
    static constexpr int kPcButton[] = {kLeftButton, kMiddleButton, kRightButton, kNoButton};
    report.button = kPcButton[code & 3];
    if ((code & 32) != 0) {
        report.action = MouseReport::Action::motion;
    } else if (released || report.button == kNoButton) {
        report.action = MouseReport::Action::release;
    } else {
        report.action = MouseReport::Action::press;
    }
    return InputEvent::pointer(report);
}

std::optional<InputEvent> tilde_key(int code, KeyModifiers mods) {
    switch (code) {
        case 1:
        case 7:
            return pad_key(PadKey::home, mods);
        case 2:
            return pad_key(PadKey::insert, mods);
        case 3:
            return pad_key(PadKey::del, mods);
        case 4:
        case 8:
            return pad_key(PadKey::end, mods);
        case 5:
            return pad_key(PadKey::pg_up, mods);
        case 6:
            return pad_key(PadKey::pg_dn, mods);
        default:
            break;
    }
    if (code >= 11 && code <= 15) return function_key(code - 10, mods);
    if (code >= 17 && code <= 21) return function_key(code - 11, mods);
    if (code == 23 || code == 24) return function_key(code - 12, mods);
    return std::nullopt;  // bracketed paste marks and the like
}

// The keys that end in a letter, after CSI or SS3.
std::optional<InputEvent> letter_key(uint8_t final, KeyModifiers mods) {
    switch (final) {
        case 'A':
            return pad_key(PadKey::up, mods);
        case 'B':
            return pad_key(PadKey::down, mods);
        case 'C':
            return pad_key(PadKey::right, mods);
        case 'D':
            return pad_key(PadKey::left, mods);
        case 'H':
            return pad_key(PadKey::home, mods);
        case 'F':
            return pad_key(PadKey::end, mods);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return function_key(final - 'P' + 1, mods);
        case 'Z':
            return InputEvent::extended(frontend::kShiftTabScan);
        case 'M':
            return InputEvent::character(frontend::kEnterByte);  // keypad Enter in application mode
        default:
            return std::nullopt;
    }
}

// ESC and one more key: Alt with that key, or Esc followed by it when the PC has no such key.
DecodeStep alt_with(std::string_view bytes) {
    uint8_t c = byte_at(bytes, 1);
    if (auto scan = frontend::alt_scan(c)) return {2, InputEvent::extended(*scan)};
    if (c == kDel || c == kBackspace) return {2, InputEvent::extended(frontend::kAltBackspaceScan)};
    if (c == kCr) return {2, InputEvent::extended(frontend::kAltEnterScan)};
    return {1, InputEvent::character(frontend::kEscByte)};
}

// An escape sequence whose end has not arrived: wait for it, or, with nothing more to come,
// take ESC as a key of its own (with the byte after it, Alt and that key).
DecodeStep unfinished(std::string_view bytes, bool more_may_come) {
    if (more_may_come) return {0, std::nullopt};
    if (bytes.size() >= 2) return alt_with(bytes);
    return {1, InputEvent::character(frontend::kEscByte)};
}

// ESC [ ... : cursor and function keys with xterm modifiers, the Linux console's F1-F5, and
// mouse reports in the SGR and the X10 encoding. `alt` is set for an ESC-prefixed sequence.
DecodeStep decode_csi(std::string_view bytes, bool more_may_come, bool alt) {
    if (bytes.size() < 3) return unfinished(bytes, more_may_come);
    uint8_t third = byte_at(bytes, 2);
    if (third == '[') {  // Linux console: ESC [ [ A to ESC [ [ E
        if (bytes.size() < 4) return unfinished(bytes, more_may_come);
        uint8_t key = byte_at(bytes, 3);
        if (key >= 'A' && key <= 'E') return {4, function_key(key - 'A' + 1, {false, alt, false})};
        return {4, std::nullopt};
    }
    if (third == 'M') {  // X10 mouse: ESC [ M and three biased bytes
        if (bytes.size() < kX10ReportBytes) return unfinished(bytes, more_may_come);
        return {kX10ReportBytes,
                mouse_event(byte_at(bytes, 3) - kX10ButtonBias, byte_at(bytes, 5) - kX10CoordBias,
                            byte_at(bytes, 4) - kX10CoordBias, false)};
    }
    size_t i = 2;
    while (i < bytes.size() && byte_at(bytes, i) >= 0x30 && byte_at(bytes, i) <= 0x3F) ++i;
    size_t params_end = i;
    while (i < bytes.size() && byte_at(bytes, i) >= 0x20 && byte_at(bytes, i) <= 0x2F) ++i;
    if (i == bytes.size()) return unfinished(bytes, more_may_come);
    uint8_t final = byte_at(bytes, i);
    // A byte that cannot end a sequence cuts it off; it is decoded as a key of its own.
    if (final < 0x40 || final > 0x7E) return {i, std::nullopt};
    DecodeStep step{i + 1, std::nullopt};
    std::string_view text = bytes.substr(2, params_end - 2);
    if (text.starts_with('<')) {
        std::vector<int> p = parse_params(text.substr(1));
        if ((final == 'M' || final == 'm') && p.size() >= 3) {
            step.event = mouse_event(p[0], p[2] - 1, p[1] - 1, final == 'm');
        }
        return step;
    }
    std::vector<int> p = parse_params(text);
    if (final == '~') {
        step.event = tilde_key(param(p, 0), modifiers_from(param(p, 1), alt));
    } else if (final != 'M') {
        step.event = letter_key(final, modifiers_from(param(p, 1), alt));
    }
    return step;
}

// ESC O x: cursor and function keys in application mode.
DecodeStep decode_ss3(std::string_view bytes, bool more_may_come, bool alt) {
    size_t i = 2;
    while (i < bytes.size() && byte_at(bytes, i) >= '0' && byte_at(bytes, i) <= '9') ++i;
    if (i == bytes.size()) return unfinished(bytes, more_may_come);
    int modifier_param = 0;
    std::from_chars(bytes.data() + 2, bytes.data() + i, modifier_param);
    return {i + 1, letter_key(byte_at(bytes, i), modifiers_from(modifier_param, alt))};
}

DecodeStep decode_escape(std::string_view bytes, bool more_may_come) {
    if (bytes.size() < 2) return unfinished(bytes, more_may_come);
    uint8_t second = byte_at(bytes, 1);
    if (second == '[') return decode_csi(bytes, more_may_come, false);
    if (second == 'O') return decode_ss3(bytes, more_may_come, false);
    if (second != kEsc) return alt_with(bytes);
    // ESC ESC: Alt with a key that sends a sequence, or Esc typed twice.
    if (bytes.size() < 3) {
        if (more_may_come) return {0, std::nullopt};
        return {1, InputEvent::character(frontend::kEscByte)};
    }
    uint8_t third = byte_at(bytes, 2);
    if (third != '[' && third != 'O') return {1, InputEvent::character(frontend::kEscByte)};
    std::string_view inner = bytes.substr(1);
    DecodeStep step = third == '[' ? decode_csi(inner, more_may_come, true)
                                   : decode_ss3(inner, more_may_come, true);
    if (step.used == 0) return step;
    if (step.used == 1 || (step.event && step.event->kind == InputEvent::Kind::mouse)) {
        return {1, InputEvent::character(frontend::kEscByte)};  // no key sequence after all
    }
    return {step.used + 1, step.event};
}

// A byte above 0x7F: UTF-8 text converted to code page 437, or, when it is no UTF-8, a
// terminal that sends Alt as the eighth bit.
DecodeStep decode_high(std::string_view bytes, bool more_may_come) {
    size_t pos = 0;
    if (std::optional<char32_t> ch = utf8_decode(bytes, pos)) {
        std::optional<uint8_t> byte = unicode_to_cp437(*ch);
        if (byte && *byte != 0) return {pos, InputEvent::character(*byte)};
        return {pos, std::nullopt};  // no code page 437 glyph: dropped
    }
    uint8_t lead = byte_at(bytes, 0);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (more_may_come && bytes.size() < length) {
        bool continuation = true;
        for (size_t i = 1; i < bytes.size(); ++i)
            continuation &= (byte_at(bytes, i) & 0xC0) == 0x80;
        if (continuation) return {0, std::nullopt};
    }
    if (auto scan = frontend::alt_scan(lead & 0x7F)) return {1, InputEvent::extended(*scan)};
    return {1, std::nullopt};
}

}  // namespace

DecodeStep decode_next(std::string_view bytes, bool more_may_come) {
    uint8_t b = byte_at(bytes, 0);
    if (b == kEsc) return decode_escape(bytes, more_may_come);
    if (b >= 0x80) return decode_high(bytes, more_may_come);
    return {1, single_byte(b)};
}

std::vector<InputEvent> KeyDecoder::feed(std::string_view bytes) {
    held_.append(bytes);
    return drain(true);
}

std::vector<InputEvent> KeyDecoder::flush() {
    return drain(false);
}

std::vector<InputEvent> KeyDecoder::drain(bool more_may_come) {
    std::vector<InputEvent> events;
    size_t pos = 0;
    while (pos < held_.size()) {
        DecodeStep step = decode_next(std::string_view(held_).substr(pos), more_may_come);
        if (step.used == 0) break;
        pos += step.used;
        if (step.event) events.push_back(*step.event);
    }
    held_.erase(0, pos);
    return events;
}

}  // namespace docview::host
