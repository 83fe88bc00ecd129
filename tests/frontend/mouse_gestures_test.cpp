// A pointer's gestures as the PC's mouse driver counts them, for either front end: presses and
// releases per button, a left press held back for the settle moment, drags and the wheel as 16
// mickeys of vertical motion per text row.
#include "frontend/mouse_gestures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace docview::frontend {
namespace {

struct Gesture {
    enum class Op : uint8_t { press, release, move, wheel, key, settle };
    Op op;
    int value = 0;  // the button, the row moved to, the notches
    int row = 0;    // for a press
    double at_ms = 0;
};

Gesture press(int button, int row = 3, double at_ms = 1000) {
    return {Gesture::Op::press, button, row, at_ms};
}
Gesture release(int button) {
    return {Gesture::Op::release, button};
}
Gesture move(int row) {
    return {Gesture::Op::move, row};
}
Gesture wheel(int notches) {
    return {Gesture::Op::wheel, notches};
}
Gesture key() {
    return {Gesture::Op::key};
}
Gesture settle(double at_ms) {
    return {Gesture::Op::settle, 0, 0, at_ms};
}

struct DriverCounts {
    uint16_t left_presses = 0;
    uint16_t right_presses = 0;
    uint16_t buttons_down = 0;  // bit 0 left, bit 1 right
    int16_t vertical = 0;
    bool operator==(const DriverCounts&) const = default;
};

void PrintTo(const DriverCounts& c, std::ostream* os) {
    *os << "{left " << c.left_presses << ", right " << c.right_presses << ", down "
        << c.buttons_down << ", vertical " << c.vertical << "}";
}

DriverCounts counts_after(const std::vector<Gesture>& gestures) {
    SimPc pc;
    pc.mouse_reset();
    MouseGestures mouse;
    for (const Gesture& g : gestures) {
        switch (g.op) {
            case Gesture::Op::press:
                mouse.press(g.value, g.row, g.at_ms, pc);
                break;
            case Gesture::Op::release:
                mouse.release(g.value, pc);
                break;
            case Gesture::Op::move:
                mouse.move_to(g.value, pc);
                break;
            case Gesture::Op::wheel:
                mouse.wheel(g.value, pc);
                break;
            case Gesture::Op::key:
                mouse.before_key(pc);
                break;
            case Gesture::Op::settle:
                mouse.settle(g.at_ms, pc);
                break;
        }
    }
    DriverCounts counts;
    ButtonPress left = pc.mouse_button_press(kLeftButton);
    counts.left_presses = left.press_count;
    counts.buttons_down = left.button_state;
    counts.right_presses = pc.mouse_button_press(kRightButton).press_count;
    counts.vertical = pc.mouse_motion().vertical;
    return counts;
}

struct MouseCase {
    const char* name;
    std::vector<Gesture> gestures;
    DriverCounts counts;
};

class MouseGesturesTest : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseGesturesTest, DriverCountsWhatHappened) {
    EXPECT_EQ(counts_after(GetParam().gestures), GetParam().counts);
}

const MouseCase kCases[] = {
    // A quick click reaches the driver as a press with the button up again: PgDn.
    {"LeftClick", {press(kLeftButton), release(kLeftButton)}, {1, 0, 0, 0}},
    // A left press is held back: a polling PC sees nothing until the moment is over.
    {"LeftPressHeldBack", {press(kLeftButton)}, {0, 0, 0, 0}},
    {"LeftPressBeforeItsMoment", {press(kLeftButton), settle(1199)}, {0, 0, 0, 0}},
    // Still down after the moment, it is a held press: Up.
    {"LeftHeld", {press(kLeftButton), settle(1200)}, {1, 0, 1, 0}},
    {"LeftHeldThenReleased",
     {press(kLeftButton), settle(1200), release(kLeftButton)},
     {1, 0, 0, 0}},
    {"KeyPassesTheHeldPressFirst", {press(kLeftButton), key()}, {1, 0, 1, 0}},
    {"RightButtonAtOnce", {press(kRightButton)}, {0, 1, 2, 0}},
    {"RightClick", {press(kRightButton), release(kRightButton)}, {0, 1, 0, 0}},
    // A front end repeating the press of a held button is still one press.
    {"RepeatedPressIsOne", {press(kLeftButton), press(kLeftButton)}, {1, 0, 1, 0}},
    {"ReleaseOfAButtonNotDown", {release(kRightButton)}, {0, 0, 0, 0}},
    // Some terminals' releases do not say which button: every one down goes up.
    {"ReleaseOfNoButtonReleasesAll",
     {press(kLeftButton), press(kRightButton), release(kNoButton)},
     {1, 1, 0, 0}},
    {"DragDownTwoRows", {press(kLeftButton, 3), move(4), move(5)}, {1, 0, 1, 32}},
    {"DragUpOneRow", {press(kLeftButton, 3), move(2), release(kLeftButton)}, {1, 0, 0, -16}},
    {"MoveWithinTheRowIsNoMotion", {press(kRightButton, 4), move(4)}, {0, 1, 2, 0}},
    {"WheelUp", {wheel(-1)}, {0, 0, 0, -16}},
    {"WheelDownTwice", {wheel(1), wheel(1)}, {0, 0, 0, 32}},
    {"WheelPassesTheHeldPress", {press(kLeftButton), wheel(1)}, {1, 0, 1, 16}},
};

INSTANTIATE_TEST_SUITE_P(Gestures, MouseGesturesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MouseCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// A front end sleeps until the held-back press is due, and no longer once it has passed.
TEST(MouseGestures, HeldPressIsDueAfterTheSettleMoment) {
    SimPc pc;
    pc.mouse_reset();
    MouseGestures mouse;
    EXPECT_FALSE(mouse.due_ms());
    mouse.press(kLeftButton, 5, 1000, pc);
    ASSERT_TRUE(mouse.due_ms());
    EXPECT_EQ(*mouse.due_ms(), 1000 + kClickSettleMs);
    EXPECT_FALSE(mouse.settle(1000 + kClickSettleMs - 1, pc));
    EXPECT_TRUE(mouse.settle(1000 + kClickSettleMs, pc));
    EXPECT_FALSE(mouse.due_ms());
    EXPECT_FALSE(mouse.settle(5000, pc));
}

}  // namespace
}  // namespace docview::frontend
