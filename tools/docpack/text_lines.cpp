// docpack's text conversion: a first pass over the source that converts every character through
// the reverse code page 437 table, notes every problem and sets chapter marks, then a second
// pass for widths and wrapping; and the way back from stored bytes to UTF-8. Transliteration
// asks glibc's iconv.
#include "text_lines.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <unordered_map>

#include "chapter_pattern.h"
#include "composition.h"
#include "image/cp437.h"

namespace docpack {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kChapterMark = 0x00;
constexpr uint8_t kFindMarker = 0xFF;

// The spelling --translit gives a letter whose byte is a mark: the letters of the shipped marks
// (0xE0 to 0xE2) and the no-break space of 0xFF.
std::string_view mark_letter_spelling(uint8_t byte) {
    switch (byte) {
        case 0xE0:
            return "a";  // α
        case 0xE1:
            return "ss";  // ß
        case 0xE2:
            return "G";  // Γ
        case 0xFF:
            return " ";  // no-break space
        default:
            return "";
    }
}

std::string code_point(char32_t ch) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

std::string hex_byte(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
    return text;
}

// "U+00DF 'ß'": how a character is named in a message.
std::string named(char32_t ch) {
    return code_point(ch) + " '" + docview::utf8_encode(ch) + "'";
}

// Decodes the character at text[pos] and moves pos past it; the two- and three-byte forms of
// the code page's letters and symbols are decoded here, everything else by utf8_decode.
inline std::optional<char32_t> next_char(std::string_view text, size_t& pos) {
    auto byte_at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned lead = byte_at(pos);
    if (lead >= 0xC2 && lead < 0xE0 && pos + 1 < text.size()) {
        unsigned b1 = byte_at(pos + 1);
        if ((b1 & 0xC0) == 0x80) {
            pos += 2;
            return static_cast<char32_t>(((lead & 0x1F) << 6) | (b1 & 0x3F));
        }
    } else if (lead >= 0xE0 && lead < 0xF0 && pos + 2 < text.size()) {
        unsigned b1 = byte_at(pos + 1);
        unsigned b2 = byte_at(pos + 2);
        char32_t ch = ((lead & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && ch >= 0x800 &&
            (ch < 0xD800 || ch > 0xDFFF)) {
            pos += 3;
            return ch;
        }
    }
    return docview::utf8_decode(text, pos);
}

// glibc's transliteration into code page 437 (iconv "CP437//TRANSLIT"), in the C.UTF-8 locale so
// that the spelling does not depend on the user's locale. One character at a time: only those
// the table has no byte for come here.
class Transliterator {
  public:
    Transliterator() {
        locale_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        LocaleScope scope(locale_);
        cd_ = iconv_open("CP437//TRANSLIT", "UTF-8");
    }
    ~Transliterator() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
        if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
    }
    Transliterator(const Transliterator&) = delete;
    Transliterator& operator=(const Transliterator&) = delete;

    // The bytes iconv spells `ch` with, or "" when it has none (it writes '?' then).
    std::string spell(char32_t ch) {
        if (auto known = cache_.find(ch); known != cache_.end()) return known->second;
        std::string spelling;
        if (cd_ != reinterpret_cast<iconv_t>(-1)) {
            LocaleScope scope(locale_);
            std::string in = docview::utf8_encode(ch);
            char out[32];
            char* in_at = in.data();
            size_t in_left = in.size();
            char* out_at = out;
            size_t out_left = sizeof out;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1) &&
                in_left == 0) {
                spelling.assign(out, out_at);
            }
            if (spelling == "?" && ch != U'?') spelling.clear();
        }
        cache_.emplace(ch, spelling);
        return spelling;
    }

  private:
    // Makes `locale` the thread's locale for as long as the scope lasts (if there is one).
    struct LocaleScope {
        explicit LocaleScope(locale_t locale)
            : previous(locale != static_cast<locale_t>(nullptr) ? uselocale(locale)
                                                                : static_cast<locale_t>(nullptr)) {}
        ~LocaleScope() {
            if (previous != static_cast<locale_t>(nullptr)) uselocale(previous);
        }
        LocaleScope(const LocaleScope&) = delete;
        LocaleScope& operator=(const LocaleScope&) = delete;
        locale_t previous;
    };
    locale_t locale_ = static_cast<locale_t>(nullptr);
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
    std::unordered_map<char32_t, std::string> cache_;
};

size_t width_cols(std::string_view line) {
    size_t cols = 0;
    for (char c : line) cols += static_cast<uint8_t>(c) == kTab ? kTabCols : 1;
    return cols;
}

// Within a continuation, a TAB that stood on a tab stop of the source line may stand off one;
// the viewer would draw it as eight blanks, so it becomes the blanks to the row's next stop, which
// are never wider.
void tabs_to_stops(std::string& piece) {
    size_t col = 0;
    for (size_t i = 0; i < piece.size(); ++i) {
        if (static_cast<uint8_t>(piece[i]) != kTab) {
            ++col;
        } else if (col % kTabCols == 0) {
            col += kTabCols;
        } else {
            const size_t blanks = kTabCols - col % kTabCols;
            piece.replace(i, 1, blanks, ' ');
            i += blanks - 1;
            col += blanks;
        }
    }
}

// The bytes that the conversion hands on at a time, so that no line is ever held whole.
constexpr size_t kChunkBytes = 4096;

// One line of the build's text as it is converted (a source line, or the paragraph that
// --reflow joins), given a chunk at a time. It is held while it fits the width; once wider, it
// is wrapped as the chunks come, as fold -s does, or, with no width to wrap at, only measured
// once too wide to keep, as its text is then refused. What it becomes goes to `out`: out.piece
// for each row of a wrapped line, with the line's columns up to the row's end, or out.whole.
// A row ends after the last blank that still fits, or at the width where no blank does. Each
// continuation starts with the blanks and TABs that indent the line (after its chapter mark),
// as long as they leave room for a TAB more; an indent wider than that is not kept, and only
// then is a line broken inside its indent. Every row fits. Each byte is looked at a bounded
// number of times and no more than a row and a chunk are held, so a line of any length takes
// linear time and little memory.
class LineEmitter {
  public:
    LineEmitter(const ConvertOptions& options, size_t number)
        : wrap_cols_(options.wrap_cols), number_(number) {}

