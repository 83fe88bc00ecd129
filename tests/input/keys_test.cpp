// Mouse actions as keys: which key each action gives, presses collapsing into one key, the
// keyboard before the mouse, the left button before the right and before motion, no driver.
#include <gtest/gtest.h>

#include "input/scripted_run.h"
#include "support/harness.h"

namespace docview::testing {
namespace {

using MouseAction = std::function<void(SimPc&)>;

struct MouseCase {
    const char* name;
    bool mouse_installed;
    // Each action runs when the viewer next waits, after the keys of the one before.
    std::vector<MouseAction> actions;
    int top;
};

MouseAction move(int horizontal, int vertical) {
    return [=](SimPc& pc) { pc.mouse_move(horizontal, vertical); };
}
MouseAction press(int button) {
    return [=](SimPc& pc) { pc.mouse_button_down(button); };
}
MouseAction release(int button) {
    return [=](SimPc& pc) { pc.mouse_button_up(button); };
}
MouseAction clicks(int button, int times) {
    return [=](SimPc& pc) {
        for (int i = 0; i < times; ++i) click(pc, button);
    };
}

class MouseKeyTest : public ::testing::TestWithParam<MouseCase> {};

// From the page at line 24: PgDn shows 48, Up 23, Down 25.
TEST_P(MouseKeyTest, ActionMovesThePage) {
    const MouseCase& c = GetParam();
    PcConfig config;
    config.mouse_installed = c.mouse_installed;
    Harness h(numbered_lines(377), config);
    h.pc.type_text(ext(scan::pg_dn));
    std::vector<Step> steps;
    for (const MouseAction& action : c.actions) steps.push_back([&h, action] { action(h.pc); });
    feed_steps(h.pc, steps);
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    EXPECT_TRUE(shows_page(h, c.top));
}

const MouseCase kMouseCases[] = {
    MouseCase{"LeftClickIsPgDn", true, {clicks(0, 1)}, 48},
    MouseCase{"LeftHeldIsUp", true, {press(0)}, 23},
    MouseCase{"HoldingGivesOneKeyAndTheReleaseNone", true, {press(0), release(0)}, 23},
    MouseCase{"ClicksCollapseIntoOneKey", true, {clicks(0, 3)}, 48},
    MouseCase{"ElevenDownIsDown", true, {move(0, 11)}, 25},
    MouseCase{"ElevenUpIsUp", true, {move(0, -11)}, 23},
    MouseCase{"TenDownIsNothing", true, {move(0, 10)}, 24},
    MouseCase{"TenUpIsNothing", true, {move(0, -10)}, 24},
    // Every read restarts the count: two moves of 10 with a read between give nothing.
    MouseCase{"MotionIsNotARunningTotal", true, {move(0, 10), move(0, 10)}, 24},
    MouseCase{"HorizontalIsNothing", true, {move(500, 0), move(-500, 0)}, 24},
    MouseCase{"MiddleButtonIsNothing", true, {clicks(2, 1)}, 24},
    // The motion stays counted while the left press is answered and comes out next.
    MouseCase{"LeftBeforeMotion",
              true,
              {[](SimPc& pc) {
                  click(pc, 0);
                  pc.mouse_move(0, 11);
              }},
              49},
    // A click waiting while keys are typed comes out after them: PgDn (48), Home (0), then the
    // click's PgDn (24). The keys and the click are there before the viewer next asks.
    MouseCase{"KeyboardBeforeMouse",
              true,
              {[](SimPc& pc) {
                  click(pc, 0);
                  pc.type_text(ext(scan::pg_dn) + ext(scan::home));
              }},
              24},
    MouseCase{"NoDriverIgnoresClicks", false, {clicks(0, 1), clicks(1, 1)}, 24},
    MouseCase{"NoDriverIgnoresMotion", false, {move(0, 40), press(0)}, 24},
};

INSTANTIATE_TEST_SUITE_P(Actions, MouseKeyTest, ::testing::ValuesIn(kMouseCases), CaseName());

TEST(MouseQuitTest, RightButtonQuits) {
    Harness h(numbered_lines(377));
    feed_steps(h.pc, {[&] { click(h.pc, 1); }});
    ASSERT_EQ(h.run(), RunOutcome::ended);
    EXPECT_TRUE(shows_exit_screen(h.pc));
    EXPECT_EQ(h.pc.cursor().row, 24);
    EXPECT_EQ(h.pc.cursor().col, 34);
}

// Both buttons pressed since the last query: the left button's PgDn comes out first and its
// page is drawn; the right button's Esc comes out at the next call and quits. Pages go through
// standard output so that the page drawn before the exit can still be seen.
TEST(MouseQuitTest, LeftBeforeRight) {
    PcConfig config;
    config.command_tail = " /s";
    Harness h(numbered_lines(377), config);
    feed_steps(h.pc, {[&] {
                   click(h.pc, 1);
                   click(h.pc, 0);
               }});
    ASSERT_EQ(h.run(), RunOutcome::ended);
    const std::string console(h.pc.console_output().begin(), h.pc.console_output().end());
    EXPECT_NE(console.find("L0024\r\n"), std::string::npos);
    EXPECT_TRUE(shows_exit_screen(h.pc));
}

}  // namespace
}  // namespace docview::testing
