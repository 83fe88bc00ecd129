// The PC keyboard as its BIOS reports keys: the bytes of the keys that give a character, and
// the scan codes of those that give 0 and a code (the cursor pad, the function keys with their
// modifiers, Alt with a letter or digit). Every front end maps its own key names onto these.
#pragma once

#include <cstdint>
#include <optional>

namespace docview::frontend {

// Keys that DOS delivers as one byte.
inline constexpr uint8_t kEscByte = 0x1B;
inline constexpr uint8_t kBackspaceByte = 0x08;
inline constexpr uint8_t kEnterByte = 0x0D;

// Keys that DOS delivers as 0 and a scan code. DOS can deliver no NUL character: the PC
// keyboard gives 0 and scan code 3 for Ctrl-2 (Ctrl-@).
inline constexpr uint8_t kCtrl2Scan = 0x03;
inline constexpr uint8_t kShiftTabScan = 0x0F;
inline constexpr uint8_t kAltBackspaceScan = 0x0E;
inline constexpr uint8_t kAltEnterScan = 0x1C;

struct KeyModifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

enum class PadKey : uint8_t { up, down, left, right, home, end, pg_up, pg_dn, insert, del };

// A cursor-pad key alone (Shift leaves it as it is), with Ctrl, or with Alt, as the BIOS of an
// enhanced keyboard reports it. Alt wins over Ctrl.
uint8_t pad_scan(PadKey key, KeyModifiers mods);

// F1 to F12 (`n` from 1) alone, with Shift, Ctrl or Alt; Alt wins over Ctrl, Ctrl over Shift.
uint8_t function_scan(int n, KeyModifiers mods);

// Alt with a letter (either case), a digit, '-' or '=': that key's scan code; the BIOS ignores
// Shift here. Nothing for any other character.
std::optional<uint8_t> alt_scan(char32_t ch);

// Ctrl with a letter (either case): its control byte, 1 for A to 26 for Z.
std::optional<uint8_t> ctrl_letter(char32_t ch);

}  // namespace docview::frontend
