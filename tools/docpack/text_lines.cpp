// docpack's text conversion: a first pass over the source that converts every character through
// the reverse code page 437 table, notes every problem and sets chapter marks, then a second
// pass for widths and wrapping; and the way back from stored bytes to UTF-8. Transliteration
// asks glibc's iconv.
#include "text_lines.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <tuple>
#include <unordered_map>

#include "image/cp437.h"

namespace docpack {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kChapterMark = 0x00;
constexpr uint8_t kFindMarker = 0xFF;
constexpr size_t kTabCols = 8;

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

// Splits a line wider than `cols` as fold -s does: after the last blank that still fits, or at
// the width where no blank does. Each continuation starts with the blanks and TABs that indent
// the line (after its chapter mark), as long as they leave room for a TAB more; an indent wider
// than that is not kept, and only then is a line broken inside its indent. Every piece fits.
std::vector<std::string> wrap_line(const std::string& line, size_t cols) {
    size_t indent_start = !line.empty() && static_cast<uint8_t>(line[0]) == kChapterMark ? 1 : 0;
    size_t indent_end = line.find_first_not_of(" \t", indent_start);
    if (indent_end == std::string::npos) indent_end = indent_start;  // all blank: no indent
    std::string indent = line.substr(indent_start, indent_end - indent_start);
    if (width_cols(indent) + kTabCols >= cols) indent.clear();

    std::vector<std::string> pieces;
    std::string rest = line;
    size_t text_start = indent_end;  // blanks before this index indent the line
    while (width_cols(rest) > cols) {
        size_t used = 0;
        size_t fit = 0;  // bytes that fit in `cols`: at least one, since cols >= a TAB's width
        while (fit < rest.size()) {
            size_t w = static_cast<uint8_t>(rest[fit]) == kTab ? kTabCols : 1;
            if (used + w > cols) break;
            used += w;
            ++fit;
        }
        size_t floor = fit > text_start ? text_start : 0;
        size_t cut = fit;
        size_t blank = rest.find_last_of(" \t", fit - 1);
        if (blank != std::string::npos && blank >= floor) cut = blank + 1;
        pieces.push_back(rest.substr(0, cut));
        rest = indent + rest.substr(cut);
        text_start = indent.size();
    }
    pieces.push_back(rest);
    return pieces;
}

// A line of the source after the first pass: its code page 437 bytes and its 1-based number.
struct SourceLine {
    std::string bytes;
    size_t number;
};

// Spells one character that is not ASCII in code page 437 bytes, or notes why it cannot.
class CharSpeller {
  public:
    CharSpeller(const ConvertOptions& options, Converted& out) : options_(options), out_(out) {}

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
            message = named(ch) + " has no code page 437 byte and no transliteration; replace it";
        } else {
            message = named(ch) +
                      " has no code page 437 byte; replace it, or use --translit for the nearest "
                      "spelling";
        }
        out_.problems.push_back({line, col, std::move(message)});
    }

    const ConvertOptions& options_;
    Converted& out_;
    std::optional<Transliterator> transliterator_;
};

// The first pass: each line's characters in code page 437, line ends counted, chapter marks set.
std::vector<SourceLine> read_lines(std::string_view text, const ConvertOptions& options,
                                   Converted& out) {
    CharSpeller speller(options, out);
    std::vector<SourceLine> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        size_t number = lines.size() + 1;
        std::string bytes;
        size_t col = 0;
        while (pos < text.size()) {
            auto lead = static_cast<unsigned char>(text[pos]);
            if (lead == '\n' || lead == '\r') break;
            ++col;
            if (lead < 0x80 || options.raw) {
                bytes.push_back(static_cast<char>(lead));
                ++pos;
                continue;
            }
            std::optional<char32_t> ch = next_char(text, pos);
            if (!ch) {
                out.problems.push_back(
                    {number, col,
                     "invalid UTF-8 (byte " + hex_byte(lead) +
                         "); if the file is code page 437, build it with --raw"});
                ++pos;
                continue;
            }
            speller.add(*ch, bytes, number, col);
        }
        std::string_view source = text.substr(start, pos - start);
        if (pos < text.size()) {
            if (text[pos] == '\r' && (pos + 1 == text.size() || text[pos + 1] != '\n')) {
                ++out.lone_crs;
            } else if (text[pos] == '\r') {
                ++pos;
            }
            ++pos;
        }
        if (options.chapters && bytes.find(static_cast<char>(kChapterMark)) == std::string::npos &&
            regexec(options.chapters, std::string(source).c_str(), 0, nullptr, 0) == 0) {
            bytes.insert(bytes.begin(), static_cast<char>(kChapterMark));
        }
        lines.push_back({std::move(bytes), number});
    }
    return lines;
}