    template <class Out>
    void append(std::string_view bytes, Out& out) {
        size_ += bytes.size();
        switch (mode_) {
            case Mode::kWhole:
                held_.append(bytes);
                cols_ += width_cols(bytes);
                if (wrap_cols_ && cols_ > *wrap_cols_) {
                    mode_ = Mode::kWrapping;
                    indent_start_ = static_cast<uint8_t>(held_[0]) == kChapterMark ? 1 : 0;
                    wrap_held(out);
                } else if (!wrap_cols_ && cols_ > kMaxLineCols) {
                    mode_ = Mode::kTooWide;
                    std::string().swap(held_);
                }
                return;
            case Mode::kWrapping:
                held_.append(bytes);
                wrap_held(out);
                return;
            case Mode::kTooWide:
                cols_ += width_cols(bytes);
                return;
        }
    }

    template <class Out>
    void finish(Out& out) {
        if (mode_ != Mode::kWrapping) {
            out.whole(mode_ == Mode::kTooWide ? nullptr : &held_, size_, cols_, number_);
            return;
        }
        const std::string_view rest = held(pos_, end());
        std::string row = first_ ? "" : indent_;
        row.append(rest);
        if (!first_) tabs_to_stops(row);
        out.piece(std::move(row), number_, pos_cols_ + width_cols(rest));
        out.wrapped();
    }

  private:
    enum class Mode {
        kWhole,     // held whole, as it fits the width so far
        kWrapping,  // its rows handed on as they fill; the row being filled held
        kTooWide,   // too wide and not wrapped: measured
    };

    size_t end() const { return base_ + held_.size(); }
    std::string_view held(size_t from, size_t to) const {
        return std::string_view(held_).substr(from - base_, to - from);
    }

    // Hands on every row that the bytes held already overflow, and lets their bytes go.
    template <class Out>
    void wrap_held(Out& out) {
        for (;;) {
            while (scan_ < end()) {
                const size_t w = static_cast<uint8_t>(held_[scan_ - base_]) == kTab ? kTabCols : 1;
                if (used_ + w > *wrap_cols_) break;
                used_ += w;
                ++scan_;
            }
            if (scan_ == end()) break;
            cut(scan_, out);
        }
        held_.erase(0, pos_ - base_);
        base_ = pos_;
    }

    // The row from pos_, whose bytes fit up to `fit`, the first that does not.
    template <class Out>
    void cut(size_t fit, Out& out) {
        size_t floor = pos_;
        // The first row may break inside its indent only when the indent alone overflows. The
        // indent is known here: it ends before `fit`, or it leaves no room for a TAB.
        if (first_) {
            floor = 0;
            const size_t found = held(indent_start_, fit + 1).find_first_not_of(" \t");
            if (found != std::string_view::npos) {
                const size_t indent_end = indent_start_ + found;
                if (indent_end < fit) floor = indent_end;
                indent_ = std::string(held(indent_start_, indent_end));
            }
            if (width_cols(indent_) + kTabCols >= *wrap_cols_) indent_.clear();
            indent_cols_ = width_cols(indent_);
        }
        // Only the blanks of this row are looked at, so that a line without one is not searched
        // back to its start for every row.
        const size_t from = std::max(floor, pos_);
        size_t cut = fit;
        const size_t blank = held(from, fit).find_last_of(" \t");
        if (blank != std::string_view::npos) cut = from + blank + 1;
        std::string row = first_ ? "" : indent_;
        row.append(held(pos_, cut));
        if (!first_) tabs_to_stops(row);
        pos_cols_ += width_cols(held(pos_, cut));
        out.piece(std::move(row), number_, pos_cols_);
        pos_ = cut;
        first_ = false;
        scan_ = pos_;
        used_ = indent_cols_;
    }

    std::optional<size_t> wrap_cols_;
    size_t number_;
    Mode mode_ = Mode::kWhole;
    std::string held_;  // the line's bytes from base_ on: all of them while it fits, or the row
                        // being filled
    size_t base_ = 0;
    size_t size_ = 0;  // the line's bytes so far
    size_t cols_ = 0;  // its columns so far, TAB as 8, while not wrapping
    // Wrapping: the row being filled starts at pos_ (the line's columns before it pos_cols_),
    // and its bytes up to scan_ fit in used_ columns.
    size_t indent_start_ = 0;
    std::string indent_;
    size_t indent_cols_ = 0;
    bool first_ = true;
    size_t pos_ = 0;
    size_t pos_cols_ = 0;
    size_t scan_ = 0;
    size_t used_ = 0;
};

// The names of the C0 control bytes, as ASCII gives them.
constexpr std::array<std::string_view, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kDelete = 0x7F;

// The length of the terminal escape sequence at text[pos] (an ESC): ESC [ parameters final
// (a CSI sequence: colours, cursor moves), ESC ] text BEL or ESC \ (an OSC: window titles), or
// ESC, intermediates and one final byte. A sequence cut off by the line's end runs to it.
size_t escape_length(std::string_view text, size_t pos) {
    size_t at = pos + 1;
    auto byte_at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at < text.size() && text[at] == '[') {
        ++at;
        while (at < text.size() && byte_at(at) >= 0x20 && byte_at(at) <= 0x3F) ++at;
        if (at < text.size() && byte_at(at) >= 0x40 && byte_at(at) <= 0x7E) ++at;
        return at - pos;
    }
    if (at < text.size() && text[at] == ']') {
        while (at < text.size() && byte_at(at) != 0x07 &&
               !(byte_at(at) == kEscape && at + 1 < text.size() && text[at + 1] == '\\')) {
            ++at;
        }
        if (at < text.size()) at += byte_at(at) == 0x07 ? 1 : 2;
        return at - pos;
    }
    while (at < text.size() && byte_at(at) >= 0x20 && byte_at(at) <= 0x2F) ++at;
    if (at < text.size() && byte_at(at) >= 0x30 && byte_at(at) <= 0x7E) ++at;
    return at - pos;
}

// An escape sequence as a message shows it: ESC, then its printable bytes, cut after 16.
std::string shown_escape(std::string_view sequence) {
    std::string text = "ESC";
    for (char c : sequence.substr(1, 16)) {
        auto byte = static_cast<unsigned char>(c);
        text += byte >= 0x20 && byte < 0x7F ? std::string(1, c) : "\\x" + hex_byte(byte).substr(2);
    }
    return sequence.size() > 17 ? text + "..." : text;
}

