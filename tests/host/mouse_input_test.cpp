// Terminal mouse reports as the PC's mouse driver counts them: presses and releases per
// button, drags and the wheel as 16 mickeys of vertical motion per text row.
#include "host/mouse_input.h"

#include <gtest/gtest.h>

#include <vector>

namespace docview::host {
namespace {

using Action = MouseReport::Action;

struct DriverCounts {
    uint16_t left_presses = 0;
    uint16_t right_presses = 0;
    uint16_t buttons_down = 0;  // bit 0 left, bit 1 right
    int16_t vertical = 0;
    bool operator==(const DriverCounts&) const = default;
};

DriverCounts counts_after(const std::vector<MouseReport>& reports) {
    SimPc pc;
    pc.mouse_reset();
    MouseInput input;
    for (const MouseReport& report : reports) input.apply(report, pc);
    DriverCounts counts;
    ButtonPress left = pc.mouse_button_press(0);
    counts.left_presses = left.press_count;
    counts.buttons_down = left.button_state;
    counts.right_presses = pc.mouse_button_press(1).press_count;
    counts.vertical = pc.mouse_motion().vertical;
    return counts;
}

MouseReport at(Action action, int button, int row) {
    return {action, button, row, 10};
}

struct MouseCase {
    const char* name;
    std::vector<MouseReport> reports;
    DriverCounts counts;
};

class MouseInputTest : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseInputTest, DriverCountsWhatHappened) {
    EXPECT_EQ(counts_after(GetParam().reports), GetParam().counts);
}

const MouseCase kCases[] = {
    {"LeftClick",
     {at(Action::press, kLeftButton, 3), at(Action::release, kLeftButton, 3)},
     {1, 0, 0, 0}},
    {"LeftHeld", {at(Action::press, kLeftButton, 3)}, {1, 0, 1, 0}},
    {"RightClick",
     {at(Action::press, kRightButton, 3), at(Action::release, kRightButton, 3)},
     {0, 1, 0, 0}},
    // A terminal repeating the press of a held button is still one press.
    {"RepeatedPressIsOne",
     {at(Action::press, kLeftButton, 3), at(Action::press, kLeftButton, 3)},
     {1, 0, 1, 0}},
    {"DragDownTwoRows",
     {at(Action::press, kLeftButton, 3), at(Action::motion, kLeftButton, 4),
      at(Action::motion, kLeftButton, 5)},
     {1, 0, 1, 32}},
    {"DragUpOneRow",
     {at(Action::press, kLeftButton, 3), at(Action::motion, kLeftButton, 2),
      at(Action::release, kLeftButton, 2)},
     {1, 0, 0, -16}},
    {"SidewaysDragIsNoMotion",
     {at(Action::press, kLeftButton, 3), {Action::motion, kLeftButton, 3, 40}},
     {1, 0, 1, 0}},
    {"WheelUp", {at(Action::wheel_up, kNoButton, 3)}, {0, 0, 0, -16}},
    {"WheelDownTwice",
     {at(Action::wheel_down, kNoButton, 3), at(Action::wheel_down, kNoButton, 3)},
     {0, 0, 0, 32}},
    // X10 releases do not say which button: every held one goes up.
    {"ReleaseOfNoButtonReleasesAll",
     {at(Action::press, kLeftButton, 3), at(Action::press, kRightButton, 3),
      at(Action::release, kNoButton, 3)},
     {1, 1, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Reports, MouseInputTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MouseCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

// What the driver shows when the PC polls: a quick click is a press with the button up again
// (PgDn to the viewer), a press still held after the settle moment is one with it down (Up).
TEST(SettledPressTest, ClickAndHoldReachTheDriverAsTheViewerReadsThem) {
    using Clock = MouseInput::Clock;
    const Clock::time_point t0{};
    SimPc pc;
    pc.mouse_reset();
    MouseInput input;
    input.apply_settled(at(Action::press, kLeftButton, 3), pc, t0);
    EXPECT_EQ(pc.mouse_button_press(0).press_count, 0);  // held back: nothing to poll yet
    input.apply_settled(at(Action::release, kLeftButton, 3), pc,
                        t0 + std::chrono::milliseconds(60));
    ButtonPress click = pc.mouse_button_press(0);
    EXPECT_EQ(click.press_count, 1);
    EXPECT_EQ(click.button_state & 1, 0);

    input.apply_settled(at(Action::press, kLeftButton, 3), pc, t0);
    EXPECT_FALSE(input.release_held_press(pc, t0 + kClickSettle / 2));
    ASSERT_EQ(input.held_press_due(), t0 + kClickSettle);
    EXPECT_TRUE(input.release_held_press(pc, t0 + kClickSettle));
    ButtonPress hold = pc.mouse_button_press(0);
    EXPECT_EQ(hold.press_count, 1);
    EXPECT_EQ(hold.button_state & 1, 1);
    EXPECT_FALSE(input.held_press_due().has_value());
}

}  // namespace
}  // namespace docview::host
