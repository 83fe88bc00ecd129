// The help window: the build's own help box over the top left of the page in the window's
// attribute, the cells around it untouched, the keys that leave it open and those that close it.
#include <gtest/gtest.h>

#include "input/scripted_run.h"
#include "support/harness.h"

namespace docview::testing {
namespace {

// Numbered lines of 80 cells, so that every cell beside and below the window holds text.
std::vector<std::string> full_rows(int count) {
    std::vector<std::string> lines = numbered_lines(count);
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i] += std::string(75, static_cast<char>('a' + i % 26));
    }
    return lines;
}

std::string help_line(int line) {
    std::string text = "Help line " + std::to_string(line);
    text.resize(kHelpLineChars, static_cast<char>(0xB0 + line));
    return text;
}

BuildContents with_help(uint8_t window_attr) {
    BuildContents contents;
    std::string text;
    for (int line = 0; line < static_cast<int>(kHelpLines); ++line)
        text += help_line(line) + "\r\n";
    std::copy(text.begin(), text.end(), contents.help_text.begin());
    contents.emphasis[2].attr = window_attr;
    return contents;
}

struct WindowCase {
    const char* name;
    bool mono;
    uint8_t third_mark_attr;
    uint8_t window_attr;
};

class HelpWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(HelpWindowTest, BoxCoversRowsZeroToSixteenAndColumnsZeroToForty) {
    const WindowCase& c = GetParam();
    PcConfig config = display_config(c.mono);
    Harness h(full_rows(60), config, with_help(c.third_mark_attr));
    h.pc.type_text(ext(scan::pg_dn));
    ScreenCells before;
    feed_steps(h.pc, {[&] {
                   before = h.pc.screen();
                   h.pc.type_text(ext(scan::f1));
               }});
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    ScreenCells after = h.pc.screen();
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " col " << col);
            if (row > 16 || col > 40) {
                ASSERT_EQ(after.ch(row, col), before.ch(row, col));
                ASSERT_EQ(after.attr(row, col), before.attr(row, col));
                continue;
            }
            const bool in_box = row < 16 && col < 39;
            ASSERT_EQ(
                after.ch(row, col),
                in_box ? static_cast<uint8_t>(help_line(row)[static_cast<size_t>(col)]) : ' ');
            ASSERT_EQ(after.attr(row, col), c.window_attr);
        }
    }
    EXPECT_EQ(h.pc.cursor().row, 16);
    EXPECT_EQ(h.pc.cursor().col, 0);
}

const WindowCase kWindowCases[] = {
    WindowCase{"ColourShipped", false, 0x07, 0x07},
    WindowCase{"ColourOwnAttr", false, 0x2C, 0x2C},
    WindowCase{"Mono", true, 0x2C, 0x0F},
};

INSTANTIATE_TEST_SUITE_P(Displays, HelpWindowTest, ::testing::ValuesIn(kWindowCases), CaseName());

// What a key or mouse action does to the open window; the window was opened on the page at
// line 24. A PgDn follows: it is dropped while the window stays open and moves on once it is
// closed; an Esc closes a window still open. The page is back at 24 either way, and the next
// PgDn then acts normally.
struct HelpKeyCase {
    const char* name;
    std::function<void(SimPc&)> action;
    bool closes;
};

class HelpKeyTest : public ::testing::TestWithParam<HelpKeyCase> {};

TEST_P(HelpKeyTest, OnlyEscCodesCloseTheWindow) {
    const HelpKeyCase& c = GetParam();
    Harness h(numbered_lines(377), {}, with_help(0x07));
    h.pc.type_text(ext(scan::pg_dn) + ext(scan::f1));
    auto box_open = [&] { return h.pc.screen().text_at(0, 0, 39) == help_line(0); };
    std::vector<int> tops;  // -1 while the box shows
    auto look = [&] {
        tops.push_back(box_open() ? -1 : h.top_line());
        EXPECT_TRUE(box_open() || shows_page(h, tops.back()));
    };
    feed_steps(h.pc, {[&] { c.action(h.pc); },
                      [&] {
                          look();
                          h.pc.type_text(ext(scan::pg_dn));
                      },
                      [&] {
                          look();
                          if (box_open()) h.pc.type_byte(0x1B);
                      },
                      [&] {
                          look();
                          h.pc.type_text(ext(scan::pg_dn));
                      },
                      look});
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    if (c.closes) {
        EXPECT_EQ(tops, (std::vector<int>{24, 48, 48, 72}));
    } else {
        EXPECT_EQ(tops, (std::vector<int>{-1, -1, 24, 48}));
    }
}

auto typed(std::string keys) {
    return [keys](SimPc& pc) { pc.type_text(keys); };
}

const HelpKeyCase kHelpKeyCases[] = {
    HelpKeyCase{"PgDn", typed(ext(scan::pg_dn)), false},
    HelpKeyCase{"F1", typed(ext(scan::f1)), false},
    HelpKeyCase{"Letter", typed("a"), false},
    HelpKeyCase{"Digit", typed("5"), false},
    HelpKeyCase{"Enter", typed("\r"), false},
    HelpKeyCase{"AltF", typed(ext(scan::alt_f)), false},
    HelpKeyCase{"LeftClick", [](SimPc& pc) { click(pc, 0); }, false},
    HelpKeyCase{"Motion", [](SimPc& pc) { pc.mouse_move(0, 50); }, false},
    HelpKeyCase{"Esc", typed("\x1B"), true},
    HelpKeyCase{"ExtendedEscCode", typed(ext(0x1B)), true},
    HelpKeyCase{"RightButton", [](SimPc& pc) { click(pc, 1); }, true},
};

INSTANTIATE_TEST_SUITE_P(Keys, HelpKeyTest, ::testing::ValuesIn(kHelpKeyCases), CaseName());

}  // namespace
}  // namespace docview::testing
