// Paging through a document: where each navigation key puts the page on full and short pages,
// keys that change nothing visible, and pause mode up to its end.
#include <gtest/gtest.h>

#include "input/scripted_run.h"
#include "support/harness.h"

namespace docview::testing {
namespace {

const std::string kPgDn = ext(scan::pg_dn);
const std::string kPgUp = ext(scan::pg_up);
const std::string kUp = ext(scan::up);
const std::string kDown = ext(scan::down);
const std::string kHome = ext(scan::home);
const std::string kEnd = ext(scan::end);
const std::string kF5 = ext(0x3F);

struct NavCase {
    const char* name;
    int line_count;
    std::string keys;
    int top;
};

class NavigationTest : public ::testing::TestWithParam<NavCase> {};

TEST_P(NavigationTest, KeysPutThePageAt) {
    const NavCase& c = GetParam();
    Harness h(numbered_lines(c.line_count));
    h.pc.type_text(c.keys);
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    EXPECT_TRUE(shows_page(h, c.top));
}

// 377 lines: the last page starts at 360 and holds 17 lines.
const NavCase kNavCases[] = {
    NavCase{"FifteenPgDnReachTheShortLastPage", 377, repeated(kPgDn, 15), 360},
    NavCase{"PgDnOnTheLastPageKeepsIt", 377, repeated(kPgDn, 16), 360},
    NavCase{"PgUpFromTheShortPage", 377, repeated(kPgDn, 15) + kPgUp, 329},
    NavCase{"DownFromTheShortPage", 377, repeated(kPgDn, 15) + kDown, 354},
    NavCase{"DownStaysAtTheEnd", 377, repeated(kPgDn, 15) + repeated(kDown, 3), 354},
    NavCase{"UpFromTheShortPage", 377, repeated(kPgDn, 15) + kUp, 359},
    NavCase{"SpaceOnTheShortPageThenPgDn", 377, repeated(kPgDn, 15) + " " + kPgDn, 353},
    NavCase{"F5OnTheShortPageThenPgDn", 377, repeated(kPgDn, 15) + kF5 + kPgDn, 360},
    NavCase{"End", 377, kEnd, 353},
    NavCase{"PgDnAfterEndStays", 377, kEnd + kPgDn, 353},
    NavCase{"UpAfterEnd", 377, kEnd + kUp, 352},
    NavCase{"PgUpAfterEnd", 377, kEnd + kPgUp, 329},
    NavCase{"Home", 377, kEnd + kHome, 0},
    NavCase{"DownOnAFullPage", 377, kPgDn + kDown, 25},
    NavCase{"UpOnAFullPage", 377, kPgDn + kUp, 23},
    NavCase{"PgUpOnAFullPage", 377, kPgDn + kPgDn + kPgUp, 24},
    NavCase{"UpOnTheFirstPage", 377, kUp, 0},
    NavCase{"PgUpFromLineTen", 377, repeated(kDown, 10) + kPgUp, 0},
    NavCase{"PgUpFromLineThirty", 377, repeated(kDown, 30) + kPgUp, 6},
    // Overlays: the print question declined with Esc draws the page again and goes on; the
    // clone question declined with PgDn moves on from the page shown before it and keeps
    // the overlay flag, so the first digit after it only draws the page again and the
    // second opens the prompt.
    NavCase{"PrintDeclinedWithEsc", 377, kPgDn + ext(scan::alt_h) + "\x1B", 24},
    NavCase{"CloneDeclinedWithPgDnThenDigits", 377, ext(scan::alt_f) + kPgDn + "5" + "51\r", 0},
    NavCase{"ShortDocumentEnd", 20, kEnd, 0},
    NavCase{"ShortDocumentPgDn", 20, kPgDn, 0},
    NavCase{"ShortDocumentPgUp", 20, kPgUp, 0},
    NavCase{"ShortDocumentDown", 20, kDown, 0},
    NavCase{"ShortDocumentUp", 20, kUp, 0},
};

INSTANTIATE_TEST_SUITE_P(Pages, NavigationTest, ::testing::ValuesIn(kNavCases), CaseName());

// A key that means nothing draws nothing; a character key draws the status line again and sets
// the position back a page, an extended key leaves the status line alone. Either way the next
// PgDn shows the same page again and only the one after it moves on.
struct QuietCase {
    const char* name;
    std::string key;
    bool status_redrawn;
};

class QuietKeyTest : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietKeyTest, DrawsNothingAndTheNextPgDnRepeatsThePage) {
    const QuietCase& c = GetParam();
    Harness h(numbered_lines(377));
    h.pc.type_text(kPgDn);
    bool page_kept = false;
    uint8_t status_cell = 0;
    CursorInfo cursor{};
    int top_after_first = -1;
    feed_steps(h.pc, {[&] {
                          scribble(h.pc, 0, 0);
                          scribble(h.pc, 24, 1);
                          h.pc.type_text(c.key);
                      },
                      [&] {
                          page_kept = h.pc.screen().ch(0, 0) == 'X';
                          status_cell = h.pc.screen().ch(24, 1);
                          cursor = h.pc.cursor();
                          h.pc.type_text(kPgDn);
                      },
                      [&] {
                          top_after_first = h.top_line();
                          h.pc.type_text(kPgDn);
                      }});
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    EXPECT_TRUE(page_kept);
    if (c.status_redrawn) {
        EXPECT_EQ(status_cell, 'E');
        EXPECT_EQ(cursor.row, 24);
        EXPECT_EQ(cursor.col, 34);
    } else {
        EXPECT_EQ(status_cell, 'X');
        EXPECT_EQ(cursor.col, 78);  // where the initial status line left it
    }
    EXPECT_EQ(top_after_first, 24);
    EXPECT_TRUE(shows_page(h, 48));
}

const QuietCase kQuietCases[] = {
    QuietCase{"Space", " ", true},
    QuietCase{"Enter", "\r", true},
    QuietCase{"LetterA", "a", true},
    QuietCase{"LetterQ", "Q", true},
    QuietCase{"Backspace", "\b", true},
    QuietCase{"Tab", "\t", true},
    QuietCase{"Del", "\x7F", true},
    QuietCase{"Code80", "\x80", true},
    QuietCase{"CodeB5", "\xB5", true},
    QuietCase{"CodeFF", "\xFF", true},
    QuietCase{"F5", kF5, false},
    QuietCase{"F9", ext(0x43), false},
    QuietCase{"Insert", ext(0x52), false},      // scan code equal to 'R'
    QuietCase{"ScrollLock", ext(0x46), false},  // scan code equal to 'F'
    QuietCase{"CtrlF9", ext(0x66), false},      // scan code equal to 'f'
    QuietCase{"CtrlF4", ext(0x61), false},      // 'a': upper case would be F7
    QuietCase{"ScanCodeOfADigit", ext(0x35), false},
    QuietCase{"ScanCodeZero", ext(0x00), false},
};

INSTANTIATE_TEST_SUITE_P(Keys, QuietKeyTest, ::testing::ValuesIn(kQuietCases), CaseName());

// Pause mode: every key but Esc shows the next page, commands and digits included; the key
// after the last page ends the viewer where the page left the cursor.
class PauseKeyTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PauseKeyTest, EveryKeyShowsTheNextPageUntilTheEnd) {
    const std::string key = GetParam();
    PcConfig config;
    config.command_tail = " /p";
    Harness h(numbered_lines(50), config);
    std::vector<int> tops;
    auto look_then_press = [&] {
        tops.push_back(h.top_line());
        h.pc.type_text(key);
    };
    feed_steps(h.pc, {look_then_press, look_then_press, look_then_press});
    ASSERT_EQ(h.run(), RunOutcome::ended);
    EXPECT_EQ(tops, (std::vector<int>{0, 24, 48}));
    EXPECT_TRUE(shows_exit_screen(h.pc));
    EXPECT_EQ(h.pc.cursor().row, 0);
    EXPECT_EQ(h.pc.cursor().col, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, PauseKeyTest,
                         ::testing::Values(ext(scan::f1), "F", "f", "r", ext(scan::f7),
                                           ext(scan::f2), ext(scan::alt_h), ext(scan::alt_f), "5",
                                           " ", kPgUp, kHome, kUp, ext(0x00)),
                         [](const auto& tested) { return readable_name(tested.param); });

TEST(PauseQuitTest, EscOrTheRightButtonQuitsOnAnyPage) {
    for (bool by_mouse : {false, true}) {
        PcConfig config;
        config.command_tail = " /p";
        Harness h(numbered_lines(50), config);
        h.pc.type_text(" ");
        feed_steps(h.pc, {[&] {
                       if (by_mouse) {
                           click(h.pc, 1);
                       } else {
                           h.pc.type_byte(0x1B);
                       }
                   }});
        ASSERT_EQ(h.run(), RunOutcome::ended) << by_mouse;
        EXPECT_TRUE(shows_exit_screen(h.pc)) << by_mouse;
        // The quit path draws the status line before the reset: the cursor stays under it.
        EXPECT_EQ(h.pc.cursor().row, 24) << by_mouse;
        EXPECT_EQ(h.pc.cursor().col, 34) << by_mouse;
    }
}

}  // namespace
}  // namespace docview::testing