// Whether NFC leaves the line as it is, seen without asking utf8proc: true when every character
// is below U+0300 (where no character decomposes or combines), has a code page 437 byte (letters
// and symbols that are already composed and never join the character before them) or is in the
// byte notation. Ordinary text takes this path; anything else is composed to be sure.
bool already_composed(std::string_view line) {
    for (size_t pos = 0; pos < line.size();) {
        if ((line[pos] & 0x80) == 0) {
            ++pos;
            continue;
        }
        std::optional<char32_t> ch = next_char(line, pos);
        if (!ch) return false;
        if (*ch >= 0x300 && !docview::unicode_to_cp437(*ch) &&
            !(*ch >= kByteNotationBase && *ch <= kByteNotationBase + 0xFF)) {
            return false;
        }
    }
    return true;
}

// The line in Unicode's composed form (NFC); `composed` counts the characters that composition
// took into others (at least one for a line that changed). A line that is not valid UTF-8 is
// left as it is, for the character check to name its bytes.
std::string_view compose(std::string_view line, std::string& buffer, size_t& composed) {
    if (already_composed(line)) return line;
    buffer.clear();
    const size_t taken =
        compose_pieces(line, SIZE_MAX, [&](std::string_view piece) { buffer += piece; });
    if (taken == 0) return line;
    composed += taken;
    return buffer;
}

// The bytes of a part of a long line composed at a time (utf8proc takes four bytes a character
// for it): a part ends at the first place it may after this many.
constexpr size_t kComposePartBytes = 16384;

// The problems of a source: the first kMaxListed by line and column, whatever order they are
// found in, and how many there are.
class ProblemList {
  public:
    void add(Problem problem) {
        ++count_;
        if (kept_.size() < kMaxListed) {
            kept_.push_back(std::move(problem));
            return;
        }
        auto last = std::max_element(kept_.begin(), kept_.end(), later);
        if (later(problem, *last)) *last = std::move(problem);
    }
    // Counts a problem at `line` and `col` that would not be kept, so that its message need not
    // be made; false when it would be kept, for add to take.
    bool counted_unlisted(size_t line, size_t col) {
        if (kept_.size() < kMaxListed) return false;
        const Problem& last = *std::max_element(kept_.begin(), kept_.end(), later);
        if (std::tie(line, col) < std::tie(last.line, last.col)) return false;
        ++count_;
        return true;
    }
    size_t count() const { return count_; }
    // The kept problems in order; the list is empty afterwards.
    std::vector<Problem> take() {
        std::stable_sort(kept_.begin(), kept_.end(), later);
        return std::move(kept_);
    }

  private:
    static bool later(const Problem& a, const Problem& b) {
        return std::tie(a.line, a.col) < std::tie(b.line, b.col);
    }
    std::vector<Problem> kept_;
    size_t count_ = 0;
};

// Spells one character that is not ASCII in code page 437 bytes, or notes why it cannot.
class CharSpeller {
  public:
    CharSpeller(const ConvertOptions& options, Converted& out, ProblemList& problems)
        : options_(options), out_(out), problems_(problems) {}

    void add(char32_t ch, std::string& bytes, size_t line, size_t col) {
        if (ch >= kByteNotationBase && ch <= kByteNotationBase + 0xFF) {
            bytes.push_back(static_cast<char>(ch - kByteNotationBase));
            return;
        }
        std::optional<uint8_t> byte = docview::unicode_to_cp437(ch);
        if (byte && !options_.marks[*byte]) {
            bytes.push_back(static_cast<char>(*byte));
            return;
        }
        if (options_.translit && add_spelling(ch, byte, bytes)) return;
        if (options_.replacement) {
            bytes.push_back(static_cast<char>(*options_.replacement));
            if (++out_.replaced <= kMaxListed) {
                out_.replacements.push_back(
                    {line, col,
                     named(ch) + " replaced by '" +
                         docview::utf8_encode(docview::cp437_to_unicode(*options_.replacement)) +
                         "'"});
            }
            return;
        }
        refuse(ch, byte, line, col);
    }

  private:
    // The transliteration of `ch`, unless it has none or it would write a mark byte.
    bool add_spelling(char32_t ch, std::optional<uint8_t> byte, std::string& bytes) {
        if (!transliterator_) transliterator_.emplace();
        std::string spelling =
            byte ? std::string(mark_letter_spelling(*byte)) : transliterator_->spell(ch);
        bool collides = false;
        for (char c : spelling) collides = collides || options_.marks[static_cast<uint8_t>(c)];
        if (spelling.empty() || collides) return false;
        bytes += spelling;
        ++out_.transliterated;
        return true;
    }

    void refuse(char32_t ch, std::optional<uint8_t> byte, size_t line, size_t col) {
        if (problems_.counted_unlisted(line, col)) return;
        std::string message;
        if (byte) {
            std::string why = *byte == kFindMarker
                                  ? "the marker byte that F3 finds"
                                  : "an emphasis mark (the viewer hides it and recolours the "
                                    "rest of the line)";
            message = named(ch) + " is byte " + hex_byte(*byte) + ", " + why +
                      "; use --translit to spell it '" + std::string(mark_letter_spelling(*byte)) +
                      "', or write " + code_point(kByteNotationBase + *byte) +
                      " for the mark itself";
        } else if (options_.translit) {
            message = named(ch) +
                      " has no code page 437 byte and no transliteration; replace it, or use "
                      "--replace";
        } else {
            message = named(ch) +
                      " has no code page 437 byte; replace it, or use --translit for the nearest "
                      "spelling or --replace for a '?'";
        }
        problems_.add({line, col, std::move(message)});
    }

    const ConvertOptions& options_;
    Converted& out_;
    ProblemList& problems_;
    std::optional<Transliterator> transliterator_;
};

// The first pass: one source line at a time, its characters in code page 437 (composed first),
// TABs set to their tab stops, control bytes handled, the chapter mark set.
class LineReader {
  public:
    LineReader(std::string_view text, const ConvertOptions& options, Converted& out,
               ProblemList& problems)
        : text_(text),
          options_(options),
          out_(out),
          problems_(problems),
          speller_(options, out, problems) {}

    bool done() const { return pos_ >= text_.size(); }

