// Find, Repeat and the chapter-marker search: which lines a step examines, the page and row it
// brings up, folding, the prompt, and what a step that finds nothing does to the page.
#include <gtest/gtest.h>

#include "search/search_support.h"

namespace docview::testing {
namespace {

constexpr KeyCode kPgDn{KeyKind::extended, scan::pg_dn};
constexpr KeyCode kRepeat{KeyKind::character, 'R'};
constexpr KeyCode kF2{KeyKind::extended, scan::f2};

void type_keys(SimPc& pc, const std::vector<KeyCode>& keys) {
    for (KeyCode key : keys) {
        if (key.kind == KeyKind::extended) {
            pc.type_extended(key.code);
        } else {
            pc.type_byte(key.code);
        }
    }
}

// The page the step brought up, with the highlight of `length` cells at (row, col), or no
// highlight at all when `row` is -1.
void expect_page(const ScreenCells& s, int top, int row, int col, int length) {
    EXPECT_EQ(top_of(s), top);
    EXPECT_EQ(cells_in(s, kHighlight), row < 0 ? std::vector<Cell>{} : run_of(row, col, length));
}

struct FindCase {
    std::string name;
    int start_top;
    std::vector<int> zebra_lines;
    int want_top;
    int want_row;  // -1: nothing found
};

class FindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTest, NewFindBringsUpThePageOfTheFirstMatchAfterTheStartLine) {
    const FindCase& c = GetParam();
    std::map<int, std::string> planted;
    for (int line : c.zebra_lines) planted[line] = " zebra";
    Harness h(numbered_with(377, planted));
    type_page_top(h.pc, c.start_top);
    type_find(h.pc, "zebra");
    h.run();
    EXPECT_EQ(h.pc.beeps(), c.want_row < 0 ? 1 : 0);
    expect_page(h.pc.screen(), c.want_top, c.want_row, 6, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FindTest,
    ::testing::Values(FindCase{"LineZeroIsNeverExamined", 0, {0}, 0, -1},
                      FindCase{"StartLineIsNotExamined", 100, {100}, 100, -1},
                      FindCase{"WrapFindsALineAboveTheStart", 100, {100, 50}, 48, 2},
                      FindCase{"WrapEndsRightAboveTheStart", 100, {99}, 96, 3},
                      FindCase{"FirstPassStartsBelowTheStart", 100, {101, 50}, 96, 5},
                      FindCase{"WrapNeverReachesLineZero", 100, {0}, 100, -1},
                      FindCase{"Line23OnPage0", 0, {23}, 0, 23},
                      FindCase{"Line24OnPage24", 0, {24}, 24, 0},
                      FindCase{"Line30OnPage24", 0, {30}, 24, 6},
                      FindCase{"LastLine", 0, {376}, 360, 16},
                      FindCase{"FirstOfTwoLines", 0, {300, 40}, 24, 16}),
    [](const ::testing::TestParamInfo<FindCase>& tested) { return tested.param.name; });

struct RepeatCase {
    std::string name;
    std::vector<int> zebra_lines;
    std::vector<KeyCode> after_find;
    int want_top;
    int want_row;  // -1: nothing found
    int want_beeps;
};

class RepeatTest : public ::testing::TestWithParam<RepeatCase> {};

// Every case starts its Find from the page at line 100, so a wrapped pass is due.
TEST_P(RepeatTest, RepeatGoesOnFromTheLastMatch) {
    const RepeatCase& c = GetParam();
    std::map<int, std::string> planted;
    for (int line : c.zebra_lines) planted[line] = " zebra";
    Harness h(numbered_with(377, planted));
    type_page_top(h.pc, 100);
    type_find(h.pc, "zebra");
    type_keys(h.pc, c.after_find);
    h.run();
    EXPECT_EQ(h.pc.beeps(), c.want_beeps);
    expect_page(h.pc.screen(), c.want_top, c.want_row, 6, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RepeatTest,
    ::testing::Values(
        RepeatCase{"WrapsToTheLinesAboveTheStart", {110, 50}, {kRepeat}, 48, 2, 0},
        // After paging the search still goes on after the match, not after the page shown.
        RepeatCase{
            "AfterPagingGoesOnAfterTheMatch", {110, 130, 200}, {kPgDn, kPgDn, kRepeat}, 120, 10, 0},
        // Paging empties the wrapped pass that was still to come.
        RepeatCase{"AfterPagingNothingBelowBeeps", {110, 50}, {kPgDn, kPgDn, kRepeat}, 144, -1, 1},
        RepeatCase{"AfterTheLastMatchOfTheWrappedPassBeeps", {50}, {kRepeat}, 48, -1, 1},
        RepeatCase{"KeepsBeepingOverTheSameLines", {50}, {kRepeat, kRepeat}, 48, -1, 2}),
    [](const ::testing::TestParamInfo<RepeatCase>& tested) { return tested.param.name; });

TEST(RepeatTest, TwoOccurrencesInOneLineAreReportedOnce) {
    Harness h(numbered_with(30, {{5, " ab ab"}, {9, " ab"}}));
    std::vector<WaitSnapshot> shots =
        run_steps(h, {[](SimPc& pc) { type_find(pc, "ab"); }, [](SimPc& pc) { pc.type_text("r"); },
                      [](SimPc& pc) { pc.type_text("r"); }});
    ASSERT_EQ(shots.size(), 3u);
    expect_page(shots[0].screen, 0, 5, 6, 2);
    expect_page(shots[1].screen, 0, 9, 6, 2);
    // Line 9 was the last; the wrapped pass is empty since the Find started at line 0.
    EXPECT_EQ(shots[2].beeps, 1);
    expect_page(shots[2].screen, 0, -1, 0, 0);
}

TEST(RepeatTest, BeforeAnySearchBeepsAndDrawsThePageAgain) {
    PcConfig config;
    config.command_tail = " /s";  // each drawing of the page shows in the console output
    Harness h(numbered_lines(60), config);
    std::vector<WaitSnapshot> shots = run_steps(
        h, {[](SimPc& pc) { pc.type_extended(scan::pg_dn); }, [](SimPc& pc) { pc.type_text("R"); },
            [](SimPc& pc) { pc.type_extended(scan::f8); }});
    ASSERT_EQ(shots.size(), 3u);
    auto drawings = [](const std::string& console) {
        size_t n = 0;
        for (size_t at = console.find("L0024\r\n"); at != std::string::npos;
             at = console.find("L0024\r\n", at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(drawings(shots[0].console), 1u);
    EXPECT_EQ(shots[1].beeps, 1);
    EXPECT_EQ(drawings(shots[1].console), 2u);
    EXPECT_EQ(shots[2].beeps, 2);
    EXPECT_EQ(drawings(shots[2].console), 3u);
    EXPECT_EQ(top_of(shots[2].screen), 24);
}

struct FoldCase {
    std::string line_text;
    std::string pattern;
    bool found;
};

class FoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldTest, OnlyTheLettersAToZFold) {
    const FoldCase& c = GetParam();
    Harness h(numbered_with(30, {{7, " " + c.line_text}}));
    type_find(h.pc, c.pattern);
    h.run();
    EXPECT_EQ(h.pc.beeps(), c.found ? 0 : 1);
    expect_page(h.pc.screen(), 0, c.found ? 7 : -1, 6, static_cast<int>(c.pattern.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, FoldTest,
    ::testing::Values(FoldCase{"THE son", "the Son", true}, FoldCase{"tHe SoN", "THE SON", true},
                      FoldCase{"john", "JOHN", true}, FoldCase{"JOHN", "john", true},
                      FoldCase{"the-son", "the son", false}, FoldCase{"Az", "aZ", true},
                      FoldCase{"@x", "`x", false}, FoldCase{"`x", "@x", false},
                      FoldCase{"[x", "{x", false}, FoldCase{"^x", "~x", false}),
    [](const auto& tested) {
        return readable_name(tested.param.line_text) + "Finding" +
               readable_name(tested.param.pattern);
    });

TEST(FoldTest, MarkerBytesCompareExactly) {
    // 0xDF would pass for 0xFF if bytes from 0x80 up were folded like letters.
    Harness lookalike(numbered_with(30, {{7, " \xDF"}}));
    lookalike.pc.type_extended(scan::f3);
    lookalike.run();
    EXPECT_EQ(lookalike.pc.beeps(), 1);
    expect_page(lookalike.pc.screen(), 0, -1, 0, 0);

    Harness marker(numbered_with(30, {{7, " \xFF"}}));
    marker.pc.type_extended(scan::f3);
    marker.run();
    EXPECT_EQ(marker.pc.beeps(), 0);
    expect_page(marker.pc.screen(), 0, 7, 6, 1);
}

struct LineEndCase {
    std::string pattern;
    int row;  // -1: nothing found
    int col;
};

class LineEndTest : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEndTest, AMatchLiesWhollyWithinItsLine) {
    const LineEndCase& c = GetParam();
    std::vector<std::string> lines = numbered_with(30, {{5, " ze"}});
    lines[6] = "bra L0006";
    Harness h(lines);
    type_find(h.pc, c.pattern);
    h.run();
    EXPECT_EQ(h.pc.beeps(), c.row < 0 ? 1 : 0);
    expect_page(h.pc.screen(), 0, c.row, c.col, static_cast<int>(c.pattern.size()));
}

INSTANTIATE_TEST_SUITE_P(Patterns, LineEndTest,
                         ::testing::Values(LineEndCase{"zebra", -1, 0}, LineEndCase{"ze", 5, 6},
                                           LineEndCase{"zeb", -1, 0}, LineEndCase{"bra", 6, 0}),
                         [](const auto& tested) { return readable_name(tested.param.pattern); });

TEST(FindPromptTest, TheTwelfthCharacterStartsTheSearchWithoutEnter) {
    Harness h(numbered_with(30, {{3, " ABCDEFGHIJKL"}}));
    h.pc.type_text("fabcdefghijkl");
    h.run();
    expect_page(h.pc.screen(), 0, 3, 6, 12);
}

TEST(FindPromptTest, TextTypedBeforeEscIsSearched) {
    Harness h(numbered_with(30, {{3, " son"}}));
    h.pc.type_text("Fson\x1B");
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    expect_page(h.pc.screen(), 0, 3, 6, 3);
}

TEST(FindPromptTest, PromptCoversItsColumnsWhileOpenAndTheStatusLineComesBack) {
    const std::string status =
        " ESC:Exit   F1:Help   F/R:Find/Repeat   #:Page   Home   End   PgUp  \x18\x19  PgDn   ";
    PcConfig config;
    config.cursor_start_line = 2;  // a shape of its own, so that the saved one shows
    config.cursor_end_line = 5;
    Harness h(numbered_lines(30), config);
    std::vector<WaitSnapshot> shots = run_steps(
        h, {[](SimPc& pc) { pc.type_text("fab"); }, [](SimPc& pc) { pc.type_byte(0x0D); }});
    ASSERT_EQ(shots.size(), 2u);
    const WaitSnapshot& open = shots[0];
    EXPECT_EQ(open.screen.text_at(24, 0, 34), status.substr(0, 34));
    EXPECT_EQ(open.screen.text_at(24, 34, 20), " Find:ab" + std::string(12, ' '));
    EXPECT_EQ(open.screen.text_at(24, 54, 25), status.substr(54));
    for (int col = 0; col < 79; ++col) EXPECT_EQ(open.screen.attr(24, col), 0x4E) << col;
    EXPECT_FALSE(open.cursor_hidden);
    EXPECT_EQ(open.cursor.start_line, 2);
    EXPECT_EQ(open.cursor.end_line, 5);
    EXPECT_EQ(open.cursor.row, 24);
    EXPECT_EQ(open.cursor.col, 42);

    const WaitSnapshot& closed = shots[1];
    EXPECT_EQ(closed.screen.text_at(24, 0, 79), status);
    EXPECT_TRUE(closed.cursor_hidden);
}

// A Find left empty goes on as the Space key: on the short last page (lines 24-29) it sets the
// next page back to line 6 without drawing anything.
TEST(FindPromptTest, AFindLeftEmptyActsAsSpaceAndEmptiesThePattern) {
    Harness h(numbered_with(30, {{25, " zebra"}}));
    std::vector<WaitSnapshot> shots = run_steps(
        h, {[](SimPc& pc) {
                pc.type_extended(scan::pg_dn);
                type_find(pc, "zebra");
            },
            [](SimPc& pc) { type_find(pc, ""); }, [](SimPc& pc) { pc.type_extended(scan::pg_dn); },
            [](SimPc& pc) { pc.type_text("r"); }});
    ASSERT_EQ(shots.size(), 4u);
    expect_page(shots[0].screen, 24, 1, 6, 5);
    EXPECT_EQ(shots[1].beeps, 0);
    EXPECT_EQ(top_of(shots[2].screen), 6);
    // Repeat now has an empty pattern, which matches nothing.
    EXPECT_EQ(shots[3].beeps, 1);
    expect_page(shots[3].screen, 6, -1, 0, 0);
}

// The layout of the shipped documents: the date heading in line 0, three blank lines, and
// chapter headings (TAB, blank, NUL, title) from line 4 on.
std::vector<std::string> shipped_layout(int count, const std::vector<int>& heading_lines) {
    std::vector<std::string> lines = numbered_lines(count);
    lines[0] = "\t\t\t\t  November 22";
    lines[1] = lines[2] = lines[3] = " ";
    for (int line : heading_lines)
        lines[static_cast<size_t>(line)] = std::string("\t \0Mark  2", 10);
    lines.back() = " ";
    return lines;
}

TEST(MarkerSearchTest, F2CyclesThroughTheChapterHeadings) {
    Harness h(shipped_layout(200, {4, 60, 130}));
    Step f2 = [](SimPc& pc) { pc.type_extended(scan::f2); };
    std::vector<WaitSnapshot> shots = run_steps(h, {f2, f2, f2, f2});
    ASSERT_EQ(shots.size(), 4u);
    const int want_top[] = {0, 48, 120, 0};
    const int want_row[] = {4, 12, 10, 4};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ScreenCells& s = shots[i].screen;
        // The one cell painted is the NUL right before the title.
        expect_page(s, want_top[i], want_row[i], 9, 1);
        EXPECT_EQ(s.ch(want_row[i], 9), 0x00);
        EXPECT_EQ(s.text_at(want_row[i], 10, 7), "Mark  2");
        EXPECT_EQ(shots[i].beeps, 0);
    }
}

TEST(MarkerSearchTest, F2NeverExaminesTheLineBelowThePageTop) {
    // With no match held F2 starts below line 25, so line 26 comes first and line 25 last.
    Harness h(shipped_layout(200, {25, 26}));
    h.pc.type_extended(scan::pg_dn);
    h.pc.type_extended(scan::f2);
    h.run();
    expect_page(h.pc.screen(), 24, 2, 9, 1);
}

struct F3Case {
    std::string name;
    int line_count;
    std::map<int, std::string> planted;
    Step before;
    int before_top;
    int want_top;
};

class F3Test : public ::testing::TestWithParam<F3Case> {};

TEST_P(F3Test, FindingNothingBeepsAndDrawsFromTheLineAboveTheStart) {
    const F3Case& c = GetParam();
    Harness h(numbered_with(c.line_count, c.planted));
    std::vector<WaitSnapshot> shots =
        run_steps(h, {c.before, [](SimPc& pc) { pc.type_extended(scan::f3); }});
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(top_of(shots[0].screen), c.before_top);
    EXPECT_EQ(shots[1].beeps, 1);
    expect_page(shots[1].screen, c.want_top, -1, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, F3Test,
    ::testing::Values(
        F3Case{"NoMatchHeldThePageStays",
               60,
               {},
               [](SimPc& pc) { pc.type_extended(scan::pg_dn); },
               24,
               24},
        F3Case{"RightAfterAMatchFromTheMatchLine",
               60,
               {{30, " zebra"}},
               [](SimPc& pc) { type_find(pc, "zebra"); },
               24,
               30},
        // Page 3 of 49 lines starts at the last line, so the search starts over at line 0.
        F3Case{
            "OnTheLastLineFromLineZero", 49, {}, [](SimPc& pc) { pc.type_text("03\r"); }, 48, 0}),
    [](const ::testing::TestParamInfo<F3Case>& tested) { return tested.param.name; });

TEST(MarkerSearchTest, AfterAHeadingAFailedFindDrawsFromOneLineHigher) {
    Harness h(shipped_layout(200, {4, 60}));
    Step find_absent = [](SimPc& pc) { type_find(pc, "absent"); };
    std::vector<WaitSnapshot> shots = run_steps(h, {[](SimPc& pc) {
                                                        type_keys(pc, {kPgDn, kPgDn, kF2});
                                                    },
                                                    find_absent, find_absent});
    ASSERT_EQ(shots.size(), 3u);
    expect_page(shots[0].screen, 48, 12, 9, 1);
    EXPECT_EQ(shots[1].beeps, 1);
    expect_page(shots[1].screen, 47, -1, 0, 0);
    // That step ended the marker search: the next failure leaves the page where it is.
    EXPECT_EQ(shots[2].beeps, 2);
    expect_page(shots[2].screen, 47, -1, 0, 0);
}

TEST(MarkerSearchTest, OnTheFirstPageAFailedFindAfterAHeadingKeepsThePage) {
    Harness h(shipped_layout(200, {4, 60}));
    h.pc.type_extended(scan::f2);
    type_find(h.pc, "absent");
    h.run();
    EXPECT_EQ(h.pc.beeps(), 1);
    expect_page(h.pc.screen(), 0, -1, 0, 0);
    EXPECT_EQ(h.pc.screen().text_at(0, 34, 11), "November 22");
}

TEST(LongDocumentTest, AMatchPastPage256BringsUpItsOwnPage) {
    Harness h(numbered_with(6200, {{6150, " zebra"}}));
    std::vector<WaitSnapshot> shots = run_steps(
        h, {[](SimPc& pc) { type_find(pc, "zebra"); }, [](SimPc& pc) { pc.type_text("0258"); }});
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].beeps, 0);
    expect_page(shots[0].screen, 6144, 6, 6, 5);
    // The page prompt (opened by the first digit) still counts pages in 8 bits: 258 is page 2.
    expect_page(shots[1].screen, 24, -1, 0, 0);
}

}  // namespace
}  // namespace docview::testing
