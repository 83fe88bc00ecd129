// Two pieces of docpack's text side that the command-line tests reach only through whole runs:
// the check before a chapter pattern's regexec, and lines kept as build records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chapter_pattern.h"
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

}  // namespace
