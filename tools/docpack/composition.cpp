// NFC a piece at a time. NFC is canonical decomposition, then a stable sort of each run of
// non-starters (combining class other than 0) by class, then composition from left to right,
// each character joining the last starter when a pair makes one and nothing between blocks it.
// utf8proc does all three for parts of a line; a run of marks too long for its sort is sorted
// here by passes over the source, and composed with its starter a pair at a time.
#include "composition.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace docpack {
namespace {

using CodePoint = utf8proc_int32_t;

constexpr utf8proc_ssize_t kMostParts = 32;  // more than any canonical decomposition holds
constexpr size_t kClasses = 256;
// The bytes of sorted marks handed on at a time.
constexpr size_t kSortedPieceBytes = 16384;

int combining_class(CodePoint ch) {
    return utf8proc_get_property(ch)->combining_class;
}

// The canonical decomposition of a character (Hangul syllables included); at least one part.
struct Decomposition {
    std::array<CodePoint, kMostParts> parts;
    size_t count = 0;
    // The non-starters after its last starter: all of it for a combining mark.
    size_t trailing_marks() const {
        size_t marks = 0;
        while (marks < count && combining_class(parts[count - 1 - marks]) != 0) ++marks;
        return marks;
    }
};

Decomposition decompose(CodePoint ch) {
    Decomposition d;
    if (ch < 0x80) {  // ASCII decomposes to itself
        d.parts[0] = ch;
        d.count = 1;
        return d;
    }
    const utf8proc_ssize_t count =
        utf8proc_decompose_char(ch, d.parts.data(), kMostParts, UTF8PROC_DECOMPOSE, nullptr);
    if (count < 1 || count > kMostParts) {
        d.parts[0] = ch;
        d.count = 1;
    } else {
        d.count = static_cast<size_t>(count);
    }
    return d;
}

// Characters that decompose to a starter, remembered (see marks_alone).
constexpr size_t kRememberedStarters = 256;

// Combining classes, as a set.
using Classes = std::bitset<kClasses>;

// The non-starters that a character decomposes to when it decomposes to nothing else (a
// combining mark; U+0344 is two), their classes added to `classes`, else 0; seen without
// decomposing most characters: none below U+0300 is a mark or decomposes to marks alone, a mark
// decomposes to marks, and a character of class 0 without a canonical decomposition is a starter.
// `d` is left with the decomposition when one was made, else with no parts. Decomposing costs
// more than the rest of reading a character, and a text has few, so the last characters found to
// decompose to a starter are remembered, each in a slot of its low bits (0, no such character,
// for a slot never filled).
size_t marks_alone(CodePoint ch, Classes& classes, Decomposition& d) {
    d.count = 0;
    if (ch < 0x300) return 0;
    const utf8proc_property_t* property = utf8proc_get_property(ch);
    const bool decomposes = property->decomp_seqindex != UINT16_MAX && property->decomp_type == 0;
    if (property->combining_class != 0 && !decomposes) {
        classes.set(static_cast<size_t>(property->combining_class));
        return 1;
    }
    if (!decomposes) return 0;
    thread_local std::array<CodePoint, kRememberedStarters> starters{};
    CodePoint& remembered = starters[static_cast<size_t>(ch) % kRememberedStarters];
    if (remembered == ch) return 0;
    d = decompose(ch);
    if (d.trailing_marks() != d.count) {
        remembered = ch;
        return 0;
    }
    for (size_t i = 0; i < d.count; ++i)
        classes.set(static_cast<size_t>(combining_class(d.parts[i])));
    return d.count;
}

// The character that starts at `pos` of valid UTF-8, and its bytes.
CodePoint char_at(std::string_view text, size_t pos, size_t& bytes) {
    CodePoint ch = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                         static_cast<utf8proc_ssize_t>(text.size() - pos), &ch);
    bytes = length > 0 ? static_cast<size_t>(length) : 1;
    return ch;
}

