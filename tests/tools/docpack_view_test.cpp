// Texts as docpack converts them, paged through in the real viewer on the simulated PC: every
// word of the source is on some screen, at the column that `expand -t 8` gives it in the source
// (composed, as the build is), or for a wrapped line in order on the rows that continue it.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/cp437.h"
#include "support/harness.h"
#include "text_lines.h"

namespace docview::testing {
namespace {

constexpr int kPageRows = 24;
constexpr int kScreenCols = 80;
constexpr uint8_t kPgDnScan = 0x51;

std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(DOCPACK_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> chars;
    for (size_t pos = 0; pos < text.size();) {
        std::optional<char32_t> ch = utf8_decode(text, pos);
        chars.push_back(ch.value_or(U'\uFFFD'));
    }
    return chars;
}

// The source as the reader should see it: composed (NFC), with what the case's options drop
// taken out (terminal escape sequences, form feeds), split into lines.
std::vector<std::vector<char32_t>> reference_lines(const std::string& source) {
    utf8proc_uint8_t* composed =
        utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(source.c_str()));
    std::string text(reinterpret_cast<const char*>(composed));
    std::free(composed);
    std::string kept;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1B' && i + 1 < text.size() && text[i + 1] == '[') {
            i += 2;
            while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
            continue;
        }
        if (text[i] != '\f') kept.push_back(text[i]);
    }
    std::vector<std::vector<char32_t>> lines;
    std::istringstream in(kept);
    for (std::string line; std::getline(in, line);) lines.push_back(decode(line));
    return lines;
}

