// The text side of docpack: a source file checked as a whole and turned into the code page 437
// lines of a build (line ends, characters, mark bytes, transliteration, chapter marks, widths and
// wrapping), and stored lines and help boxes written back as UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"

namespace docpack {

class ChapterPattern;

// Widths of a line, with each TAB as eight columns as the viewer shows it.
inline constexpr size_t kScreenCols = 80;
inline constexpr size_t kTabCols = 8;
inline constexpr size_t kMaxLineCols = 128;
inline constexpr size_t kMinWrapCols = 8;
// U+E000 + b writes byte b as it is, whatever it means to the viewer: U+E0E0 is the emphasis mark
// 0xE0, U+E0FF the marker that F3 finds. This is how a text sets a mark on purpose.
inline constexpr char32_t kByteNotationBase = 0xE000;

// One thing wrong (or worth a warning) in a source: 1-based line (0 when it concerns the whole
// text: its size, or that it is UTF-16), and column in characters of the composed text (0 when
// it concerns the whole line).
struct Problem {
    size_t line = 0;
    size_t col = 0;
    std::string message;
};

// Text in UTF-16 (a byte order mark, or a NUL at every other byte of its start) is not read as
// UTF-8: every ASCII character would bring a NUL with it.
bool looks_like_utf16(std::string_view text);
inline constexpr std::string_view kUtf16Refusal =
    "the text is UTF-16, not UTF-8; convert it first: iconv -f UTF-16 -t UTF-8";

// Bytes that mean something to the viewer other than a character: the build's emphasis marks and
// the 0xFF marker.
using MarkBytes = std::array<bool, 256>;
MarkBytes mark_bytes(const std::array<uint8_t, 3>& emphasis_marks);

// What a form feed (0x0C) in UTF-8 text becomes.
enum class FormFeed {
    kPage,  // blank lines up to the start of the next page of the viewer
    kKeep,  // the byte itself, shown as its glyph
    kDrop,  // nothing
};

struct ConvertOptions {
    bool raw = false;         // code page 437 bytes taken as they are
    bool raw_offered = true;  // the command has --raw, which a problem may point to
    bool translit =
        false;  // characters without a byte (or on a mark byte) get their nearest spelling
    // The byte written for a character that neither the code page nor --translit can spell;
    // without one such a character is a problem.
    std::optional<uint8_t> replacement;
    std::optional<size_t> wrap_cols;  // wrap wider lines at blanks, as fold -s does
    bool reflow = false;  // join the lines of each paragraph before wrapping, as fmt does
    FormFeed form_feed = FormFeed::kPage;
    bool strip_escapes = false;  // terminal escape sequences dropped instead of refused
    bool one_build = true;       // a text too big for one build is a problem
    bool keep_lines = true;      // without it the lines are only counted (text_bytes), not kept
    // Without one_build, whether the lines past the bytes that one build holds are kept too
    // (--split cuts them into parts), or only counted (a day of a set, refused when too big).
    bool keep_past_fit = true;
    const ChapterPattern* chapters = nullptr;  // lines that match start with the NUL chapter mark
    MarkBytes marks{};
    // When set, each line kept is handed to it as it is made instead of added to the lines
    // (--split makes its parts as the lines come).
    std::function<void(std::string_view)> line_sink;
};

// The text bytes that fit in one build: what the segment leaves after the viewer area.
inline constexpr size_t kTextBytesThatFit = docview::kMaxTextBytes;
// The viewer's page: 24 lines.
inline constexpr size_t kPageLines = 24;
// Problems and warnings of one kind are kept up to this many, and counted beyond it.
inline constexpr size_t kMaxListed = 20;

// Lines kept one after another, each as a build stores it: a byte of its length, then its
// bytes; so an empty line costs one byte, not a string of its own. A line longer than a record
// holds is the byte 255 and its length in the next eight (the conversion keeps none: a line it
// keeps is at most 128 columns, each byte a column or more).
// The records fill blocks of a mebibyte, so that the text grows without being copied to a
// buffer twice its size.
class LineRecords {
  public:
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const;
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const {
            return block_ == other.block_ && offset_ == other.offset_;
        }

