// The browser's key names and modifiers against what the PC keyboard delivers for the same
// keys, and the keys the page leaves to the browser.
#include "web/browser_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace docview::web {
namespace {

using Kind = PcKeystroke::Kind;

struct KeyCase {
    const char* name;
    BrowserKey key;
    std::optional<PcKeystroke> stroke;
};

constexpr bool kShift = true;

BrowserKey plain(std::string_view key, std::string_view code = "") {
    return {key, code};
}
BrowserKey shifted(std::string_view key) {
    return {key, "", kShift};
}
BrowserKey ctrl(std::string_view key, std::string_view code = "") {
    return {key, code, false, true};
}
BrowserKey alt(std::string_view key, std::string_view code = "") {
    return {key, code, false, false, true};
}
PcKeystroke ext(uint32_t scan) {
    return {Kind::extended, scan};
}
PcKeystroke byte(uint32_t b) {
    return {Kind::byte, b};
}
PcKeystroke text(char32_t ch) {
    return {Kind::text, static_cast<uint32_t>(ch)};
}

class BrowserKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BrowserKeysTest, GivesThePcKeystroke) {
    EXPECT_EQ(pc_keystroke(GetParam().key), GetParam().stroke);
}

const KeyCase kCases[] = {
    {"PageDown", plain("PageDown"), ext(0x51)},
    {"PageUp", plain("PageUp"), ext(0x49)},
    {"Home", plain("Home"), ext(0x47)},
    {"ArrowLeft", plain("ArrowLeft"), ext(0x4B)},
    {"Delete", plain("Delete"), ext(0x53)},
    {"CtrlEnd", ctrl("End"), ext(0x75)},
    {"AltPageUp", alt("PageUp"), ext(0x99)},
    {"F1", plain("F1"), ext(0x3B)},
    {"F10", plain("F10"), ext(0x44)},
    {"ShiftF4", shifted("F4"), ext(0x57)},
    {"CtrlF2", ctrl("F2"), ext(0x5F)},
    {"AltF10", alt("F10"), ext(0x71)},
    // F11 and F12 are the browser's; so are names that only start like a function key.
    {"F11IsTheBrowsers", plain("F11"), std::nullopt},
    {"F0IsNoKey", plain("F0"), std::nullopt},
    {"F01IsNoKey", plain("F01"), std::nullopt},
    // Alt with a letter or digit by the key's place, whatever the layout makes of it.
    {"AltH", alt("h", "KeyH"), ext(0x23)},
    {"AltFOnAnotherLayout", alt("ƒ", "KeyF"), ext(0x21)},
    {"Alt1", alt("1", "Digit1"), ext(0x78)},
    {"Alt0", alt("0", "Digit0"), ext(0x81)},
    {"AltEqual", alt("=", "Equal"), ext(0x83)},
    {"AltBackspace", alt("Backspace", "Backspace"), ext(0x0E)},
    {"AltComma", alt(",", "Comma"), std::nullopt},
    {"Enter", plain("Enter", "Enter"), byte(0x0D)},
    {"Backspace", plain("Backspace"), byte(0x08)},
    {"Escape", plain("Escape"), byte(0x1B)},
    // The keys a web page leaves to the browser: focus, copy, find, print, save, reload, the
    // address bar, the history, zoom.
    {"TabMovesFocus", plain("Tab"), std::nullopt},
    {"ShiftTabMovesFocus", shifted("Tab"), std::nullopt},
    {"CtrlCCopies", ctrl("c", "KeyC"), std::nullopt},
    {"CtrlFFinds", ctrl("f", "KeyF"), std::nullopt},
    {"CtrlShiftPPrints", {"P", "KeyP", true, true}, std::nullopt},
    {"CtrlSSaves", ctrl("s", "KeyS"), std::nullopt},
    {"CtrlRReloads", ctrl("r", "KeyR"), std::nullopt},
    {"CtrlLAddressBar", ctrl("l", "KeyL"), std::nullopt},
    {"F5Reloads", plain("F5"), std::nullopt},
    {"CtrlF5Reloads", ctrl("F5"), std::nullopt},
    {"F6AddressBar", plain("F6"), std::nullopt},
    {"AltLeftGoesBack", alt("ArrowLeft"), std::nullopt},
    {"AltRightGoesForward", alt("ArrowRight"), std::nullopt},
    {"CtrlPlusZooms", ctrl("+", "Equal"), std::nullopt},
    {"CtrlZeroZooms", ctrl("0", "Digit0"), std::nullopt},
    {"CtrlLeftIsThePcs", ctrl("ArrowLeft"), ext(0x73)},
    {"AltUpIsThePcs", alt("ArrowUp"), ext(0x98)},
    {"CtrlDIsThePcs", ctrl("d", "KeyD"), byte(0x04)},
    {"CtrlA", ctrl("a", "KeyA"), byte(0x01)},
    {"CtrlShiftZ", {"Z", "KeyZ", true, true}, byte(0x1A)},
    {"CtrlDigitIsTheBrowsers", ctrl("1", "Digit1"), std::nullopt},
    {"Letter", plain("y", "KeyY"), text(U'y')},
    {"ShiftedLetter", shifted("Y"), text(U'Y')},
    {"Accented", plain("é"), text(U'é')},
    {"Space", plain(" ", "Space"), text(U' ')},
    {"MetaLetterIsTheBrowsers", {"c", "KeyC", false, false, false, true}, std::nullopt},
    // AltGr is Ctrl and Alt together: its characters are none of the PC's keys here.
    {"AltGrIsTheBrowsers", {"@", "KeyQ", false, true, true}, std::nullopt},
    {"DeadKey", plain("Dead"), std::nullopt},
    {"Shift", shifted("Shift"), std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Keys, BrowserKeysTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeyCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace docview::web