    // Hands the next line to `layout` a chunk at a time, in pieces: one, or more where form
    // feeds make page breaks (a line of millions of form feeds is never held as its pieces).
    template <class Layout>
    void next(Layout& layout) {
        size_t end = pos_;
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
        std::string_view source = text_.substr(pos_, end - pos_);
        pos_ = end;
        if (pos_ < text_.size()) {
            if (text_[pos_] == '\r' && (pos_ + 1 == text_.size() || text_[pos_ + 1] != '\n')) {
                ++out_.lone_crs;
            } else if (text_[pos_] == '\r') {
                ++pos_;
            }
            ++pos_;
        }
        line(source, layout);
    }

    // The pieces of one line given apart from a text, its line end taken as LF.
    template <class Layout>
    void line(std::string_view source, Layout& layout) {
        ++number_;
        bool marked =
            options_.chapters && !holds_chapter_mark(source) && options_.chapters->matches(source);
        if (!options_.raw && composes_in_parts(source)) {
            compose_in_parts(source, marked, layout);
            return;
        }
        if (!options_.raw) source = compose(source, composed_buffer_, out_.composed);
        Converting state = begin_line(marked, layout);
        convert(source, state, layout);
        end_line(state, layout);
    }

  private:
    // Whether the line already carries a NUL: as a byte, U+2400 or U+E000.
    bool holds_chapter_mark(std::string_view source) const {
        return source.find('\0') != std::string_view::npos ||
               (!options_.raw && (source.find("\xE2\x90\x80") != std::string_view::npos ||
                                  source.find("\xEE\x80\x80") != std::string_view::npos));
    }

    // A line that needs composing and is long enough for composing it whole to cost more than
    // its bytes (utf8proc takes four bytes a character, and the composed line is a copy),
    // unless an escape sequence is in it, which is read to its end.
    bool composes_in_parts(std::string_view source) const {
        return source.size() >= 2 * kComposePartBytes && !already_composed(source) &&
               source.find(static_cast<char>(kEscape)) == std::string_view::npos;
    }

    // The line composed and converted a part at a time.
    template <class Layout>
    void compose_in_parts(std::string_view source, bool marked, Layout& layout) {
        Converting state = begin_line(marked, layout);
        out_.composed += compose_pieces(source, kComposePartBytes, [&](std::string_view piece) {
            convert(piece, state, layout);
        });
        end_line(state, layout);
    }

    // What the conversion of a line carries from one part of it to the next.
    struct Converting {
        bool broken = false;  // whether a form feed has made a page break in the line
        size_t cols = 0;      // columns of the piece so far, TAB as 8
        size_t col = 0;       // characters of the source line so far
    };

    template <class Layout>
    Converting begin_line(bool marked, Layout& layout) {
        chunk_.clear();
        layout.begin(number_, false);
        if (marked) chunk_.push_back(static_cast<char>(kChapterMark));
        return {false, chunk_.size(), 0};
    }

    template <class Layout>
    void end_line(const Converting& state, Layout& layout) {
        layout.append(chunk_);
        chunk_.clear();
        layout.end(!state.broken);
    }

    template <class Layout>
    void convert(std::string_view source, Converting& state, Layout& layout) {
        std::string& bytes = chunk_;  // what is not yet handed on
        bool& broken = state.broken;
        size_t& cols = state.cols;
        size_t& col = state.col;
        size_t pos = 0;
        while (pos < source.size()) {
            if (bytes.size() >= kChunkBytes) {
                layout.append(bytes);
                bytes.clear();
            }
            auto lead = static_cast<unsigned char>(source[pos]);
            ++col;
            if (options_.raw || (lead >= 0x20 && lead < kDelete)) {
                bytes.push_back(static_cast<char>(lead));
                cols += lead == kTab ? kTabCols : 1;
                ++pos;
            } else if (lead == kTab) {
                if (cols % kTabCols == 0) {
                    bytes.push_back('\t');
                    cols += kTabCols;
                } else {
                    bytes.append(kTabCols - cols % kTabCols, ' ');
                    cols += kTabCols - cols % kTabCols;
                    ++out_.tabs_expanded;
                }
                ++pos;
            } else if (lead == kFormFeed) {
                ++pos;
                if (options_.form_feed == FormFeed::kKeep) {
                    bytes.push_back(static_cast<char>(kFormFeed));
                    ++cols;
                    continue;
                }
                ++out_.form_feeds;
                if (options_.form_feed == FormFeed::kPage) {
                    layout.append(bytes);
                    bytes.clear();
                    layout.end(false);
                    layout.begin(number_, true);
                    broken = true;
                    cols = 0;
                }
            } else if (lead == kEscape) {
                size_t length = escape_length(source, pos);
                if (options_.strip_escapes) {
                    ++out_.escapes_stripped;
                } else if (!problems_.counted_unlisted(number_, col)) {
                    problems_.add({number_, col,
                                   "a terminal escape sequence, " +
                                       shown_escape(source.substr(pos, length)) +
                                       " (colour or cursor control); --strip-escapes drops "
                                       "them"});
                }
                col += length - 1;
                pos += length;
            } else if (lead < 0x80) {
                if (problems_.counted_unlisted(number_, col)) {
                    ++pos;
                    continue;
                }
                std::string name = lead == kDelete ? "DEL" : std::string(kControlNames[lead]);
                problems_.add({number_, col,
                               "control byte " + hex_byte(lead) + " (" + name +
                                   "); remove it, or write " +
                                   code_point(kByteNotationBase + lead) + " for the byte as it is" +
                                   (lead == 0 ? " or U+2400 for a chapter mark" : "")});
                ++pos;
            } else {
                size_t at = pos;
                std::optional<char32_t> ch = next_char(source, pos);
                if (!ch) {
                    if (!problems_.counted_unlisted(number_, col)) {
                        problems_.add({number_, col,
                                       "invalid UTF-8 (byte " + hex_byte(lead) + ")" +
                                           (told_encodings_ ? "" : encodings_hint())});
                        told_encodings_ = true;
                    }
                    pos = at + 1;
                    continue;
                }
                size_t before = bytes.size();
                speller_.add(*ch, bytes, number_, col);
                cols += width_cols(std::string_view(bytes).substr(before));
            }
        }
    }

