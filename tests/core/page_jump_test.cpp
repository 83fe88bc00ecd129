// The page-number jump on a document of 377 lines: which page each number shows, numbers that
// leave the page where it is, the wrap of numbers past 256, and the keys that open the prompt.
#include <gtest/gtest.h>

#include "input/scripted_run.h"
#include "support/harness.h"

namespace docview::testing {
namespace {

// Two PgDn: the page at line 48, so that a number whose line lies past the end shows it stays.
const std::string kFromPage3 = repeated(ext(scan::pg_dn), 2);

struct JumpCase {
    const char* name;
    std::string keys;
    int top;
};

class PageJumpTest : public ::testing::TestWithParam<JumpCase> {};

TEST_P(PageJumpTest, NumberShowsPage) {
    const JumpCase& c = GetParam();
    Harness h(numbered_lines(377));
    h.pc.type_text(c.keys);
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    EXPECT_TRUE(shows_page(h, c.top));
    EXPECT_TRUE(h.pc.cursor_hidden());
}

// The digit that opens the prompt is not part of the number: "5" then "2" is page 2.
const JumpCase kJumpCases[] = {
    JumpCase{"EnterAtOnceIsPageZero", kFromPage3 + "0\r", 48},
    JumpCase{"One", kFromPage3 + "51\r", 0},
    JumpCase{"Two", kFromPage3 + "52\r", 24},
    JumpCase{"ThreeDigitsNeedNoEnter", kFromPage3 + "5007", 144},
    JumpCase{"SixteenIsTheShortLastPage", kFromPage3 + "516\r", 360},
    JumpCase{"SeventeenIsPastTheEnd", kFromPage3 + "517\r", 48},
    JumpCase{"TwoFiftySixIsPageZero", kFromPage3 + "5256", 48},
    JumpCase{"TwoFiftySevenWrapsToOne", kFromPage3 + "5257", 0},
    JumpCase{"TwoFiftyEightWrapsToTwo", kFromPage3 + "5258", 24},
    JumpCase{"NineNineNine", kFromPage3 + "5999", 48},
    JumpCase{"CountedFromLineZero", repeated(ext(scan::down), 3) + "52\r", 24},
    JumpCase{"OnlyTheLatestDigitsCount", kFromPage3 + "5123" + "54\r", 72},
    // Esc: no jump, and the position goes back a page as for any other
    // character key, so the PgDn after it shows the same page.
    JumpCase{"EscCancels", kFromPage3 + "512\x1B" + ext(scan::pg_dn), 48},
};

INSTANTIATE_TEST_SUITE_P(Numbers, PageJumpTest, ::testing::ValuesIn(kJumpCases), CaseName());

// Each digit opens the prompt (then 2 and Enter show line 24); any other character takes the
// path of keys that mean nothing, so that its 2 opens the prompt and the Enter gives page 0.
std::vector<JumpCase> opener_cases() {
    std::vector<JumpCase> cases;
    for (char digit = '0'; digit <= '9'; ++digit) {
        cases.push_back({"Digit", kFromPage3 + digit + "2\r", 24});
    }
    for (char other : {'/', ':', '\x80', '\xB0', '\xB9', '\xFF'}) {
        cases.push_back({"NoDigit", kFromPage3 + other + "2\r", 48});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Openers, PageJumpTest, ::testing::ValuesIn(opener_cases()),
                         [](const auto& param) {
                             return param.param.name + std::to_string(param.index);
                         });

TEST(PageJumpPromptTest, PromptCoversTheStatusLineWhileOpenAndGoesAfterwards) {
    Harness h(numbered_lines(377));
    std::string status_before;
    std::string prompt;
    CursorInfo cursor{};
    bool hidden_while_open = true;
    feed_steps(h.pc, {[&] {
                          status_before = h.pc.screen().row_text(24);
                          h.pc.type_text("7");
                      },
                      [&] {
                          prompt = h.pc.screen().text_at(24, 44, 11);
                          cursor = h.pc.cursor();
                          hidden_while_open = h.pc.cursor_hidden();
                          h.pc.type_text("2\r");
                      }});
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    EXPECT_EQ(prompt, " Page:     ");
    EXPECT_EQ(cursor.row, 24);
    EXPECT_EQ(cursor.col, 51);
    EXPECT_FALSE(hidden_while_open);
    EXPECT_EQ(cursor.start_line, 6);  // the shape the PC started with
    EXPECT_EQ(h.pc.screen().row_text(24), status_before);
    EXPECT_TRUE(h.pc.cursor_hidden());
    EXPECT_TRUE(shows_page(h, 24));
}

}  // namespace
}  // namespace docview::testing
