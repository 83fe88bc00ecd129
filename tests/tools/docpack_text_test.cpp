// Pieces of docpack's text side that the command-line tests reach only through whole runs: the
// check before a chapter pattern's regexec, lines kept as build records, and lines far longer
// than the chunks the conversion hands on, wrapped and joined as short ones are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chapter_pattern.h"
#include "composition.h"
#include "text_lines.h"

namespace {

TEST(ChapterPattern, TheLiteralCheckAgreesWithTheRegex) {
    struct Case {
        const char* pattern;
        std::string line;
        bool matches;
    };
    const Case cases[] = {
        {"^Lesson", "Lesson 12", true},
        {"^Lesson", " Lesson 12", false},
        {"^Lesson", "Lesso", false},
        {"Lesson", "The Lesson", true},  // not anchored: anywhere in the line
        {"^Lessons?", "Lesson", true},   // the repeated letter is not required
        {"^ab{0}c", "ac", true},
        {"^ab*c", "ac", true},
        {"^a\\.b", "a.b", true},
        {"^a\\.b", "axb", false},
        {"^Part|^Book", "Book 2", true},  // an alternative: no literal taken
        {"^(Part|Book) [0-9]", "Book 2", true},
        {"^Lesson$", std::string("Lesson\0tail", 11), true},  // read up to the NUL
        {"^\xC3\xA9 [0-9]", "\xC3\xA9 5", true},  // a byte that is not ASCII ends the literal
    };
    for (const Case& c : cases) {
        docpack::ChapterPattern pattern(c.pattern);
        EXPECT_EQ(pattern.matches(c.line), c.matches) << c.pattern << " on '" << c.line << "'";
    }
}

TEST(LineRecords, LinesComeBackAcrossBlocksAndAtEveryLength) {
    std::vector<std::string> lines = {"", std::string(254, 'a'), std::string(255, 'b'),
                                      std::string(70000, 'c'), "d"};
    // More than a block's mebibyte of short lines, so that records continue in a new block.
    for (int i = 0; lines.size() < 30000; ++i) lines.push_back(std::string(i % 60, 'e'));
    lines.push_back(std::string(300, 'f'));
    docpack::LineRecords records;
    for (const std::string& line : lines) records.push_back(line);
    EXPECT_EQ(records.size(), lines.size());
    EXPECT_EQ(docpack::LineRecords::strings(records.begin(), records.end()), lines);
}

std::string repeated(std::string_view unit, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += unit;
    return text;
}

TEST(ConvertText, LongLinesAndParagraphsWrapAsShortOnes) {
    docpack::ConvertOptions options;
    options.wrap_cols = docpack::kScreenCols;
    // One line of 6,000 bytes, 24,000 once its TABs are blanks: rows of ten "x" and their
    // blanks, each cut after its last blank.
    docpack::Converted tabs = docpack::convert_text(repeated("x\t", 3000) + "\n", options);
    EXPECT_EQ(tabs.problem_count, 0u);
    EXPECT_EQ(std::vector<std::string>(tabs.lines.begin(), tabs.lines.end()),
              std::vector<std::string>(300, repeated("x       ", 10)));
    EXPECT_EQ(tabs.text_bytes, 300u * 81);
    EXPECT_EQ(tabs.wrapped, 1u);

    // 3,000 lines of one paragraph, each ending in blanks and a TAB: joined with one blank
    // between them, the last line's blanks kept, then wrapped 16 words a row.
    options.reflow = true;
    docpack::Converted joined = docpack::convert_text(repeated("word  \t\n", 3000), options);
    EXPECT_EQ(joined.problem_count, 0u);
    std::vector<std::string> rows(187, repeated("word ", 16));
    rows.push_back(repeated("word ", 7) + "word    ");
    EXPECT_EQ(std::vector<std::string>(joined.lines.begin(), joined.lines.end()), rows);
    EXPECT_EQ(joined.reflowed, 2999u);
}

TEST(ConvertText, ALongRunOfDigitsIsAListItemOrJoinedAsAShortOne) {
    // Digits that run past a chunk hold off the choice until what follows them is seen.
    docpack::ConvertOptions options;
    options.wrap_cols = docpack::kScreenCols;
    options.reflow = true;
    const std::string digits = repeated("1234567890", 1000);
    struct Case {
        std::string second_line;
        std::string text;  // the rows of the build joined
        size_t reflowed;
    };
    const Case cases[] = {
        {digits + ". item", "para" + digits + ". item", 0},  // a list item: a line of its own
        {digits + ") item", "para" + digits + ") item", 0},
        {digits + ".item", "para " + digits + ".item", 1},  // no blank after the '.': joined
        {digits, "para " + digits, 1},
    };
    for (const Case& c : cases) {
        docpack::Converted converted =
            docpack::convert_text("para\n" + c.second_line + "\n", options);
        std::string text;
        for (std::string_view row : converted.lines) text += row;
        EXPECT_EQ(text, c.text) << c.second_line.substr(c.second_line.size() - 8);
        EXPECT_EQ(converted.reflowed, c.reflowed) << c.second_line.substr(c.second_line.size() - 8);
    }
}

TEST(ConvertText, ALongLineIsComposedWholeThoughComposedInParts) {
    // 145 KB without an ASCII byte: each alpha and the acute after it compose to a letter that
    // the code page lacks ('?'), which a part cut between the two would leave as two bytes.
    docpack::ConvertOptions options;
    options.wrap_cols = docpack::kScreenCols;
    options.replacement = '?';
    const std::string unit = repeated("\u03b1\u0301", 9) + "\u0393";
    docpack::Converted converted = docpack::convert_text(repeated(unit, 5000) + "\n", options);
    EXPECT_EQ(converted.problem_count, 0u);
    std::string text;
    for (std::string_view row : converted.lines) {
        EXPECT_EQ(row.size(), docpack::kScreenCols);
        text += row;
    }
    EXPECT_EQ(text, repeated("?????????\xE2", 5000));
    EXPECT_EQ(converted.composed, 45000u);
}

TEST(ConvertText, ALongRunOfMarksIsSortedOnEveryPathALineTakes) {
    // A c, then diaeresis and cedilla by turns: sorted, the cedillas (class 202) go before the
    // diaeresis marks (230) and the first joins the c (0x87); the rest have no byte. Unsorted,
    // the c would stay, blocked by a diaeresis. A short line is composed whole, a long one in
    // parts, and one with an escape sequence whole.
    docpack::ConvertOptions options;
    options.replacement = '?';
    options.strip_escapes = true;
    options.wrap_cols = docpack::kScreenCols;
    const struct {
        const char* what;
        std::string prefix;
        size_t pairs;
    } cases[] = {
        {"short", "", 3 * docpack::kMarksSortedByUtf8proc},
        {"long", "", 20000},
        {"with an escape", "\x1b[1m", 3 * docpack::kMarksSortedByUtf8proc},
    };
    for (const auto& c : cases) {
        const docpack::Converted converted = docpack::convert_text(
            c.prefix + "c" + repeated("\u0308\u0327", c.pairs) + "\n", options);
        std::string text;
        for (std::string_view row : converted.lines) text += row;
        std::string expected(2 * c.pairs, '?');
        expected[0] = '\x87';  // ç
        EXPECT_EQ(text, expected) << c.what;
        EXPECT_EQ(converted.composed, 1u) << c.what;
        EXPECT_EQ(converted.replaced, 2 * c.pairs - 1) << c.what;
    }
}

TEST(LineCoster, CountsWhatTheTextSoFarCostsInsideLongLinesAndParagraphs) {
    docpack::ConvertOptions options;
    options.wrap_cols = 40;
    options.reflow = true;
    options.one_build = false;
    const std::vector<std::string> lines = {
        "A paragraph, \t",
        repeated("word \t", 2000),  // a line of many chunks, ending in blanks
        "joined \t \t",
        "",
        repeated(" \t", 3000),  // blank: a line of its own
        "  an indented one " + repeated("x", 5000),
        "  joined too   ",
    };
    docpack::LineCoster coster(options);
    std::string text;
    for (const std::string& line : lines) {
        coster.add(line);
        text += line + "\n";
        const docpack::Converted whole = docpack::convert_text(text, options);
        EXPECT_EQ(coster.text_bytes(), whole.text_bytes) << "after " << line.substr(0, 20);
        EXPECT_FALSE(coster.has_problems());
    }
    EXPECT_TRUE(coster.joining());
}

}  // namespace
