// A text too big for one build cut into parts that each fit: at chapter headings where the text
// has any, else after blank lines, else between two lines, never inside one. Each part begins
// with a line that says which part it is of how many.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace docpack {

// Whether lines (code page 437, as a build stores them) fit in one build.
bool fits_one_build(const std::vector<std::string>& lines);
// Where the parts of `lines` begin and end, as [first, last) of each; one range of all the lines
// when they fit in one build.
using PartRange = std::pair<size_t, size_t>;
std::vector<PartRange> part_ranges(const std::vector<std::string>& lines);
// Part `n` (1-based) of the `count` that part_ranges gave, its lines moved out of `lines` after
// its "Part N of M" line; the lines alone when count is 1. Parts taken one at a time never
// hold a second copy of the text.
std::vector<std::string> take_part(std::vector<std::string>& lines, PartRange range, size_t n,
                                   size_t count);

// The clone name of part `n` of a text whose clone name is `clone_name`: the number after its
// name part (NOTES.TXT, 2 as NOTES2.TXT), the name part cut where 8.3 needs it, digits kept.
std::string part_clone_name(std::string_view clone_name, size_t n);
// The output file of part `n` when -o names `output`: the number before its extension
// (book.exe, 2 as book2.exe; NOTES as NOTES2).
std::string part_output_name(std::string_view output, size_t n);

}  // namespace docpack