    // What to do with a text in one of the 8-bit encodings that UTF-8 is most often mistaken
    // for, told with the first byte that is no UTF-8. Windows-1252 is Latin-1 with printable
    // characters (curly quotes, dashes) in place of the C1 controls, so its conversion serves
    // both.
    std::string encodings_hint() const {
        return std::string(
                   "; if the file is Latin-1 or Windows-1252, convert it first: iconv -f "
                   "CP1252 -t UTF-8") +
               (options_.raw_offered ? "; if it is code page 437, build it with --raw"
                                     : "; if it is code page 437: iconv -f CP437 -t UTF-8");
    }

    std::string_view text_;
    const ConvertOptions& options_;
    Converted& out_;
    ProblemList& problems_;
    CharSpeller speller_;
    size_t pos_ = 0;
    size_t number_ = 0;
    std::string composed_buffer_;
    std::string chunk_;
    bool told_encodings_ = false;
};

// Where a line stands for --reflow: whether it may be joined with the lines around it.
bool is_list_item(std::string_view text) {
    if (text.size() >= 2 && (text[0] == '-' || text[0] == '*' || text[0] == '+') &&
        (text[1] == ' ' || text[1] == '\t')) {
        return true;
    }
    size_t digits = text.find_first_not_of("0123456789");
    return digits > 0 && digits != std::string_view::npos && digits + 1 < text.size() &&
           (text[digits] == '.' || text[digits] == ')') &&
           (text[digits + 1] == ' ' || text[digits + 1] == '\t');
}

bool is_fence(std::string_view text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos || start > 3) return false;
    return text.substr(start).starts_with("```") || text.substr(start).starts_with("~~~");
}

// Blanks and TABs held back at the end of the paragraph that --reflow is joining: the next line
// joined takes their place (after one blank), and only text after them on their line, or the
// paragraph's end, lets them through. Held as runs, since the TABs of a source line may have
// become blanks many times their number.
class HeldBlanks {
  public:
    void add(std::string_view blanks) {
        for (char c : blanks) {
            if (count_ != 0 && c != byte_) close_run();
            byte_ = c;
            ++count_;
        }
    }
    void clear() {
        runs_.clear();
        count_ = 0;
    }
    // Hands them to `take` a chunk at a time, and holds none after.
    template <class Take>
    void release(Take&& take) {
        close_run();
        std::string chunk;
        for (size_t i = 0; i < runs_.size();) {
            uint64_t code = 0;
            for (unsigned shift = 0;; shift += 7) {
                const auto part = static_cast<uint8_t>(runs_[i++]);
                code |= static_cast<uint64_t>(part & 0x7F) << shift;
                if ((part & 0x80) == 0) break;
            }
            const char byte = (code & 1) != 0 ? '\t' : ' ';
            for (uint64_t left = code >> 1; left > 0;) {
                const size_t part = std::min<uint64_t>(left, kChunkBytes - chunk.size());
                chunk.append(part, byte);
                left -= part;
                if (chunk.size() == kChunkBytes) {
                    take(std::string_view(chunk));
                    chunk.clear();
                }
            }
        }
        if (!chunk.empty()) take(std::string_view(chunk));
        runs_.clear();
    }

  private:
    void close_run() {
        if (count_ == 0) return;
        uint64_t code = (static_cast<uint64_t>(count_) << 1) | (byte_ == '\t' ? 1 : 0);
        do {
            const auto part = static_cast<uint8_t>(code & 0x7F);
            code >>= 7;
            runs_.push_back(static_cast<char>(part | (code != 0 ? 0x80 : 0)));
        } while (code != 0);
        count_ = 0;
    }

    // Each run its length times two, plus one for TABs, seven bits a byte, the lowest first.
    std::string runs_;
    char byte_ = ' ';
    size_t count_ = 0;  // the run still growing
};

// What a line would add to the text were it to end now, found without storing it.
struct PendingCost {
    size_t bytes = 0;
    bool problem = false;
    void piece(const std::string& row, size_t, size_t) { bytes += row.size() + 1; }
    void whole(const std::string*, size_t size, size_t cols, size_t) {
        bytes += size + 1;
        problem = problem || cols > kMaxLineCols;
    }
    void wrapped() {}
};

// The second pass, fed a piece at a time in chunks: paragraphs joined (--reflow), page breaks
// made, lines wider than the screen wrapped or else kept with a warning or refused, and what the
// lines cost in a build counted.
class Layout {
  public:
    Layout(const ConvertOptions& options, Converted& out, ProblemList& problems)
        : options_(options), out_(out), problems_(problems) {}

    // A piece of source line `number` begins: a line, or the part of one after a form feed.
    void begin(size_t number, bool page_break) {
        if (page_break) {
            flush();
            while (line_count_ % kPageLines != 0) store(&kEmpty, 0, number);
        }
        number_ = number;
        head_.clear();
        head_more_.clear();
        digits_seen_ = 0;
        after_digits_.clear();
        state_ = State::kHead;
    }

    void append(std::string_view bytes) {
        if (bytes.empty()) return;
        switch (state_) {
            case State::kHead:
                if (head_more_.empty() && head_.size() < kChunkBytes) {
                    head_.append(bytes);
                    if (!options_.reflow || reflow_decided(head_)) start();
                    return;
                }
                // Only a run of digits at the start of a line holds off the choice this long,
                // and what follows it is all that is left to look at; the run is held as its
                // chunks, not grown in one string.
                head_more_.emplace_back(bytes);
                if (head_more_.size() == 1) {
                    const std::string_view body =
                        std::string_view(head_).substr(head_.find_first_not_of(" \t"));
                    after_digits_ = body.substr(
                        std::min(body.size(), body.find_first_not_of("0123456789", digits_seen_)));
                }
                if (digits_end_seen(bytes)) start();
                return;
            case State::kAlone:
                line_->append(bytes, *this);
                return;
            case State::kParagraph:
                add_to_paragraph(bytes);
                return;
        }
    }

    // The piece ends. `whole_line` when no form feed broke its line: a line makes a line of the
    // build even when empty, a form feed at the start of its line none before it, one at the end
    // none after it.
    void end(bool whole_line) {
        if (state_ == State::kHead) {
            if (head_.empty() && !whole_line) return;
            start();
        }
        if (state_ == State::kAlone) {
            line_->finish(*this);
            line_.reset();
        }
    }

    bool joining() const { return paragraph_.has_value(); }

