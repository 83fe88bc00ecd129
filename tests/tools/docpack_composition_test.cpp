// docpack's composition (NFC) a piece at a time, against utf8proc composing each line whole: lines
// of letters, precomposed letters, Hangul, exclusions and runs of marks of many classes, both
// shorter and longer than the runs that utf8proc sorts, cut into parts.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "composition.h"

namespace {

std::string utf8(const std::vector<char32_t>& chars) {
    std::string text;
    for (char32_t ch : chars) {
        utf8proc_uint8_t bytes[4];
        const utf8proc_ssize_t count =
            utf8proc_encode_char(static_cast<utf8proc_int32_t>(ch), bytes);
        text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    }
    return text;
}

std::string whole_nfc(const std::string& line) {
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(line.data()),
                     static_cast<utf8proc_ssize_t>(line.size()), &mapped,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    EXPECT_GE(length, 0);
    std::string text(reinterpret_cast<const char*>(mapped), static_cast<size_t>(length));
    std::free(mapped);
    return text;
}

size_t chars(const std::string& text) {
    size_t count = 0;
    for (char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

struct Composed {
    std::string text;
    size_t taken = 0;
    size_t pieces = 0;
};

Composed compose(const std::string& line, size_t part_bytes, size_t sorted_by_utf8proc) {
    Composed out;
    out.taken = docpack::compose_pieces(
        line, part_bytes,
        [&](std::string_view piece) {
            EXPECT_FALSE(piece.empty());
            out.text += piece;
            ++out.pieces;
        },
        sorted_by_utf8proc);
    return out;
}

// Starters: ASCII, precomposed letters (one with two marks), singletons, an exclusion, letters
// that pairs begin, Hangul syllables and jamo, and starters that join the one before them.
const std::vector<char32_t> kStarters = {
    'a',    'e',    'u',    'A',    'O',    'x',    ' ',
    '=',    '<',    0x00E9, 0x00C5, 0x1EA5, 0x01D5, 0x1E09,  // é Å ấ Ǖ ḉ
    0x212B, 0x2126,                                          // singletons: Angstrom sign, Ohm sign
    0x0915, 0x0958,                          // KA, and QA, an exclusion (KA + nukta)
    0x03B1, 0x03C9, 0x1F00,                  // alpha, omega, alpha with psili
    0xAC00, 0xAC01, 0x1100, 0x1161, 0x11A8,  // Hangul LV, LVT, L, V, T
    0x0B47, 0x0B3E, 0x0B56,                  // Oriya E, and the seconds that join it
    0x0DD9, 0x0DCF, 0x0F40,
};
// Marks of many classes, some that decompose to two (U+0344, U+0F73) or to one other.
const std::vector<char32_t> kMarks = {
    0x0301, 0x0300, 0x0308, 0x0304, 0x0302, 0x0313,  // 230
    0x0316, 0x0323, 0x0331,                          // 220
    0x0327, 0x0328,                                  // 202
    0x031B,                                          // 216
    0x0345,                                          // 240
    0x035C, 0x0334, 0x0338,                          // 233, 1, 1
    0x093C, 0x094D, 0x0DCA,                          // 7, 9, 9
    0x05B0, 0x0E38, 0x0F71, 0x0F72, 0x0F74,          // 10, 103, 129, 130, 132
    0x0344, 0x0F73, 0x0340, 0x0343,                  // decompose to marks
};

std::string random_line(std::mt19937& random, size_t longest_run) {
    std::vector<char32_t> chars;
    const size_t items = 1 + random() % 12;
    for (size_t i = 0; i < items; ++i) {
        if (random() % 4 != 0) chars.push_back(kStarters[random() % kStarters.size()]);
        // Runs mostly short, some longer than utf8proc is left to sort; of few classes or many.
        const size_t run = random() % 3 == 0 ? random() % (3 * longest_run) : random() % 4;
        const size_t classes = 1 + random() % 4;
        std::vector<char32_t> pool;
        for (size_t k = 0; k < classes; ++k) pool.push_back(kMarks[random() % kMarks.size()]);
        for (size_t k = 0; k < run; ++k) chars.push_back(pool[random() % pool.size()]);
    }
    return utf8(chars);
}

TEST(ComposePieces, AgreesWithUtf8procComposingWhole) {
    std::mt19937 random(19);
    size_t sorted_here = 0;
    for (int n = 0; n < 3000; ++n) {
        const std::string line = random_line(random, 6);
        const std::string expected = whole_nfc(line);
        const size_t expected_taken =
            expected == line
                ? 0
                : std::max<size_t>(1, chars(line) - std::min(chars(line), chars(expected)));
        // Whole, in parts of a few bytes, and with runs of more than 6 or 0 marks sorted here.
        const struct {
            size_t part_bytes;
            size_t sorted_by_utf8proc;
        } ways[] = {{SIZE_MAX, docpack::kMarksSortedByUtf8proc},
                    {8, docpack::kMarksSortedByUtf8proc},
                    {SIZE_MAX, 6},
                    {8, 6},
                    {1, 0}};
        for (const auto& way : ways) {
            const Composed got = compose(line, way.part_bytes, way.sorted_by_utf8proc);
            ASSERT_EQ(got.text, expected) << "line " << n << ", parts of " << way.part_bytes
                                          << ", runs over " << way.sorted_by_utf8proc;
            EXPECT_EQ(got.taken, expected_taken) << "line " << n;
        }
        sorted_here += compose(line, SIZE_MAX, 6).pieces > 1;
    }
    EXPECT_GT(sorted_here, 300u);  // the sort of long runs was taken, not only utf8proc's
}

TEST(ComposePieces, LongRunsOfMarksAreSortedAndComposedWithTheirLetter) {
    const auto repeat = [](const std::vector<char32_t>& unit, size_t times) {
        std::vector<char32_t> chars;
        for (size_t i = 0; i < times; ++i) chars.insert(chars.end(), unit.begin(), unit.end());
        return chars;
    };
    const auto join = [](std::vector<std::vector<char32_t>> parts) {
        std::vector<char32_t> chars;
        for (const auto& part : parts) chars.insert(chars.end(), part.begin(), part.end());
        return utf8(chars);
    };
    const size_t n = 4 * docpack::kMarksSortedByUtf8proc;
    const struct {
        const char* what;
        std::string line;
        std::string nfc;
    } cases[] = {
        // Below 230 first; the first acute joins the a, blocked neither by the 220s (a lower
        // class) nor by a mark of its own class, and the acutes after it are blocked.
        {"a, then acute and dot below by turns", join({{'a'}, repeat({0x0301, 0x0316}, n)}),
         join({{0x00E1}, repeat({0x0316}, n), repeat({0x0301}, n - 1)})},
        // U+0344 decomposes to diaeresis and acute, both 230: nothing moves, nothing joins.
        {"U+0344 alone", join({repeat({0x0344}, n)}), join({repeat({0x0308, 0x0301}, n)})},
        // The marks of ấ (circumflex, acute) are sorted with the run: a dot below goes first and
        // joins the a, then the circumflex joins (the dots left are of a lower class); no letter
        // has the acute as well, so it stays, after the dots.
        {"ấ, then dots below", join({{0x1EA5}, repeat({0x0323}, n), {'b'}}),
         join({{0x1EAD}, repeat({0x0323}, n - 1), {0x0301, 'b'}})},
        {"marks with no letter before them", join({repeat({0x0301, 0x0316}, n), {'e', 0x0301}}),
         join({repeat({0x0316}, n), repeat({0x0301}, n), {0x00E9}})},
        // Carried to the part after the run, which the x begins.
        {"a letter that takes every mark of the run", join({{'u'}, {0x0308, 0x0304}, {'x'}}),
         join({{0x01D6, 'x'}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(whole_nfc(c.line), c.nfc) << c.what;  // the expected text is NFC
        EXPECT_EQ(compose(c.line, 64, docpack::kMarksSortedByUtf8proc).text, c.nfc) << c.what;
        EXPECT_EQ(compose(c.line, SIZE_MAX, 1).text, c.nfc) << c.what;
    }
}

TEST(ComposePieces, TextThatIsNotUtf8IsHandedOnAsItIs) {
    const std::string line = "e\xCC\x81 \xC3";  // e, acute, then a lone lead byte
    const Composed got = compose(line, 1, 0);
    EXPECT_EQ(got.text, line);
    EXPECT_EQ(got.taken, 0u);
    EXPECT_EQ(got.pieces, 1u);
}

}  // namespace
