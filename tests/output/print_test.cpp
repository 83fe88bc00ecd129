// Print and the hard copy: the questions, the printer streams, the answers that print or do
// not, and a printer that fails.
#include <gtest/gtest.h>

#include <functional>

#include "output/output.h"
#include "output/output_support.h"
#include "search/search_support.h"

namespace docview::testing {
namespace {

// Runs the viewer in a simulated PC with scripted keys and clicks, then compares the printer
// bytes, the console output and the screen cells with the expected ones. run_steps feeds one step
// at a time, and shot i shows the screen that step i led to. One table of answers drives both the
// print command and the hard copy, so a change to what counts as yes shows in both suites. The two
// differ in their output: the command prints expanded lines, the hard copy the stored ones.
std::string printed(const SimPc& pc) {
    return {pc.printer_output().begin(), pc.printer_output().end()};
}

struct QuestionCase {
    std::string name;
    // The scan code of the extended key that brings up the question.
    uint8_t command;
    int row;
    int col;
    std::string text;
};

class QuestionTest : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(QuestionTest, AskedOnTheClearedTextAreaWithTheCursorHidden) {
    const QuestionCase& c = GetParam();
    Harness h(numbered_lines(60));
    std::vector<WaitSnapshot> shots = run_steps(h, {[&](SimPc& pc) {
                                                    pc.type_extended(scan::pg_dn);
                                                    pc.type_extended(c.command);
                                                }});
    ASSERT_EQ(shots.size(), 1u);
    const ScreenCells& s = shots[0].screen;
    // One past the text: the printer question has 22 characters, so it fills columns 29 to 50 and
    // the cursor must stand at 51, after the closing blank.
    int end_col = c.col + static_cast<int>(c.text.size());
    for (int row = 0; row < 24; ++row) {
        for (int col = 0; col < 80; ++col) {
            bool question = row == c.row && col >= c.col && col < end_col;
            // The cleared cells hold the byte 0, not the blank 0x20, though both look empty on the
            // screen.
            uint8_t want = question ? static_cast<uint8_t>(c.text[static_cast<size_t>(col - c.col)])
                                    : uint8_t{0};
            ASSERT_EQ(s.ch(row, col), want) << row << "," << col;
            ASSERT_EQ(s.attr(row, col), 0x1F) << row << "," << col;
        }
    }
    EXPECT_TRUE(shots[0].cursor_hidden);
    EXPECT_EQ(shots[0].cursor.row, c.row);
    EXPECT_EQ(shots[0].cursor.col, end_col);
    // A front end that offers the answers as buttons knows the question from the screen.
    EXPECT_TRUE(yes_no_question_shown(s, shots[0].cursor));
}

TEST(QuestionShown, NotOnAPageNorOnAnotherPrompt) {
    // The document's 11th line holds the printer question where the viewer asks it, on a
    // page otherwise blank: the page is still no question.
    std::vector<std::string> lines(30, "");
    // Index 10 and 29 blanks put the text in row 10 from column 29, the cells where Alt-H asks it,
    // so the text alone cannot settle the check.
    lines[10] = std::string(29, ' ') + kPrinterQuestion;
    Harness h(lines);
    std::vector<WaitSnapshot> shots =
        run_steps(h, {[](SimPc&) {}, [](SimPc& pc) { pc.type_extended(scan::f7); },
                      [](SimPc& pc) { pc.type_byte(0x1B); },
                      [](SimPc& pc) { pc.type_extended(scan::alt_h); }});
    // Shot 0 is the page, shot 1 the F7 prompt, shot 2 the screen after Esc and shot 3 the real
    // question. Esc has to leave the prompt first, so that Alt-H is taken as a command.
    ASSERT_EQ(shots.size(), 4u);
    ASSERT_EQ(shots[0].screen.ch(10, 29), 'P');
    EXPECT_FALSE(yes_no_question_shown(shots[0].screen, shots[0].cursor));
    EXPECT_FALSE(yes_no_question_shown(shots[1].screen, shots[1].cursor));
    EXPECT_TRUE(yes_no_question_shown(shots[3].screen, shots[3].cursor));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, QuestionTest,
    ::testing::Values(QuestionCase{"Print", scan::alt_h, 10, 29, kPrinterQuestion},
                      QuestionCase{"Clone", scan::alt_f, 10, 5,
                                   "This will \"Clone\" a Text Copy of the file.  Do you wish "
                                   "to continue?"}),
    [](const ::testing::TestParamInfo<QuestionCase>& tested) { return tested.param.name; });

// An answer to the printer question, and whether it prints. The print command and the hard copy
// of the start-up switch ask the same question and take the same answers.
struct AnswerCase {
    // Becomes the suffix of the test name, so it must be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    std::string name;
    std::function<void(SimPc&)> answer;
    bool prints;
};

// An extended key arrives as 0 and then its scan code, and the codes 0x59 and 0x79 are the letters
// Y and y, so they print; 0x78 is x and does not. PgDn and the left click turn the page elsewhere
// but count here as a no.
const AnswerCase kAnswers[] = {
    {"LowerY", [](SimPc& pc) { pc.type_text("y"); }, true},
    {"UpperY", [](SimPc& pc) { pc.type_text("Y"); }, true},
    {"Extended59", [](SimPc& pc) { pc.type_extended(0x59); }, true},
    {"Extended79", [](SimPc& pc) { pc.type_extended(0x79); }, true},
    {"No", [](SimPc& pc) { pc.type_text("n"); }, false},
    {"Esc", [](SimPc& pc) { pc.type_byte(0x1B); }, false},
    {"PgDn", [](SimPc& pc) { pc.type_extended(scan::pg_dn); }, false},
    {"Extended78", [](SimPc& pc) { pc.type_extended(0x78); }, false},
    {"LeftClick", left_click, false},
    {"RightClick", right_click, false},
    {"FindKey", [](SimPc& pc) { pc.type_text("F"); }, false},
};

std::string answer_name(const ::testing::TestParamInfo<AnswerCase>& tested) {
    return tested.param.name;
}

class PrintAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// Whatever the answer (Esc too), the page comes back where it was and the viewer goes on.
TEST_P(PrintAnswerTest, YesPrintsEveryLineExpandedAnythingElsePrintsNothing) {
    const AnswerCase& c = GetParam();
    Harness h(output_document(60));
    std::vector<WaitSnapshot> shots =
        run_steps(h, {[](SimPc& pc) {
                          pc.type_extended(scan::pg_dn);
                          pc.type_extended(scan::alt_h);
                      },
                      c.answer, [](SimPc& pc) { pc.type_extended(scan::pg_dn); }});
    ASSERT_EQ(shots.size(), 3u);
    shots.erase(shots.begin());  // the question
    EXPECT_EQ(printed(h.pc), c.prints ? expanded_head() + numbered_text(8, 60) : "");
    EXPECT_EQ(console_text(h.pc), kPrinterQuestion);
    // The answer is used up by the question: PgDn as an answer leaves the top at 24, and the PgDn
    // of the last step then moves it by 24 lines to 48.
    EXPECT_EQ(top_of(shots[0].screen), 24);
    EXPECT_EQ(top_of(shots[1].screen), 48);
}

INSTANTIATE_TEST_SUITE_P(Keys, PrintAnswerTest, ::testing::ValuesIn(kAnswers), answer_name);

TEST(PrintTest, FailingPrinterReportsDosWriteErrorAndEnds) {
    PcConfig config;
    config.printer_fails = true;
    Harness h(numbered_lines(30), config);
    h.pc.type_extended(scan::alt_h);
    h.pc.type_text("y");
    ASSERT_EQ(h.run(), RunOutcome::ended);
    EXPECT_EQ(h.pc.return_code(), 0);
    EXPECT_EQ(console_text(h.pc), std::string(kPrinterQuestion) + kWriteError);
    // The 22 characters of the question and the 16 of the message make 38; the CR LF after the
    // message leaves no glyph.
    EXPECT_EQ(h.pc.screen().text_at(10, 29, 38),
              std::string(kPrinterQuestion) + "DOS Write Error.");
    EXPECT_FALSE(h.pc.cursor_hidden());
}

class HardCopyTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(HardCopyTest, PrintsTheRecordsAsStoredThenTwoFormFeedsAndEnds) {
    const AnswerCase& c = GetParam();
    PcConfig config;
    config.command_tail = " /h";
    config.cursor_row = 5;
    config.cursor_col = 3;
    config.cursor_start_line = 2;  // a shape of its own, so that the saved one shows
    config.cursor_end_line = 5;
    std::vector<std::string> lines = output_document(30);
    Harness h(lines, config);
    run_steps(h, {[](SimPc&) {}, c.answer});
    // A refusal ends the program as well, with the same return code: with this switch no page is
    // shown after the question.
    ASSERT_TRUE(h.pc.ended());
    EXPECT_EQ(h.pc.return_code(), 0);
    std::string stored;
    for (const std::string& line : lines) stored += line + "\r\n";
    // The TABs and emphasis marks go out as they are stored, and the form feeds come only after a
    // yes.
    EXPECT_EQ(printed(h.pc), c.prints ? stored + "\x0C\x0C" : "");
    EXPECT_EQ(console_text(h.pc), kPrinterQuestion);
    // Nothing was drawn but the question, where DOS left the cursor.
    ScreenCells want = SimPc(config).screen();
    for (size_t i = 0; i < 22; ++i) {
        // A row takes 160 bytes and a cell two, the character first, so the question starts at
        // byte 5 * 160 + 3 * 2 = 806. The attribute bytes stay as DOS had them.
        want.bytes[5 * 160 + (3 + i) * 2] = static_cast<uint8_t>(kPrinterQuestion[i]);
    }
    // Compares the text first, since a dump is easier to read in a failure than the whole cells.
    EXPECT_EQ(h.pc.screen().text_dump(), want.text_dump());
    EXPECT_EQ(h.pc.screen(), want);
    EXPECT_FALSE(h.pc.cursor_hidden());
    EXPECT_EQ(h.pc.cursor().start_line, 2);
    EXPECT_EQ(h.pc.cursor().end_line, 5);
    EXPECT_EQ(h.pc.cursor().row, 5);
    // Column 3 plus the 22 characters of the question; the answer is not echoed.
    EXPECT_EQ(h.pc.cursor().col, 25);
}

INSTANTIATE_TEST_SUITE_P(Keys, HardCopyTest, ::testing::ValuesIn(kAnswers), answer_name);

// Unlike the print command, the hard copy puts out no write error: the console holds the question
// alone and the return code is still 0.
TEST(HardCopyTest, FailingPrinterGoesUnnoticed) {
    PcConfig config;
    config.command_tail = " /h";
    config.printer_fails = true;
    Harness h(numbered_lines(30), config);
    h.pc.type_text("y");
    ASSERT_EQ(h.run(), RunOutcome::ended);
    EXPECT_EQ(h.pc.return_code(), 0);
    EXPECT_EQ(console_text(h.pc), kPrinterQuestion);
}

}  // namespace
}  // namespace docview::testing