void append_utf8(std::string& text, CodePoint ch) {
    utf8proc_uint8_t bytes[4];
    const utf8proc_ssize_t count = utf8proc_encode_char(ch, bytes);
    text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

size_t char_count(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// What `starter` and `mark` compose to, when they are a pair that composition joins (Hangul and
// the exclusions as utf8proc has them).
std::optional<CodePoint> composed_pair(CodePoint starter, CodePoint mark) {
    CodePoint pair[2] = {starter, mark};
    const utf8proc_ssize_t length = utf8proc_normalize_utf32(
        pair, 2, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    if (length == 1) return pair[0];
    return std::nullopt;
}

// Where a line may be cut into parts composed apart: before a character that composition never
// joins to what stands before it, whose canonical decomposition begins with a character of
// combining class 0 that is no pair's second. The seconds are found once from utf8proc's
// decompositions (the last character of each; Hangul's vowels and finals among them), more of
// them than composition pairs, which only makes the places fewer.
class CompositionBoundaries {
  public:
    CompositionBoundaries() : second_(kCodePoints, false) {
        for (CodePoint ch = 0x80; ch < kCodePoints; ++ch) {
            const Decomposition d = decompose(ch);
            if (d.count >= 2) second_[static_cast<size_t>(d.parts[d.count - 1])] = true;
        }
    }
    bool before(const Decomposition& d) const {
        if (d.parts[0] < 0x80) return true;  // ASCII is no pair's second
        return combining_class(d.parts[0]) == 0 && !second_[static_cast<size_t>(d.parts[0])];
    }

  private:
    static constexpr CodePoint kCodePoints = 0x110000;
    std::vector<bool> second_;
};

const CompositionBoundaries& composition_boundaries() {
    static const CompositionBoundaries boundaries;
    return boundaries;
}

class Composer {
  public:
    Composer(std::string_view line, size_t part_bytes, size_t marks_sorted_by_utf8proc,
             const std::function<void(std::string_view)>& sink)
        : line_(line),
          part_bytes_(part_bytes),
          marks_sorted_by_utf8proc_(marks_sorted_by_utf8proc),
          sink_(sink) {}

    size_t compose() {
        size_t chars = 0;
        for (size_t pos = 0; pos < line_.size(); ++chars) {
            CodePoint ch = 0;
            const utf8proc_ssize_t length =
                utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(line_.data() + pos),
                                 static_cast<utf8proc_ssize_t>(line_.size() - pos), &ch);
            if (length <= 0) {
                sink_(line_);
                return 0;
            }
            pos += static_cast<size_t>(length);
        }
        // A run of marks is a run of characters that decompose to nothing but marks, with the
        // marks at the end of the character before it.
        size_t run_start = kNone;
        size_t run_marks = 0;
        Classes run_classes;          // the classes of its marks
        size_t last_starter = kNone;  // the last character holding a starter
        for (size_t pos = 0; pos < line_.size();) {
            size_t bytes = 0;
            const CodePoint ch = char_at(line_, pos, bytes);
            if (run_start == kNone) run_classes.reset();
            Decomposition d;
            if (const size_t marks = marks_alone(ch, run_classes, d); marks > 0) {
                if (run_start == kNone) {
                    run_start = pos;
                    run_marks =
                        last_starter == kNone ? 0 : trailing_marks_at(last_starter, run_classes);
                }
                run_marks += marks;
            } else {
                if (run_start != kNone && run_marks > marks_sorted_by_utf8proc_) {
                    long_run(last_starter, run_start, pos, run_marks, run_classes);
                }
                run_start = kNone;
                if (pos - start_ >= part_bytes_ &&
                    composition_boundaries().before(d.count > 0 ? d : decompose(ch))) {
                    part(pos);
                }
                last_starter = pos;
            }
            pos += bytes;
        }
        if (run_start != kNone && run_marks > marks_sorted_by_utf8proc_) {
            long_run(last_starter, run_start, line_.size(), run_marks, run_classes);
        }
        part(line_.size());
        if (same_ && compared_ == line_.size()) return 0;
        return std::max<size_t>(1, chars - std::min(chars, chars_out_));
    }

  private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The marks at the end of the character at `pos`, their classes added to `classes`.
    size_t trailing_marks_at(size_t pos, Classes& classes) const {
        size_t bytes = 0;
        const Decomposition d = decompose(char_at(line_, pos, bytes));
        const size_t marks = d.trailing_marks();
        for (size_t i = d.count - marks; i < d.count; ++i) {
            classes.set(static_cast<size_t>(combining_class(d.parts[i])));
        }
        return marks;
    }

    // Hands a piece on, counting its characters and noting whether the line is still as it was.
    void emit(std::string_view piece) {
        if (piece.empty()) return;
        chars_out_ += char_count(piece);
        if (same_ && (compared_ + piece.size() > line_.size() ||
                      line_.compare(compared_, piece.size(), piece) != 0)) {
            same_ = false;
        }
        compared_ += piece.size();
        sink_(piece);
    }

    // Composes `text` by utf8proc and hands it on; with `hold_last`, all but its last character,
    // which is returned: the starter that what follows may still join.
    std::optional<CodePoint> compose_text(std::string_view text, bool hold_last) {
        if (text.empty()) return std::nullopt;
        utf8proc_uint8_t* mapped = nullptr;
        const utf8proc_ssize_t length =
            utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                         static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                         static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
        // Freed however the sink leaves, even when what it grows runs out of memory.
        const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
        if (length < 0) throw std::bad_alloc();  // the text is valid UTF-8: only memory fails
        std::string_view composed(reinterpret_cast<const char*>(mapped),
                                  static_cast<size_t>(length));
        std::optional<CodePoint> last;
        if (hold_last && !composed.empty()) {
            size_t at = composed.size() - 1;
            while (at > 0 && (composed[at] & 0xC0) == 0x80) --at;
            size_t bytes = 0;
            last = char_at(composed, at, bytes);
            composed = composed.substr(0, at);
        }
        emit(composed);
        return last;
    }

    // The line from the end of the last part up to `end` composed, after what a run of marks
    // left to join.
    void part(size_t end) {
        std::string_view text = line_.substr(start_, end - start_);
        if (!carried_.empty()) {
            scratch_ = carried_;
            scratch_ += text;
            text = scratch_;
            carried_.clear();
        }
        compose_text(text, false);
        start_ = end;
    }

    // A run of `total` marks of `classes` from `run_start` to `run_end`, after the character at
    // `before` (kNone when the run starts the line), which holds its starter and may end in marks
    // of the run.
    // The part up to that starter is composed first, to the starter S that composition leaves of
    // it; then the run sorted by class, and composed with S: in a sorted run a mark can join S
    // only if every earlier mark of its class did (an equal class blocks), so of each class a
    // first few join, up to the first that does not.
    void long_run(size_t before, size_t run_start, size_t run_end, size_t total,
                  const Classes& classes) {
        std::optional<CodePoint> starter;
        Decomposition head;  // the marks of the starter's character that belong to the run
        if (before != kNone) {
            size_t bytes = 0;
            const Decomposition d = decompose(char_at(line_, before, bytes));
            const size_t marks = d.trailing_marks();
            std::copy(d.parts.begin() + static_cast<std::ptrdiff_t>(d.count - marks),
                      d.parts.begin() + static_cast<std::ptrdiff_t>(d.count), head.parts.begin());
            head.count = marks;
            if (carried_.empty() && marks == 0) {
                starter = compose_text(line_.substr(start_, run_start - start_), true);
            } else {
                scratch_ = carried_;
                scratch_ += line_.substr(start_, before - start_);
                for (size_t i = 0; i < d.count - marks; ++i) append_utf8(scratch_, d.parts[i]);
                starter = compose_text(scratch_, true);
            }
            carried_.clear();
        }
        auto each_mark = [&](auto&& take) {  // `take` returns false to stop
            for (size_t i = 0; i < head.count; ++i) {
                if (!take(head.parts[i])) return;
            }
            for (size_t pos = run_start; pos < run_end;) {
                size_t bytes = 0;
                const Decomposition d = decompose(char_at(line_, pos, bytes));
                for (size_t i = 0; i < d.count; ++i) {
                    if (!take(d.parts[i])) return;
                }
                pos += bytes;
            }
        };
        std::array<size_t, kClasses> joined{};
        size_t joined_total = 0;
        for (size_t c = 1; starter && c < kClasses; ++c) {
            if (!classes[c]) continue;
            each_mark([&](CodePoint mark) {
                if (static_cast<size_t>(combining_class(mark)) != c) return true;
                const std::optional<CodePoint> pair = composed_pair(*starter, mark);
                if (!pair) return false;
                starter = pair;
                ++joined[c];
                ++joined_total;
                return true;
            });
        }
        start_ = run_end;
        if (starter && joined_total == total) {
            // Nothing is left after the starter: the next character may still join it.
            append_utf8(carried_, *starter);
            return;
        }
        if (starter) append_utf8(sorted_, *starter);
        for (size_t c = 1; c < kClasses; ++c) {
            if (!classes[c]) continue;
            size_t skip = joined[c];
            each_mark([&](CodePoint mark) {
                if (static_cast<size_t>(combining_class(mark)) != c) return true;
                if (skip > 0) {
                    --skip;
                    return true;
                }
                append_utf8(sorted_, mark);
                if (sorted_.size() >= kSortedPieceBytes) {
                    emit(sorted_);
                    sorted_.clear();
                }
                return true;
            });
        }
        emit(sorted_);
        sorted_.clear();
    }

    const std::string_view line_;
    const size_t part_bytes_;
    const size_t marks_sorted_by_utf8proc_;
    const std::function<void(std::string_view)>& sink_;
    size_t start_ = 0;     // where the part being gathered starts
    std::string carried_;  // a starter that a whole run joined, before the next part
    std::string scratch_;  // a part that does not lie in the line as it is
    std::string sorted_;   // sorted marks, handed on a piece at a time
    size_t chars_out_ = 0;
    size_t compared_ = 0;  // bytes handed on, compared with the line's
    bool same_ = true;
};

}  // namespace

size_t compose_pieces(std::string_view line, size_t part_bytes,
                      const std::function<void(std::string_view)>& sink,
                      size_t marks_sorted_by_utf8proc) {
    return Composer(line, part_bytes, marks_sorted_by_utf8proc, sink).compose();
}

}  // namespace docpack
