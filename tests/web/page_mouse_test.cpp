// The page's pointer as the PC's mouse driver counts it: a quick click is a press and release
// together, a held left press reaches the driver only after the settle moment, the right
// button at once, drags and the wheel as 16 mickeys per row.
#include "web/page_mouse.h"

#include <gtest/gtest.h>

namespace docview::web {
namespace {

struct Driver {
    SimPc pc;
    PageMouse mouse;
    Driver() { pc.mouse_reset(); }
    ButtonPress left() { return pc.mouse_button_press(0); }
    ButtonPress right() { return pc.mouse_button_press(1); }
};

TEST(PageMouse, QuickClickIsPressAndReleaseTogether) {
    Driver d;
    d.mouse.press(kLeftButton, 5, 1000, d.pc);
    EXPECT_EQ(d.left().press_count, 0);  // held back
    ASSERT_TRUE(d.mouse.due_ms());
    EXPECT_EQ(*d.mouse.due_ms(), 1000 + kClickSettleMs);
    d.mouse.release(kLeftButton, d.pc);
    ButtonPress left = d.left();
    EXPECT_EQ(left.press_count, 1);
    EXPECT_EQ(left.button_state & 1, 0);
    EXPECT_FALSE(d.mouse.due_ms());
}

TEST(PageMouse, HeldLeftPressReachesTheDriverAfterTheSettleMoment) {
    Driver d;
    d.mouse.press(kLeftButton, 5, 1000, d.pc);
    EXPECT_FALSE(d.mouse.settle(1000 + kClickSettleMs - 1, d.pc));
    EXPECT_TRUE(d.mouse.settle(1000 + kClickSettleMs, d.pc));
    ButtonPress left = d.left();
    EXPECT_EQ(left.press_count, 1);
    EXPECT_EQ(left.button_state & 1, 1);
}

TEST(PageMouse, RightButtonAtOnceAndKeysPassAHeldPressFirst) {
    Driver d;
    d.mouse.press(1, 0, 0, d.pc);
    EXPECT_EQ(d.right().press_count, 1);
    d.mouse.press(kLeftButton, 0, 0, d.pc);
    d.mouse.before_key(d.pc);
    EXPECT_EQ(d.left().press_count, 1);
}

TEST(PageMouse, DragsAndWheelAreSixteenMickeysPerRow) {
    Driver d;
    d.mouse.press(1, 4, 0, d.pc);
    d.mouse.drag_to(4, d.pc);
    EXPECT_EQ(d.pc.mouse_motion().vertical, 0);
    d.mouse.drag_to(7, d.pc);
    EXPECT_EQ(d.pc.mouse_motion().vertical, 3 * kMickeysPerRow);
    d.mouse.drag_to(6, d.pc);
    EXPECT_EQ(d.pc.mouse_motion().vertical, -kMickeysPerRow);
    d.mouse.wheel(-1, d.pc);
    d.mouse.wheel(-1, d.pc);
    EXPECT_EQ(d.pc.mouse_motion().vertical, -2 * kMickeysPerRow);
    d.mouse.wheel(1, d.pc);
    EXPECT_EQ(d.pc.mouse_motion().vertical, kMickeysPerRow);
}

}  // namespace
}  // namespace docview::web
