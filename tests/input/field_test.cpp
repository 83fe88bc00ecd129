// The line-input field, seen through the page prompt and the Find prompt: editing, the accepted
// characters, extended keys dropped whole, a full field ending the input, and Backspace at the
// screen's left edge.
#include <gtest/gtest.h>

#include "input/input.h"
#include "input/scripted_run.h"
#include "support/harness.h"

namespace docview::testing {
namespace {

struct FieldCase {
    const char* name;
    std::string typed;  // after the digit that opens the prompt on the page at line 48
    int top;
};

class PageFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PageFieldTest, TypedTextGivesPage) {
    const FieldCase& c = GetParam();
    Harness h(numbered_lines(377));
    h.pc.type_text(repeated(ext(scan::pg_dn), 2));
    std::string status_before;
    feed_steps(h.pc, {[&] {
                   status_before = h.pc.screen().row_text(24);
                   h.pc.type_text("5" + c.typed);
               }});
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    EXPECT_TRUE(shows_page(h, c.top));
    // However the input ended, the prompt is gone and the cursor hidden again.
    EXPECT_EQ(h.pc.screen().row_text(24), status_before);
    EXPECT_TRUE(h.pc.cursor_hidden());
}

// The refused character typed before and after a 2: if it were taken, the field would fill with
// a number of at least 20, whose line lies past the end.
std::string around_2(char refused) {
    return std::string(1, refused) + "2" + refused + "\r";
}

// Page 2 is line 24; 0 or a number past 16 leaves the page at 48.
const FieldCase kPageFieldCases[] = {
    FieldCase{"Plain", "2\r", 24},
    FieldCase{"BackspaceThenRetype", "12\b3\r", 288},
    FieldCase{"BackspaceOnEmptyInput", "\b\b2\r", 24},
    FieldCase{"BackspaceToEmpty", "4\b\r", 48},
    FieldCase{"EscWithText", "12\x1B", 48},
    FieldCase{"EscOnEmptyInput", "\x1B", 48},
    // The third digit ends the input; the Enter after it is the next key, which only
    // sets the position back a page, so the PgDn after it shows line 144 again.
    FieldCase{"FullFieldEndsWithoutEnter", "007\r" + ext(scan::pg_dn), 144},
    FieldCase{"RefusesLetters", around_2('a'), 24},
    FieldCase{"RefusesSpace", around_2(' '), 24},
    FieldCase{"RefusesTab", around_2('\t'), 24},
    FieldCase{"RefusesSlash", around_2('/'), 24},
    FieldCase{"RefusesColon", around_2(':'), 24},
    FieldCase{"Refuses80", around_2('\x80'), 24},
    FieldCase{"RefusesB1", around_2('\xB1'), 24},
    FieldCase{"RefusesFF", around_2('\xFF'), 24},
    // An extended key is dropped whole: its scan code is never taken as a character.
    FieldCase{"ScanCodeOfADigit", ext(0x31) + "2\r", 24},
    FieldCase{"ScanCodeOfBackspace", "4" + ext(0x08) + "\r", 72},
    FieldCase{"ScanCodeOfEnter", ext(0x0D) + "2\r", 24},
    FieldCase{"ScanCodeOfEsc", ext(0x1B) + "2\r", 24},
    FieldCase{"ScanCodeZero", ext(0x00) + "2\r", 24},
    FieldCase{"F1AndPgDn", ext(scan::f1) + ext(scan::pg_dn) + "2\r", 24},
};

INSTANTIATE_TEST_SUITE_P(Edits, PageFieldTest, ::testing::ValuesIn(kPageFieldCases), CaseName());

// What the open prompt shows while it is edited.
TEST(PageFieldScreenTest, EchoAndBackspaceOnTheStatusLine) {
    Harness h(numbered_lines(377));
    std::vector<CursorInfo> cursors;
    std::vector<std::string> entry;  // columns 49 to 54: the colon, a blank, the entry area
    auto look = [&] {
        cursors.push_back(h.pc.cursor());
        entry.push_back(h.pc.screen().text_at(24, 49, 6));
    };
    feed_steps(h.pc, {[&] { h.pc.type_text("5"); },
                      [&] {
                          look();
                          // On the empty input nothing at all: no move, no blank left of it.
                          scribble(h.pc, 24, 50);
                          h.pc.type_text("\b");
                      },
                      [&] {
                          look();
                          h.pc.type_text("12\b");
                      },
                      [&] {
                          look();
                          h.pc.type_text("3");
                      },
                      [&] {
                          look();
                          h.pc.type_text("\r");
                      }});
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    ASSERT_EQ(cursors.size(), 4u);
    EXPECT_EQ(entry, (std::vector<std::string>{":     ", ":X    ", ":X1   ", ":X13  "}));
    std::vector<int> cols;
    for (const CursorInfo& cursor : cursors) {
        EXPECT_EQ(cursor.row, 24);
        cols.push_back(cursor.col);
    }
    EXPECT_EQ(cols, (std::vector<int>{51, 51, 52, 53}));
    EXPECT_TRUE(shows_page(h, 288));
}

// The Find prompt's field takes 0x20 to 0x7F. Line 100 holds a 12-character word, line 200 a
// word ending in 0x7F; from line 0 a match on line 100 shows the page at 96, on line 200 192.
std::vector<std::string> find_document() {
    std::vector<std::string> lines = numbered_lines(377);
    lines[100] += " abcdefghijkl";
    lines[200] += " kl\x7F";
    return lines;
}

class FindFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FindFieldTest, TypedTextIsFound) {
    const FieldCase& c = GetParam();
    Harness h(find_document());
    h.pc.type_text("f" + c.typed);
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    EXPECT_EQ(h.top_line(), c.top);
    EXPECT_EQ(h.pc.beeps(), 0);
}

