// A text too big for one build cut into parts that each fit: at chapter headings where the text
// has any, else after blank lines, else between two lines, never inside one. Each part begins
// with a line that says which part it is of how many.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text_lines.h"

namespace docpack {

// Whether lines (code page 437, as a build stores them) fit in one build.
bool fits_one_build(const LineRecords& lines);
// Lines [first, last) of a text, and where their records lie in its buffer.
struct PartRange {
    size_t first = 0;
    size_t last = 0;
    LineRecords::const_iterator begin;
    LineRecords::const_iterator end;
};
// All the lines as one part.
PartRange whole_text(const LineRecords& lines);
// Where the parts of `lines` begin and end; one range of all the lines when they fit in one
// build. Each line is looked at a bounded number of times.
std::vector<PartRange> part_ranges(const LineRecords& lines);
// Part `n` (1-based) of the `count` that part_ranges gave, as the lines of its build: its "Part
// N of M" line, then its lines; the lines alone when count is 1. A part holds one build's lines
// at most, so making them one at a time never holds a second copy of the text.
std::vector<std::string> take_part(const PartRange& range, size_t n, size_t count);

// The clone name of part `n` of a text whose clone name is `clone_name`: the number after its
// name part (NOTES.TXT, 2 as NOTES2.TXT), the name part cut where 8.3 needs it, digits kept.
std::string part_clone_name(std::string_view clone_name, size_t n);
// The output file of part `n` when -o names `output`: the number before its extension
// (book.exe, 2 as book2.exe; NOTES as NOTES2).
std::string part_output_name(std::string_view output, size_t n);

}  // namespace docpack
