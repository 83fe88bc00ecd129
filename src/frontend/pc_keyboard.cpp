// The scan code tables of the PC keyboard. F1-F10 and F11-F12 lie in separate runs of codes,
// and the Alt rows follow the keyboard's letter rows and its top row of digits.
#include "frontend/pc_keyboard.h"

#include <string_view>

namespace docview::frontend {
namespace {

struct PadScan {
    uint8_t plain;
    uint8_t ctrl;
    uint8_t alt;
};
constexpr PadScan kPadScan[] = {
    {0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
    {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F}, {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

struct FunctionRuns {
    uint8_t f1;   // F1 to F10 from here
    uint8_t f11;  // F11 and F12 from here
};
constexpr FunctionRuns kPlainF{0x3B, 0x85};
constexpr FunctionRuns kShiftF{0x54, 0x87};
constexpr FunctionRuns kCtrlF{0x5E, 0x89};
constexpr FunctionRuns kAltF{0x68, 0x8B};
constexpr int kLowFunctionKeys = 10;

struct AltRow {
    std::string_view keys;
    uint8_t first_scan;
};
constexpr AltRow kAltRows[] = {
    {"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}, {"1234567890-=", 0x78}};

char32_t upper(char32_t ch) {
    return ch >= U'a' && ch <= U'z' ? ch - U'a' + U'A' : ch;
}

}  // namespace

uint8_t pad_scan(PadKey key, KeyModifiers mods) {
    const PadScan& scan = kPadScan[static_cast<size_t>(key)];
    return mods.alt ? scan.alt : mods.ctrl ? scan.ctrl : scan.plain;
}

uint8_t function_scan(int n, KeyModifiers mods) {
    const FunctionRuns& runs = mods.alt     ? kAltF
                               : mods.ctrl  ? kCtrlF
                               : mods.shift ? kShiftF
                                            : kPlainF;
    bool low = n <= kLowFunctionKeys;
    return static_cast<uint8_t>(low ? runs.f1 + n - 1 : runs.f11 + n - kLowFunctionKeys - 1);
}

std::optional<uint8_t> alt_scan(char32_t ch) {
    ch = upper(ch);
    if (ch == 0 || ch > 0x7F) return std::nullopt;
    for (const AltRow& row : kAltRows) {
        size_t at = row.keys.find(static_cast<char>(ch));
        if (at != std::string_view::npos) return static_cast<uint8_t>(row.first_scan + at);
    }
    return std::nullopt;
}

std::optional<uint8_t> ctrl_letter(char32_t ch) {
    ch = upper(ch);
    if (ch < U'A' || ch > U'Z') return std::nullopt;
    return static_cast<uint8_t>(ch - U'A' + 1);
}

}  // namespace docview::frontend