const FieldCase kFindFieldCases[] = {
    FieldCase{"Plain", "abc\r", 96},
    // The twelfth character ends the input; Enter is the next key, so the
    // PgDn after it shows the page of the match again.
    FieldCase{"FullFieldEndsWithoutEnter", "abcdefghijkl\r" + ext(scan::pg_dn), 96},
    FieldCase{"Accepts7F", "kl\x7F\r", 192},
    FieldCase{"Refuses80", "\200abc\r", 96},
    FieldCase{"RefusesFF", "ab\377c\r", 96},
    FieldCase{"RefusesTab", "\tabc\r", 96},
    FieldCase{"Backspace", "abx\bc\r", 96},
    FieldCase{"ScanCodeOfADigit", "L01" + ext(0x30) + "00\r", 96},
};

INSTANTIATE_TEST_SUITE_P(Edits, FindFieldTest, ::testing::ValuesIn(kFindFieldCases), CaseName());

// Backspace with the cursor in column 0 (the echo wrapped there from column 79): the character
// is dropped and a blank written in column 0, the cursor stays there and never goes up a row.
TEST(ReadFieldTest, BackspaceInColumnZeroStaysOnTheRow) {
    DocumentImage doc = make_document(numbered_lines(3));
    SimPc pc;
    Viewer viewer(doc, pc);
    pc.set_cursor_position(5, 78);
    scribble(pc, 6, 0);
    pc.type_text("12\b\r");
    InputField& field = viewer.pattern_field;
    EXPECT_FALSE(read_field(viewer, field));
    EXPECT_EQ(field.count, 1);
    EXPECT_EQ(field.buffer[0], '1');
    ScreenCells cells = pc.screen();
    EXPECT_EQ(cells.text_at(5, 78, 2), "12");
    EXPECT_EQ(cells.ch(6, 0), ' ');
    EXPECT_EQ(pc.cursor().row, 6);
    EXPECT_EQ(pc.cursor().col, 0);
}

}  // namespace
}  // namespace docview::testing
