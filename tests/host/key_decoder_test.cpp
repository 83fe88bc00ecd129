// The terminal's key and mouse sequences against the bytes DOS delivers for the same keys, and
// sequences cut between two reads or left unfinished when the escape delay runs out.
#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace docview::host {
namespace {

using Events = std::vector<InputEvent>;
using Action = MouseReport::Action;

InputEvent ch(uint8_t code) {
    return InputEvent::character(code);
}
InputEvent ext(uint8_t scan) {
    return InputEvent::extended(scan);
}
InputEvent mouse(Action action, int button, int row, int col) {
    return InputEvent::pointer({action, button, row, col});
}

// Everything the bytes give when they arrive in one read and nothing follows.
Events decode_all(const std::string& bytes) {
    KeyDecoder decoder;
    Events events = decoder.feed(bytes);
    Events rest = decoder.flush();
    events.insert(events.end(), rest.begin(), rest.end());
    return events;
}

struct KeyCase {
    const char* name;
    std::string bytes;
    Events expected;
};

class KeyDecoderTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTest, GivesTheDosBytes) {
    EXPECT_EQ(decode_all(GetParam().bytes), GetParam().expected);
}

const KeyCase kKeyCases[] = {
    // The navigation keys in each terminal's spelling: xterm, application mode, VT220, rxvt.
    {"PgUp", "\x1b[5~", {ext(0x49)}},
    {"PgDn", "\x1b[6~", {ext(0x51)}},
    {"HomeXterm", "\x1b[H", {ext(0x47)}},
    {"HomeApplication", "\x1bOH", {ext(0x47)}},
    {"HomeVt220", "\x1b[1~", {ext(0x47)}},
    {"HomeRxvt", "\x1b[7~", {ext(0x47)}},
    {"EndXterm", "\x1b[F", {ext(0x4F)}},
    {"EndVt220", "\x1b[4~", {ext(0x4F)}},
    {"EndRxvt", "\x1b[8~", {ext(0x4F)}},
    {"Up", "\x1b[A", {ext(0x48)}},
    {"UpApplication", "\x1bOA", {ext(0x48)}},
    {"Down", "\x1b[B", {ext(0x50)}},
    {"Left", "\x1b[D", {ext(0x4B)}},
    {"Right", "\x1b[C", {ext(0x4D)}},
    {"Insert", "\x1b[2~", {ext(0x52)}},
    {"Delete", "\x1b[3~", {ext(0x53)}},
    // Function keys F1-F10: 0x3B to 0x44.
    {"F1Xterm", "\x1bOP", {ext(0x3B)}},
    {"F1Vt220", "\x1b[11~", {ext(0x3B)}},
    {"F1LinuxConsole", "\x1b[[A", {ext(0x3B)}},
    {"F2", "\x1bOQ", {ext(0x3C)}},
    {"F4", "\x1bOS", {ext(0x3E)}},
    {"F5", "\x1b[15~", {ext(0x3F)}},
    {"F6", "\x1b[17~", {ext(0x40)}},
    {"F7", "\x1b[18~", {ext(0x41)}},
    {"F8", "\x1b[19~", {ext(0x42)}},
    {"F9", "\x1b[20~", {ext(0x43)}},
    {"F10", "\x1b[21~", {ext(0x44)}},
    {"F11", "\x1b[23~", {ext(0x85)}},
    // Modifiers as xterm reports them, scan codes as the BIOS gives them.
    {"ShiftUpIsUp", "\x1b[1;2A", {ext(0x48)}},
    {"CtrlHome", "\x1b[1;5H", {ext(0x77)}},
    {"CtrlPgDn", "\x1b[6;5~", {ext(0x76)}},
    {"AltUp", "\x1b[1;3A", {ext(0x98)}},
    {"ShiftF1", "\x1b[1;2P", {ext(0x54)}},
    {"ShiftF6", "\x1b[17;2~", {ext(0x59)}},
    {"AltF1EscPrefixed", "\x1b\x1bOP", {ext(0x68)}},
    {"ShiftTab", "\x1b[Z", {ext(0x0F)}},
    // Alt with a letter, ESC-prefixed or with the eighth bit set; the QWERTY rows.
    {"AltF",
     "\x1b"
     "f",
     {ext(0x21)}},
    {"AltH", "\x1bh", {ext(0x23)}},
    {"AltShiftF",
     "\x1b"
     "F",
     {ext(0x21)}},
    {"AltQ", "\x1bq", {ext(0x10)}},
    {"AltP", "\x1bp", {ext(0x19)}},
    {"AltA",
     "\x1b"
     "a",
     {ext(0x1E)}},
    {"AltL", "\x1bl", {ext(0x26)}},
    {"AltZ", "\x1bz", {ext(0x2C)}},
    {"AltM", "\x1bm", {ext(0x32)}},
    {"Alt1",
     "\x1b"
     "1",
     {ext(0x78)}},
    {"Alt0",
     "\x1b"
     "0",
     {ext(0x81)}},
    {"MetaBitF", "\xe6", {ext(0x21)}},
    {"MetaBitH", "\xe8", {ext(0x23)}},
    // Control keys.
    {"EnterCr", "\r", {ch(0x0D)}},
    {"EnterLf", "\n", {ch(0x0D)}},
    {"BackspaceDel", "\x7f", {ch(0x08)}},
    {"BackspaceBs", "\x08", {ch(0x08)}},
    {"Tab", "\t", {ch(0x09)}},
    {"CtrlC", "\x03", {ch(0x03)}},
    {"CtrlAt", std::string(1, '\0'), {ext(0x03)}},
    {"EscAlone", "\x1b", {ch(0x1B)}},
    {"EscTwice", "\x1b\x1b", {ch(0x1B), ch(0x1B)}},
    {"EscThenPunctuation", "\x1b;", {ch(0x1B), ch(';')}},
    // Text: UTF-8 to code page 437; what the PC cannot show is dropped.
    {"Ascii", "aZ ~", {ch('a'), ch('Z'), ch(' '), ch('~')}},
    {"EAcute", "\xc3\xa9", {ch(0x82)}},
    {"UUmlaut", "\xc3\xbc", {ch(0x81)}},
    {"FullBlock", "\xe2\x96\x88", {ch(0xDB)}},
    {"EuroDropped",
     "x\xe2\x82\xac"
     "y",
     {ch('x'), ch('y')}},
    {"NulSymbolDropped", "\xe2\x90\x80", {}},
    {"SmileyIsCtrlA", "\xe2\x98\xba", {ch(0x01)}},
    // Keys in a row, and sequences that stand for no PC key.
    {"Mixed", "ab\x1b[Bc", {ch('a'), ch('b'), ext(0x50), ch('c')}},
    {"PasteMarksIgnored", "\x1b[200~hi\x1b[201~", {ch('h'), ch('i')}},
    {"UnknownFinalIgnored",
     "\x1b[5q"
     "x",
     {ch('x')}},
    // Mouse reports, SGR: button;column;row, 1-based; M press or motion, m release.
    {"SgrLeftPress", "\x1b[<0;10;5M", {mouse(Action::press, kLeftButton, 4, 9)}},
    {"SgrLeftRelease", "\x1b[<0;10;5m", {mouse(Action::release, kLeftButton, 4, 9)}},
    {"SgrRightPress", "\x1b[<2;1;1M", {mouse(Action::press, kRightButton, 0, 0)}},
    {"SgrMiddlePress", "\x1b[<1;3;2M", {mouse(Action::press, kMiddleButton, 1, 2)}},
    {"SgrLeftDrag", "\x1b[<32;10;7M", {mouse(Action::motion, kLeftButton, 6, 9)}},
    {"SgrWheelUp", "\x1b[<64;5;5M", {mouse(Action::wheel_up, kNoButton, 4, 4)}},
    {"SgrWheelDown", "\x1b[<65;5;5M", {mouse(Action::wheel_down, kNoButton, 4, 4)}},
    {"SgrSidewaysWheelIgnored", "\x1b[<66;5;5M", {}},
    {"SgrCtrlLeftPress", "\x1b[<16;2;2M", {mouse(Action::press, kLeftButton, 1, 1)}},
    // X10: ESC [ M, then button + 32, column + 33, row + 33.
    {"X10LeftPress", "\x1b[M !&", {mouse(Action::press, kLeftButton, 5, 0)}},
    {"X10Release", "\x1b[M#!!", {mouse(Action::release, kNoButton, 0, 0)}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTest, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(KeyDecoder, HoldsASequenceCutBetweenReads) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.feed("x\x1b["), Events{ch('x')});
    EXPECT_TRUE(decoder.holding());
    EXPECT_EQ(decoder.feed("6"), Events{});
    EXPECT_EQ(decoder.feed("~"), Events{ext(0x51)});
    EXPECT_FALSE(decoder.holding());

    EXPECT_EQ(decoder.feed("\xc3"), Events{});
    EXPECT_EQ(decoder.feed("\xa9"), Events{ch(0x82)});

    EXPECT_EQ(decoder.feed("\x1b[<0;10"), Events{});
    EXPECT_EQ(decoder.feed(";5M"), Events{mouse(Action::press, kLeftButton, 4, 9)});
}

