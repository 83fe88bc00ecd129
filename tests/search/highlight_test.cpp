// The highlight of a match: the screen column from TABs and marks before it, its colour on
// colour and mono displays, characters left alone, and how long the painted cells stay.
#include <gtest/gtest.h>

#include "search/search_support.h"

namespace docview::testing {
namespace {

struct ColumnCase {
    std::string name;
    std::string line;  // line 1 of a three-line document
    std::string pattern;
    int col;
};

class ColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnTest, PaintsThePatternLengthFromTheColumnOfTheMatch) {
    const ColumnCase& c = GetParam();
    Harness h({"L0000", c.line, "L0002"});
    std::vector<WaitSnapshot> shots =
        run_steps(h, {[](SimPc&) {}, [&](SimPc& pc) { type_find(pc, c.pattern); }});
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(cells_in(shots[1].screen, kHighlight),
              run_of(1, c.col, static_cast<int>(c.pattern.size())));
    // Only attributes change: every character is the one the page was drawn with.
    for (int row = 0; row < 24; ++row) {
        EXPECT_EQ(shots[1].screen.row_text(row), shots[0].screen.row_text(row)) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ColumnTest,
    ::testing::Values(
        ColumnCase{"AtOffsetZero", "zebra", "zebra", 0},
        ColumnCase{"AfterOneTab", "\t" + std::string(53, 'x') + "zebra12", "zebra12", 61},
        ColumnCase{"AfterTwoTabs", "\t\tab zebra", "zebra", 19},
        ColumnCase{"AMarkBeforeLowersTheColumn",
                   "ab\xE0"
                   "cd zebra",
                   "zebra", 5},
        ColumnCase{"EveryMarkPair", "\xE0\xE1\xE2zebra\xE0", "zebra", 0},
        ColumnCase{"NulCountsOneColumn", std::string("\0x\tzebra", 8), "zebra", 10},
        ColumnCase{"RunsOnIntoTheNextRow", std::string(78, 'x') + "zebra", "zebra", 78}),
    [](const ::testing::TestParamInfo<ColumnCase>& tested) { return tested.param.name; });

struct ColourCase {
    bool mono;
    uint8_t status_attr;
    uint8_t highlight;
};

class ColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourTest, StatusColoursBrightOnColourBlackOnWhiteOnMono) {
    const ColourCase& c = GetParam();
    PcConfig config = display_config(c.mono);
    BuildContents contents;
    contents.status_attr = c.status_attr;
    Harness h({"L0000", "L0001 zebra", "L0002"}, config, contents);
    type_find(h.pc, "zebra");
    h.run();
    EXPECT_EQ(cells_in(h.pc.screen(), c.highlight), run_of(1, 6, 5));
}

INSTANTIATE_TEST_SUITE_P(Displays, ColourTest,
                         ::testing::Values(ColourCase{false, 0x4E, 0x4E},
                                           ColourCase{false, 0x30, 0x38},
                                           ColourCase{true, 0x4E, 0xF0},
                                           ColourCase{true, 0x30, 0xF0}),
                         [](const auto& tested) {
                             return std::string(tested.param.mono ? "Mono" : "Colour") + "Status" +
                                    std::to_string(tested.param.status_attr);
                         });

TEST(HighlightLifeTest, StaysUntilThePageIsDrawnAgain) {
    Harness h({"L0000", "L0001 zebra", "L0002"});
    std::vector<WaitSnapshot> shots =
        run_steps(h, {[](SimPc& pc) { type_find(pc, "zebra"); },
                      [](SimPc& pc) { pc.type_text(" "); },  // forgets the match, draws nothing
                      [](SimPc& pc) { pc.type_extended(scan::pg_dn); }});
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(cells_in(shots[0].screen, kHighlight), run_of(1, 6, 5));
    EXPECT_EQ(cells_in(shots[1].screen, kHighlight), run_of(1, 6, 5));
    EXPECT_EQ(cells_in(shots[2].screen, kHighlight), std::vector<Cell>{});
    EXPECT_EQ(shots[2].screen.attr(1, 6), 0x1F);
}

TEST(HighlightLifeTest, PagesThroughStandardOutputArePaintedInVideoMemoryToo) {
    PcConfig config;
    config.command_tail = " /s";
    // On this route the mark shows as a character, so the paint stands one column left.
    Harness h({"L0000", "ab\xE0zebra", "L0002"}, config);
    type_find(h.pc, "zebra");
    h.run();
    ScreenCells s = h.pc.screen();
    EXPECT_EQ(s.text_at(1, 0, 8), "ab\xE0zebra");
    EXPECT_EQ(cells_in(s, kHighlight), run_of(1, 2, 5));
}

}  // namespace
}  // namespace docview::testing