    // What the paragraph that --reflow is joining would add when the text ended here: its
    // bytes in the build, and whether it is a problem.
    std::pair<size_t, bool> pending() const {
        if (!paragraph_) return {0, false};
        PendingCost cost;
        LineEmitter rest = *paragraph_;
        HeldBlanks held = held_;
        held.release([&](std::string_view blanks) { rest.append(blanks, cost); });
        rest.finish(cost);
        return {cost.bytes, cost.problem};
    }

    void finish(size_t source_lines) {
        flush();
        if (!options_.one_build) return;
        if (out_.text_bytes > kTextBytesThatFit) {
            size_t over = out_.text_bytes - kTextBytesThatFit;
            size_t tenths = (out_.text_bytes * 10 + kTextBytesThatFit / 2) / kTextBytesThatFit;
            problems_.add({0, 0,
                           "the text takes " + grouped(out_.text_bytes) + " bytes in a build, " +
                               std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
                               " times the " + grouped(kTextBytesThatFit) + " that fit (" +
                               grouped(over) + " too many): a build would end " +
                               where_a_build_ends(source_lines) + "; " + kTooBigHint});
        } else if (line_count_ > docview::kMaxLineCount) {
            problems_.add({0, 0,
                           "the document has " + std::to_string(line_count_) +
                               " lines, more than the " + std::to_string(docview::kMaxLineCount) +
                               " that the viewer can page; " + kTooBigHint});
        }
    }

    // What a LineEmitter hands on. A row of a wrapped line, with the line's columns up to its end.
    void piece(const std::string& row, size_t number, size_t end_cols) {
        store(&row, row.size(), number, end_cols);
    }

    // A line not wrapped: its bytes (none when too wide to keep), their count and columns.
    void whole(const std::string* bytes, size_t size, size_t cols, size_t number) {
        if (cols > kMaxLineCols) {
            problems_.add({number, 0,
                           grouped(cols) + " columns (TAB as 8), more than the " +
                               std::to_string(kMaxLineCols) + " a line can hold; " +
                               // --raw text is wrapped only when asked.
                               (options_.raw ? "--wrap wraps it at 80"
                                             : "without --no-wrap it is wrapped at 80")});
        } else if (cols > kScreenCols && ++out_.wide_line_count <= kMaxListed) {
            out_.wide_lines.push_back(
                {number, 0,
                 std::to_string(cols) + " columns, wider than the screen's " +
                     std::to_string(kScreenCols) +
                     ": the viewer draws the columns past 80 at the start of the next row, "
                     "where the next line covers them"});
        }
        store(bytes, size, number);
    }

    void wrapped() { ++out_.wrapped; }

  private:
    static constexpr char kTooBigHint[] =
        "make the text shorter, or use --split for several builds";
    static inline const std::string kEmpty;

    enum class State {
        kHead,       // the piece's first bytes, until --reflow can tell where the line stands
        kAlone,      // a line of its own, in line_
        kParagraph,  // joined to the paragraph in paragraph_
    };

    // After a source line, or inside one that is wrapped into many rows (a text of one long
    // line, say), where "at line 1 of 1" would say nothing.
    std::string where_a_build_ends(size_t source_lines) const {
        const std::string line =
            grouped(last_fitting_source_line_) + " of " + grouped(source_lines);
        if (first_unfitting_source_line_ != last_fitting_source_line_ ||
            last_fitting_end_cols_ == 0) {
            return "at line " + line;
        }
        // A reflowed paragraph is numbered by its first line; its columns are the joined text's.
        if (options_.reflow) return "inside the paragraph at line " + line;
        return "inside line " + line + ", near column " + grouped(last_fitting_end_cols_);
    }

    // Whether the start of a line tells where --reflow puts it, whatever follows: its indent,
    // and then enough of the rest for a fence, a heading mark or a list marker. A run of digits
    // is looked at once however many chunks it comes in.
    bool reflow_decided(std::string_view head) {
        if (static_cast<uint8_t>(head.front()) == kChapterMark) return true;
        const size_t indent_end = head.find_first_not_of(" \t");
        if (indent_end == std::string_view::npos) return width_cols(head) >= 4;
        if (width_cols(head.substr(0, indent_end)) >= 4) return true;
        const std::string_view body = head.substr(indent_end);
        if (body.size() < 3) return false;
        if (body.front() < '0' || body.front() > '9') return true;
        const size_t digits = body.find_first_not_of("0123456789", digits_seen_);
        if (digits == std::string_view::npos) {
            digits_seen_ = body.size();
            return false;
        }
        return digits + 1 < body.size();
    }

    // After a run of digits held in head_more_: whether the two bytes after it are seen.
    bool digits_end_seen(std::string_view chunk) {
        size_t at = 0;
        if (after_digits_.empty()) {
            at = chunk.find_first_not_of("0123456789");
            if (at == std::string_view::npos) return false;
        }
        while (after_digits_.size() < 2 && at < chunk.size()) after_digits_.push_back(chunk[at++]);
        return after_digits_.size() == 2;
    }

    // Lines that start with a list marker, a heading mark or four blanks, chapter headings,
    // blank lines and fenced code are kept as they are; other lines of one indent are joined.
    void start() {
        const std::string head = std::move(head_);
        head_.clear();
        const std::vector<std::string> more = std::move(head_more_);
        head_more_.clear();
        // The head's bytes from `from` on, handed to `take`.
        auto hand_on = [&](size_t from, auto&& take) {
            take(std::string_view(head).substr(from));
            for (const std::string& chunk : more) take(std::string_view(chunk));
        };
        auto alone_line = [&] {
            line_.emplace(options_, number_);
            state_ = State::kAlone;
            hand_on(0, [&](std::string_view bytes) { line_->append(bytes, *this); });
        };
        if (!options_.reflow) {
            alone_line();
            return;
        }
        std::string_view line = head;
        size_t indent_end = std::min(line.find_first_not_of(" \t"), line.size());
        std::string_view indent = line.substr(0, indent_end);
        std::string_view body = line.substr(indent_end);
        bool alone = false;
        if (more.empty()) {
            bool fence = is_fence(line);
            alone = in_fence_ || fence || body.empty() || line.front() == kChapterMark ||
                    body.front() == '#' || is_list_item(body) || width_cols(indent) >= 4;
            if (fence) in_fence_ = !in_fence_;
        } else {
            // A line of digits, then perhaps the '.' or ')' and the blank of a list item.
            alone = in_fence_ || (after_digits_.size() == 2 &&
                                  (after_digits_[0] == '.' || after_digits_[0] == ')') &&
                                  (after_digits_[1] == ' ' || after_digits_[1] == '\t'));
        }
        if (alone) {
            flush();
            alone_line();
            return;
        }
        state_ = State::kParagraph;
        auto to_paragraph = [&](std::string_view bytes) { add_to_paragraph(bytes); };
        if (paragraph_ && paragraph_indent_ == indent) {
            held_.clear();
            add_to_paragraph(" ");
            hand_on(indent_end, to_paragraph);
            ++out_.reflowed;
            return;
        }
        flush();
        paragraph_indent_ = std::string(indent);
        paragraph_.emplace(options_, number_);
        hand_on(0, to_paragraph);
    }