      private:
        friend class LineRecords;
        const_iterator(const std::vector<std::string>* blocks, size_t block, size_t offset)
            : blocks_(blocks), block_(block), offset_(offset) {}
        const std::vector<std::string>* blocks_ = nullptr;
        size_t block_ = 0;
        size_t offset_ = 0;
    };

    void push_back(std::string_view line);
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const_iterator begin() const { return {&blocks_, 0, 0}; }
    const_iterator end() const { return {&blocks_, blocks_.size(), 0}; }
    // The lines from `first` up to `last` as strings, as a build is made from them.
    static std::vector<std::string> strings(const_iterator first, const_iterator last);

  private:
    std::vector<std::string> blocks_;  // none empty
    size_t count_ = 0;
};

struct Converted {
    LineRecords lines;  // code page 437, no line ends
    // Each one refuses the build: the first kMaxListed by line and column, then a problem about
    // the size of the whole text (line 0), if any. problem_count counts every one.
    std::vector<Problem> problems;
    size_t problem_count = 0;
    std::vector<Problem> wide_lines;    // wider than the screen but kept (--no-wrap), the first 20
    size_t wide_line_count = 0;         // all of them
    std::vector<Problem> replacements;  // characters replaced (--replace), the first 20
    size_t replaced = 0;                // all of them
    size_t transliterated = 0;          // characters replaced by --translit
    size_t lone_crs = 0;                // CRs without LF taken as line ends
    size_t wrapped = 0;                 // lines that wrapping split
    size_t reflowed = 0;                // source lines joined onto the line before (--reflow)
    size_t tabs_expanded = 0;           // TABs off a tab stop turned into blanks
    size_t composed = 0;                // characters composed (NFC)
    size_t form_feeds = 0;              // form feeds turned into page breaks or dropped
    size_t escapes_stripped = 0;        // terminal escape sequences dropped
    size_t text_bytes = 0;              // what the lines cost in a build: their bytes plus one each
};

// 60205 as "60,205", as docpack's messages write counts.
std::string grouped(size_t n);

// Checks the whole source and converts it; a UTF-8 byte order mark at the start is dropped.
// Lines end in LF, CR LF or a lone CR; a last line without a line end counts, and a line end at
// the very end begins no other line. The source is read once, line by line; when it must fit
// one build, lines past what fits are counted but not kept.
Converted convert_text(std::string_view text, const ConvertOptions& options);

// A conversion fed one line at a time that counts, and keeps nothing: what the lines fed so far
// would cost in a build were the text to end after them, and whether it would have a problem,
// as convert_text of their text (each line ending in LF) gives them. A text's start is not
// looked at (a byte order mark, UTF-16): the caller's text starts as it knows.
class LineCoster {
  public:
    explicit LineCoster(const ConvertOptions& options);
    ~LineCoster();
    LineCoster(const LineCoster&) = delete;
    LineCoster& operator=(const LineCoster&) = delete;

    void add(std::string_view line);  // without its line end
    size_t text_bytes() const;
    bool has_problems() const;
    // Whether --reflow is joining lines into a paragraph that the text's end would close, which
    // text_bytes and has_problems then wrap to count.
    bool joining() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A stored line as UTF-8 that gives the same bytes back: TAB as TAB where it stands on a tab
// stop, NUL as U+2400, a mark byte and a TAB off a stop in the U+E000 notation, every other byte
// as the glyph the PC shows for it.
std::string cp437_line_to_utf8(std::string_view line, const MarkBytes& marks);

// The 656 bytes of a help box from UTF-8 text of 16 lines of 39 characters; problems name
// line and column. Every byte may appear but the four the console acts on (0x07, 0x08, 0x0A,
// 0x0D: bell, backspace, line feed, return), since the help window writes the box to the console.
using HelpBox = std::array<uint8_t, docview::kHelpTextBytes>;
// The bytes that the console, which writes the help box, takes as controls: they would move the
// cursor or ring instead of showing their glyph.
bool is_console_control(uint8_t byte);
// The first kMaxListed problems are kept, and problem_count counts them all.
std::optional<HelpBox> help_box_from_text(std::string_view text, std::vector<Problem>& problems,
                                          size_t& problem_count);
// The help box as that text: each line's 39 bytes as glyphs (NUL as U+2400), LF after each.
// Nothing when a line does not end in CR LF, which the text could not carry.
std::optional<std::string> help_box_to_text(const HelpBox& help);

}  // namespace docpack