// The second pass: lines wider than the screen wrapped when asked, else kept with a warning, or
// refused when no record could hold them.
void lay_out_lines(std::vector<SourceLine> lines, const ConvertOptions& options, Converted& out) {
    for (SourceLine& line : lines) {
        size_t cols = width_cols(line.bytes);
        if (options.wrap_cols && cols > *options.wrap_cols) {
            for (std::string& piece : wrap_line(line.bytes, *options.wrap_cols)) {
                out.lines.push_back(std::move(piece));
            }
            ++out.wrapped;
            continue;
        }
        if (cols > kMaxLineCols) {
            out.problems.push_back({line.number, 0,
                                    std::to_string(cols) + " columns (TAB as 8), more than the " +
                                        std::to_string(kMaxLineCols) +
                                        " a line can hold; --wrap wraps it at 80 columns"});
        } else if (cols > kScreenCols) {
            out.wide_lines.push_back(
                {line.number, 0,
                 std::to_string(cols) + " columns, wider than the screen's " +
                     std::to_string(kScreenCols) +
                     ": the viewer runs it on into the next row; --wrap wraps it"});
        }
        out.lines.push_back(std::move(line.bytes));
    }
}

}  // namespace

MarkBytes mark_bytes(const std::array<uint8_t, 3>& emphasis_marks) {
    MarkBytes marks{};
    for (uint8_t mark : emphasis_marks) marks[mark] = true;
    marks[kFindMarker] = true;
    return marks;
}

Converted convert_text(std::string_view text, const ConvertOptions& options) {
    Converted out;
    if (!options.raw && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    lay_out_lines(read_lines(text, options, out), options, out);
    // The characters were checked in the first pass and the widths in the second; a person
    // fixes the text from the top, so the listing goes by line and column.
    std::stable_sort(out.problems.begin(), out.problems.end(),
                     [](const Problem& a, const Problem& b) {
                         return std::tie(a.line, a.col) < std::tie(b.line, b.col);
                     });
    return out;
}

std::string cp437_line_to_utf8(std::string_view line, const MarkBytes& marks) {
    std::string text;
    for (char c : line) {
        auto byte = static_cast<uint8_t>(c);
        if (byte == kTab) {
            text.push_back('\t');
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

std::optional<HelpBox> help_box_from_text(std::string_view text, std::vector<Problem>& problems) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    HelpBox help{};
    size_t before = problems.size();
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
                problems.push_back({line, col, named(*ch) + " has no code page 437 byte"});
            } else if (is_console_control(*byte)) {
                problems.push_back({line, col,
                                    named(*ch) + " is byte " + hex_byte(*byte) +
                                        ", which the console acts on (bell, backspace, line "
                                        "feed, return) instead of showing it in the box"});
            } else if (line <= docview::kHelpLines && col <= docview::kHelpLineChars) {
                help[(line - 1) * (docview::kHelpLineChars + 2) + col - 1] = *byte;
            }
            if (col == docview::kHelpLineChars + 1) {
                problems.push_back({line, col,
                                    "a help box line holds " +
                                        std::to_string(docview::kHelpLineChars) +
                                        " characters; this one is longer"});
            }
        }
        if (col < docview::kHelpLineChars && line <= docview::kHelpLines) {
            problems.push_back({line, col + 1,
                                "the line ends after " + std::to_string(col) +
                                    " characters; a help box line holds " +
                                    std::to_string(docview::kHelpLineChars) +
                                    " (fill it with blanks)"});
        }
        if (line == docview::kHelpLines + 1) {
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
        problems.push_back({line + 1, 1,
                            "the help box ends after " + std::to_string(line) + " lines; it has " +
                                std::to_string(docview::kHelpLines)});
    }
    for (size_t i = 0; i < docview::kHelpLines; ++i) {
        help[i * (docview::kHelpLineChars + 2) + docview::kHelpLineChars] = 0x0D;
        help[i * (docview::kHelpLineChars + 2) + docview::kHelpLineChars + 1] = 0x0A;
    }
    if (problems.size() != before) return std::nullopt;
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