    // The paragraph's text, its blanks at the end held back.
    void add_to_paragraph(std::string_view bytes) {
        const size_t last = bytes.find_last_not_of(" \t");
        if (last == std::string_view::npos) {
            held_.add(bytes);
            return;
        }
        held_.release([&](std::string_view blanks) { paragraph_->append(blanks, *this); });
        paragraph_->append(bytes.substr(0, last + 1), *this);
        held_.add(bytes.substr(last + 1));
    }

    void flush() {
        if (!paragraph_) return;
        held_.release([&](std::string_view blanks) { paragraph_->append(blanks, *this); });
        paragraph_->finish(*this);
        paragraph_.reset();
    }

    // A line of the build; once the text is past what one build holds, only counted. A piece
    // of a wrapped line gives the source line's columns up to its end; a whole line gives 0.
    // `line` is none for a line too wide to keep, whose bytes were let go: its text is refused.
    void store(const std::string* line, size_t size, size_t number, size_t end_cols = 0) {
        out_.text_bytes += size + 1;
        ++line_count_;
        bool fits = out_.text_bytes <= kTextBytesThatFit && line_count_ <= docview::kMaxLineCount;
        if (fits) {
            last_fitting_source_line_ = number;
            last_fitting_end_cols_ = end_cols;
        } else if (first_unfitting_source_line_ == 0) {
            first_unfitting_source_line_ = number;
        }
        bool kept = fits || (!options_.one_build &&
                             (options_.keep_past_fit || out_.text_bytes <= kTextBytesThatFit));
        if (!options_.keep_lines || !kept || !line) return;
        if (options_.line_sink) {
            options_.line_sink(*line);
        } else {
            out_.lines.push_back(*line);
        }
    }

    const ConvertOptions& options_;
    Converted& out_;
    ProblemList& problems_;
    State state_ = State::kHead;
    size_t number_ = 0;  // the source line of the piece
    std::string head_;
    size_t digits_seen_ = 0;  // of a head whose text starts with digits, those already seen
    std::vector<std::string> head_more_;  // a head's chunks past its first few kilobytes
    std::string after_digits_;            // the bytes after those digits, up to two
    std::optional<LineEmitter> line_;
    std::optional<LineEmitter> paragraph_;
    HeldBlanks held_;
    std::string paragraph_indent_;
    bool in_fence_ = false;
    size_t line_count_ = 0;
    size_t last_fitting_source_line_ = 0;
    size_t last_fitting_end_cols_ = 0;
    size_t first_unfitting_source_line_ = 0;
};

constexpr uint8_t kLongRecord = 0xFF;
constexpr size_t kRecordBlockBytes = size_t{1} << 20;

}  // namespace

struct LineCoster::State {
    explicit State(const ConvertOptions& given)
        : options(given), reader("", options, out, problems), layout(options, out, problems) {}
    ConvertOptions options;
    Converted out;
    ProblemList problems;
    LineReader reader;
    Layout layout;
};

LineCoster::LineCoster(const ConvertOptions& options) {
    ConvertOptions counted = options;
    counted.one_build = false;
    counted.keep_lines = false;
    state_ = std::make_unique<State>(counted);
}

LineCoster::~LineCoster() = default;

void LineCoster::add(std::string_view line) {
    state_->reader.line(line, state_->layout);
}

size_t LineCoster::text_bytes() const {
    return state_->out.text_bytes + state_->layout.pending().first;
}

bool LineCoster::has_problems() const {
    return state_->problems.count() != 0 || state_->layout.pending().second;
}

bool LineCoster::joining() const {
    return state_->layout.joining();
}

void LineRecords::push_back(std::string_view line) {
    char header[1 + sizeof(size_t)];
    size_t header_bytes = 1;
    if (line.size() < kLongRecord) {
        header[0] = static_cast<char>(line.size());
    } else {
        const size_t length = line.size();
        header[0] = static_cast<char>(kLongRecord);
        std::memcpy(header + 1, &length, sizeof length);
        header_bytes += sizeof length;
    }
    const size_t record_bytes = header_bytes + line.size();
    if (blocks_.empty() || blocks_.back().size() + record_bytes > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kRecordBlockBytes, record_bytes));
    }
    blocks_.back().append(header, header_bytes);
    blocks_.back().append(line);
    ++count_;
}

namespace {

// The bytes of the record at `at` before its line, and the line's length.
std::pair<size_t, size_t> record_header(const char* at) {
    size_t length = static_cast<uint8_t>(*at);
    if (length != kLongRecord) return {1, length};
    std::memcpy(&length, at + 1, sizeof length);
    return {1 + sizeof length, length};
}

}  // namespace

std::string_view LineRecords::const_iterator::operator*() const {
    const std::string& block = (*blocks_)[block_];
    auto [header, length] = record_header(block.data() + offset_);
    return std::string_view(block).substr(offset_ + header, length);
}

LineRecords::const_iterator& LineRecords::const_iterator::operator++() {
    const std::string& block = (*blocks_)[block_];
    auto [header, length] = record_header(block.data() + offset_);
    offset_ += header + length;
    if (offset_ == block.size()) {
        ++block_;
        offset_ = 0;
    }
    return *this;
}

std::vector<std::string> LineRecords::strings(const_iterator first, const_iterator last) {
    std::vector<std::string> lines;
    for (; first != last; ++first) lines.emplace_back(*first);
    return lines;
}

bool looks_like_utf16(std::string_view text) {
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
    size_t pairs = std::min<size_t>(text.size() / 2, 32);
    if (pairs < 2) return false;
    bool even = true;
    bool odd = true;
    for (size_t i = 0; i < pairs; ++i) {
        even = even && text[2 * i] == '\0' && text[2 * i + 1] != '\0';
        odd = odd && text[2 * i + 1] == '\0' && text[2 * i] != '\0';
    }
    return even || odd;
}

