// The page renderers: cells, attributes and marks of the direct route; the console text, line
// ends and cursor of the standard-output route.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace docview::testing {
namespace {

PcConfig with_tail(const std::string& tail) {
    PcConfig config;
    config.command_tail = tail;
    return config;
}

std::vector<std::string> lines_then_numbered(std::vector<std::string> first, int total) {
    std::vector<std::string> lines = numbered_lines(total);
    for (size_t i = 0; i < first.size(); ++i) lines[i] = first[i];
    return lines;
}

TEST(DirectRenderTest, TabsBecomeEightBlanksAndTheNulByteIsACell) {
    Harness h({"A\tB", std::string("\t \0Matthew  11", 14)});
    h.run();
    ScreenCells s = h.pc.screen();
    EXPECT_EQ(s.text_at(0, 0, 10), "A        B");
    EXPECT_EQ(s.text_at(1, 0, 9), std::string(9, ' '));
    EXPECT_EQ(s.ch(1, 9), 0x00);
    EXPECT_EQ(s.text_at(1, 10, 11), "Matthew  11");
    EXPECT_EQ(s.attr(1, 3), 0x1F);
    // Cells past the line's end keep the clear: code 0 in the text attribute.
    EXPECT_EQ(s.ch(0, 10), 0x00);
    EXPECT_EQ(s.attr(0, 10), 0x1F);
}

TEST(DirectRenderTest, MarksToggleCarryAcrossLinesAndRestartWithEachPage) {
    // Line 0 opens the first emphasis and never closes it; line 25 closes it on the next page.
    Harness h(lines_then_numbered({"a\xE0"
                                   "b",
                                   "c",
                                   "d\xE1"
                                   "e\xE1"
                                   "f"},
                                  30));
    h.pc.type_extended(scan::down);  // page from line 1: the mark of line 0 is gone
    h.run();
    ScreenCells s = h.pc.screen();
    EXPECT_EQ(s.text_at(0, 0, 1), "c");
    EXPECT_EQ(s.attr(0, 0), 0x1F);
    // The second mark switches on and off again within its line.
    EXPECT_EQ(s.text_at(1, 0, 3), "def");
    EXPECT_EQ(s.attr(1, 0), 0x1F);
    EXPECT_EQ(s.attr(1, 1), 0x50);
    EXPECT_EQ(s.attr(1, 2), 0x1F);

    Harness first(lines_then_numbered({"a\xE0"
                                       "b",
                                       "c"},
                                      30));
    first.run();
    ScreenCells f = first.pc.screen();
    EXPECT_EQ(f.text_at(0, 0, 2), "ab");
    EXPECT_EQ(f.attr(0, 0), 0x1F);
    EXPECT_EQ(f.attr(0, 1), 0x20);
    EXPECT_EQ(f.attr(1, 0), 0x20);  // carried into the next line
    EXPECT_EQ(f.attr(23, 0), 0x20);
}

TEST(DirectRenderTest, MonoPageWithTheThirdMarkSwitchesToTheTextColourFirst) {
    Harness h({"a\xE2"
               "b\xE2"
               "c"},
              display_config(true));
    h.run();
    ScreenCells s = h.pc.screen();
    EXPECT_EQ(s.attr(0, 0), 0x07);  // a mono page starts in attribute 7
    EXPECT_EQ(s.attr(0, 1), 0x1F);  // 7 equals the mark's attribute: back to the text colour
    EXPECT_EQ(s.attr(0, 2), 0x07);
}

TEST(DirectRenderTest, WideLineRunsOnIntoTheNextRow) {
    Harness h({std::string(100, 'w'), "xy"});
    h.run();
    ScreenCells s = h.pc.screen();
    EXPECT_EQ(s.row_text(0), std::string(80, 'w'));
    EXPECT_EQ(s.text_at(1, 0, 2), "xy");
    EXPECT_EQ(s.text_at(1, 2, 18), std::string(18, 'w'));
    EXPECT_EQ(s.ch(1, 20), 0x00);
}

TEST(DirectRenderTest, WideLastRowRunsIntoTheStatusLineUntilItIsDrawnAgain) {
    std::vector<std::string> lines = numbered_lines(24);
    lines[23] = std::string(90, 'w');
    Harness h(lines);
    h.run();
    EXPECT_EQ(h.pc.screen().text_at(24, 0, 10), std::string(10, 'w'));
    EXPECT_EQ(h.pc.screen().attr(24, 0), 0x1F);
    EXPECT_EQ(h.pc.screen().attr(24, 10), 0x4E);
}

TEST(DirectRenderTest, ShortLastPageLeavesTheRowsBelowCleared) {
    Harness h(numbered_lines(30));
    h.pc.type_extended(scan::pg_dn);
    h.run();
    ScreenCells s = h.pc.screen();
    EXPECT_EQ(h.line_at_row(0), 24);
    EXPECT_EQ(h.line_at_row(5), 29);
    EXPECT_EQ(s.ch(6, 0), 0x00);
    EXPECT_EQ(s.attr(6, 0), 0x1F);
    EXPECT_EQ(s.ch(23, 79), 0x00);
}

std::string console_text(const SimPc& pc) {
    return {pc.console_output().begin(), pc.console_output().end()};
}

TEST(StdoutRenderTest, LineEndsFollowTheStoredLength) {
    std::string line79(79, 'a');
    std::string line80(80, 'b');
    std::string tabs(10, '\t');  // 10 stored bytes that expand to 80 cells
    Harness h({line79, "N1", line80, "N2", tabs, "N3", ""}, with_tail(" /s"));
    h.run();
    EXPECT_EQ(console_text(h.pc),
              line79 + "\r\nN1\r\n" + line80 + "N2\r\n" + std::string(80, ' ') + "\r\nN3\r\n\r\n");
    ScreenCells s = h.pc.screen();
    EXPECT_EQ(s.text_at(1, 0, 2), "N1");
    EXPECT_EQ(s.text_at(3, 0, 2), "N2");
    // The console's wrap and then the CR LF leave an empty row.
    EXPECT_EQ(s.text_at(5, 0, 2), "  ");
    EXPECT_EQ(s.text_at(6, 0, 2), "N3");
    // The text takes the attribute of the cleared cells; the cursor ends at the match position.
    EXPECT_EQ(s.attr(1, 0), 0x1F);
    EXPECT_EQ(h.pc.cursor().row, 0);
    EXPECT_EQ(h.pc.cursor().col, 0);
}

TEST(StdoutRenderTest, MarksAreCharactersAndTheStatusLineIsDrawnFirst) {
    Harness h({"a\xE0"
               "b"},
              with_tail(" /s"));
    h.run();
    ScreenCells s = h.pc.screen();
    EXPECT_EQ(s.text_at(0, 0, 3),
              "a\xE0"
              "b");
    EXPECT_EQ(s.attr(0, 1), 0x1F);
    EXPECT_EQ(s.attr(24, 0), 0x4E);
    // The BIOS clear blanks the text area with spaces, not code 0.
    EXPECT_EQ(s.ch(3, 0), 0x20);
}

}  // namespace
}  // namespace docview::testing