// `expand -t 8` run on the lines, each character that is not ASCII given to it as one 'x' so
// that it counts columns in characters; the expanded lines come back.
std::vector<std::string> expanded(const std::vector<std::vector<char32_t>>& lines,
                                  const std::string& scratch) {
    {
        std::ofstream out(scratch, std::ios::binary);
        for (const auto& line : lines) {
            for (char32_t ch : line) out << (ch < 0x80 ? static_cast<char>(ch) : 'x');
            out << '\n';
        }
    }
    std::string command = "expand -t 8 '" + scratch + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (pipe) {
        EXPECT_EQ(pclose(pipe), 0);
    }
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A word of the source: its characters and the column expand puts it at.
struct Word {
    std::vector<char32_t> chars;
    size_t col;
};

// The words of line `i`: the non-blank runs of its expanded form, their characters taken from
// the source line (expand only turns TABs into blanks, so the rest keep their order).
std::vector<Word> words_of(const std::vector<char32_t>& source, const std::string& expanded) {
    std::vector<char32_t> chars;
    for (char32_t ch : source) {
        if (ch != U'\t') chars.push_back(ch);
    }
    std::vector<Word> words;
    size_t next = 0;  // the next character of `chars` that is not a blank
    for (size_t col = 0; col < expanded.size(); ++col) {
        if (expanded[col] == ' ') continue;
        if (col == 0 || expanded[col - 1] == ' ') words.push_back({{}, col});
        while (next < chars.size() && chars[next] == U' ') ++next;
        if (next < chars.size()) words.back().chars.push_back(chars[next++]);
    }
    return words;
}

using Screen = std::vector<std::vector<char32_t>>;  // 24 rows of 80 glyphs

// Every page from the first PgDn by PgDn until a page comes again.
std::vector<Screen> pages_of(const std::vector<std::string>& lines) {
    Harness h(lines);
    std::vector<Screen> pages;
    auto capture = [&] {
        ScreenCells cells = h.pc.screen();
        Screen screen(kPageRows, std::vector<char32_t>(kScreenCols));
        for (int r = 0; r < kPageRows; ++r) {
            // The NUL byte, which a cleared cell holds, shows as a blank.
            for (int c = 0; c < kScreenCols; ++c) {
                uint8_t ch = cells.ch(r, c);
                screen[r][c] = ch == 0x00 ? U' ' : cp437_to_unicode(ch);
            }
        }
        return screen;
    };
    h.pc.set_idle_handler([&] {
        Screen screen = capture();
        if (!pages.empty() && screen == pages.back()) return false;
        pages.push_back(std::move(screen));
        h.pc.type_extended(kPgDnScan);
        return true;
    });
    EXPECT_EQ(h.run(), RunOutcome::input_exhausted);
    return pages;
}

// Whether `word` stands at `col` of `row`: a character that the code page has must be there as
// it is; one that it lacks (transliterated or replaced) takes one cell of anything.
bool word_at(const std::vector<char32_t>& row, const Word& word, size_t col) {
    if (col + word.chars.size() > row.size()) return false;
    if (col + word.chars.size() < row.size() && row[col + word.chars.size()] != U' ') return false;
    for (size_t i = 0; i < word.chars.size(); ++i) {
        char32_t want = word.chars[i];
        // U+2400 writes the NUL of a chapter mark, which shows as a blank cell.
        if (want == U'\u2400') want = U' ';
        if (unicode_to_cp437(want) && row[col + i] != want) return false;
    }
    return true;
}

struct ViewCase {
    const char* name;
    const char* fixture;
    bool translit;
    bool replace;
    bool strip_escapes;
    bool reflow;
};

class DocpackViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(DocpackViewTest, EveryWordIsShownWhereLessShowsIt) {
    const ViewCase& c = GetParam();
    const std::string source = read_fixture(c.fixture);
    docpack::ConvertOptions options;
    options.translit = c.translit;
    if (c.replace) options.replacement = '?';
    options.strip_escapes = c.strip_escapes;
    options.reflow = c.reflow;
    options.wrap_cols = docpack::kScreenCols;
    options.marks = docpack::mark_bytes({0xE0, 0xE1, 0xE2});
    docpack::Converted converted = docpack::convert_text(source, options);
    ASSERT_TRUE(converted.problems.empty()) << converted.problems.front().message;

    TempDir dir;
    std::vector<std::vector<char32_t>> lines = reference_lines(source);
    std::vector<std::string> columns = expanded(lines, dir.path + "/source.txt");
    ASSERT_EQ(columns.size(), lines.size());
    std::vector<Screen> pages =
        pages_of(docpack::LineRecords::strings(converted.lines.begin(), converted.lines.end()));
    ASSERT_FALSE(pages.empty());

    // The rows of all pages in order, a later page's rows after an earlier one's; each source
    // line is looked for from where the one before it was found.
    std::vector<const std::vector<char32_t>*> rows;
    for (const Screen& page : pages) {
        for (const auto& row : page) rows.push_back(&row);
    }
    size_t at = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<Word> words = words_of(lines[i], columns[i]);
        if (words.empty()) continue;
        const bool wrapped = c.reflow || columns[i].size() > static_cast<size_t>(kScreenCols);
        size_t found = at;
        if (!wrapped) {
            auto line_here = [&](size_t r) {
                for (const Word& w : words) {
                    if (!word_at(*rows[r], w, w.col)) return false;
                }
                return true;
            };
            while (found < rows.size() && !line_here(found)) ++found;
            ASSERT_LT(found, rows.size()) << "line " << i + 1 << " is on no screen at its columns";
            at = found;
            continue;
        }
        // A wrapped or joined line: each word whole, in order, on this row or a later one.
        size_t col = 0;
        for (const Word& w : words) {
            bool placed = false;
            while (!placed && found < rows.size()) {
                for (size_t x = col; x + w.chars.size() <= static_cast<size_t>(kScreenCols); ++x) {
                    if ((x == 0 || (*rows[found])[x - 1] == U' ') && word_at(*rows[found], w, x)) {
                        col = x + w.chars.size();
                        placed = true;
                        break;
                    }
                }
                if (!placed) {
                    ++found;
                    col = 0;
                }
            }
            ASSERT_TRUE(placed) << "a word of line " << i + 1 << " is on no screen";
        }
        at = found;
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealTexts, DocpackViewTest,
    ::testing::Values(ViewCase{"TabAlignedColumns", "tabs.txt", false, false, false, false},
                      ViewCase{"ManPage", "docpack.1.txt", true, false, false, false},
                      ViewCase{"HardWrappedMarkdown", "wrapped.md", false, false, false, false},
                      ViewCase{"HardWrappedMarkdownReflowed", "wrapped.md", false, false, false,
                               true},
                      ViewCase{"DecomposedText", "nfd.txt", false, false, false, false},
                      ViewCase{"Emoji", "emoji.txt", false, true, false, false},
                      ViewCase{"ReplacementCharacter", "fffd.txt", false, true, false, false},
                      ViewCase{"FormFeeds", "formfeed.txt", false, false, false, false},
                      ViewCase{"ColouredLog", "ansi.log", false, false, true, false},
                      ViewCase{"LongLinesWrapped", "long.txt", false, false, false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace docview::testing