TEST(KeyDecoder, EscapeDelayEndsAnUnfinishedSequence) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.feed("\x1b"), Events{});
    EXPECT_TRUE(decoder.holding());
    EXPECT_EQ(decoder.flush(), Events{ch(0x1B)});
    EXPECT_FALSE(decoder.holding());

    // ESC [ with nothing after it: Esc, then the bracket typed.
    EXPECT_EQ(decoder.feed("\x1b["), Events{});
    EXPECT_EQ(decoder.flush(), (Events{ch(0x1B), ch('[')}));
    // ESC O alone was Alt-O.
    EXPECT_EQ(decoder.feed("\x1bO"), Events{});
    EXPECT_EQ(decoder.flush(), Events{ext(0x18)});
    // A UTF-8 lead byte alone: no character, but Alt with the letter of its low seven bits.
    EXPECT_EQ(decoder.feed("\xe8"), Events{});
    EXPECT_EQ(decoder.flush(), Events{ext(0x23)});
}

TEST(KeyDecoder, DecodeNextReportsWhatItUsed) {
    DecodeStep step = decode_next("\x1b[6~rest", true);
    EXPECT_EQ(step.used, 4u);
    EXPECT_EQ(step.event, ext(0x51));
    EXPECT_EQ(decode_next("\x1b[6", true).used, 0u);
    EXPECT_EQ(decode_next("\x1b[6", false).used, 1u);
}

}  // namespace
}  // namespace docview::host
