// Unicode's composed form (NFC) of docpack's source lines, made a piece at a time: a long line is
// composed by utf8proc in parts, and a long run of combining marks by a sort of its own, so that
// composing costs a few bytes beyond the line and time linear in it.
#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

namespace docpack {

// Runs of combining marks up to this many are put in order by utf8proc with the text around them
// (an insertion sort, whose time grows with the square of a run); a longer run is put in order by
// a counting sort of its own.
inline constexpr size_t kMarksSortedByUtf8proc = 256;

// Hands `sink` the NFC of `line` in pieces, in order; each piece ends at a character's end. The
// line goes to utf8proc in parts of at least `part_bytes` where it can be cut (before a character
// that composition never joins to what stands before it), and whole with SIZE_MAX. A line that is
// not valid UTF-8 is handed on as it is. Returns the characters that composition took into others:
// 0 when the line is unchanged, at least 1 when it changed.
size_t compose_pieces(std::string_view line, size_t part_bytes,
                      const std::function<void(std::string_view)>& sink,
                      size_t marks_sorted_by_utf8proc = kMarksSortedByUtf8proc);

}  // namespace docpack