std::string grouped(size_t n) {
    std::string digits = std::to_string(n);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

MarkBytes mark_bytes(const std::array<uint8_t, 3>& emphasis_marks) {
    MarkBytes marks{};
    for (uint8_t mark : emphasis_marks) marks[mark] = true;
    marks[kFindMarker] = true;
    return marks;
}

Converted convert_text(std::string_view text, const ConvertOptions& options) {
    Converted out;
    ProblemList problems;
    if (!options.raw && looks_like_utf16(text)) {
        problems.add({0, 0, std::string(kUtf16Refusal)});
    } else {
        if (!options.raw && text.starts_with(kByteOrderMark)) {
            text.remove_prefix(kByteOrderMark.size());
        }
        LineReader reader(text, options, out, problems);
        Layout layout(options, out, problems);
        size_t source_lines = 0;
        while (!reader.done()) {
            reader.next(layout);
            ++source_lines;
        }
        layout.finish(source_lines);
    }
    out.problem_count = problems.count();
    out.problems = problems.take();
    // The size of the whole text goes last, after the problems of its lines.
    std::stable_partition(out.problems.begin(), out.problems.end(),
                          [](const Problem& p) { return p.line != 0; });
    return out;
}

std::string cp437_line_to_utf8(std::string_view line, const MarkBytes& marks) {
    std::string text;
    size_t cols = 0;
    for (char c : line) {
        auto byte = static_cast<uint8_t>(c);
        bool tab_on_stop = byte == kTab && cols % kTabCols == 0;
        cols += byte == kTab ? kTabCols : 1;
        if (tab_on_stop) {
            text.push_back('\t');
        } else if (byte == kTab) {
            text += docview::utf8_encode(kByteNotationBase + byte);
        } else if (marks[byte]) {
            text += docview::utf8_encode(kByteNotationBase + byte);
        } else if (byte == kChapterMark) {
            text += docview::utf8_encode(U'\u2400');
        } else {
            text += docview::utf8_encode(docview::cp437_to_unicode(byte));
        }
    }
    return text;
}

bool is_console_control(uint8_t byte) {
    return byte == 0x07 || byte == 0x08 || byte == 0x0A || byte == 0x0D;
}

std::optional<HelpBox> help_box_from_text(std::string_view text, std::vector<Problem>& problems,
                                          size_t& problem_count) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    HelpBox help{};
    problem_count = 0;
    // Counts a problem, and says whether it is among the first kMaxListed, which are kept.
    auto listed = [&] { return ++problem_count <= kMaxListed; };
    size_t line = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        ++line;
        size_t col = 0;
        while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') {
            ++col;
            size_t at = pos;
            std::optional<char32_t> ch = next_char(text, pos);
            std::optional<uint8_t> byte;
            if (!ch) {
                if (listed())
                    problems.push_back(
                        {line, col,
                         "invalid UTF-8 (byte " + hex_byte(static_cast<uint8_t>(text[at])) + ")"});
                pos = at + 1;
                continue;
            }
            if (*ch >= kByteNotationBase && *ch <= kByteNotationBase + 0xFF) {
                byte = static_cast<uint8_t>(*ch - kByteNotationBase);
            } else {
                byte = docview::unicode_to_cp437(*ch);
            }
            if (!byte) {
                if (listed())
                    problems.push_back({line, col, named(*ch) + " has no code page 437 byte"});
            } else if (is_console_control(*byte)) {
                if (listed())
                    problems.push_back({line, col,
                                        named(*ch) + " is byte " + hex_byte(*byte) +
                                            ", which the console acts on (bell, backspace, line "
                                            "feed, return) instead of showing it in the box"});
            } else if (line <= docview::kHelpLines && col <= docview::kHelpLineChars) {
                help[(line - 1) * (docview::kHelpLineChars + 2) + col - 1] = *byte;
            }
            if (col == docview::kHelpLineChars + 1) {
                if (listed())
                    problems.push_back({line, col,
                                        "a help box line holds " +
                                            std::to_string(docview::kHelpLineChars) +
                                            " characters; this one is longer"});
            }
        }
        if (col < docview::kHelpLineChars && line <= docview::kHelpLines) {
            if (listed())
                problems.push_back({line, col + 1,
                                    "the line ends after " + std::to_string(col) +
                                        " characters; a help box line holds " +
                                        std::to_string(docview::kHelpLineChars) +
                                        " (fill it with blanks)"});
        }
        if (line == docview::kHelpLines + 1) {
            if (listed())
                problems.push_back({line, 1,
                                    "a help box has " + std::to_string(docview::kHelpLines) +
                                        " lines; this text has more"});
        }
        if (pos < text.size()) {
            if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
            ++pos;
        }
    }
    if (line < docview::kHelpLines) {
        if (listed())
            problems.push_back({line + 1, 1,
                                "the help box ends after " + std::to_string(line) +
                                    " lines; it has " + std::to_string(docview::kHelpLines)});
    }
    for (size_t i = 0; i < docview::kHelpLines; ++i) {
        help[i * (docview::kHelpLineChars + 2) + docview::kHelpLineChars] = 0x0D;
        help[i * (docview::kHelpLineChars + 2) + docview::kHelpLineChars + 1] = 0x0A;
    }
    if (problem_count != 0) return std::nullopt;
    return help;
}

std::optional<std::string> help_box_to_text(const HelpBox& help) {
    std::string text;
    for (size_t i = 0; i < docview::kHelpLines; ++i) {
        const uint8_t* row = help.data() + i * (docview::kHelpLineChars + 2);
        if (row[docview::kHelpLineChars] != 0x0D || row[docview::kHelpLineChars + 1] != 0x0A) {
            return std::nullopt;
        }
        for (size_t c = 0; c < docview::kHelpLineChars; ++c) {
            uint8_t byte = row[c];
            if (byte == kTab) {
                text.push_back('\t');
            } else if (byte == kChapterMark) {
                text += docview::utf8_encode(U'\u2400');
            } else {
                text += docview::utf8_encode(docview::cp437_to_unicode(byte));
            }
        }
        text.push_back('\n');
    }
    return text;
}

}  // namespace docpack
