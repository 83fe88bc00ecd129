// A text too big for one build cut into parts that each fit: at chapter headings where the text
// has any, else after blank lines, else between two lines, never inside one. Each part begins
// with a line that says which part it is of how many.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace docpack {

// The parts of a text (code page 437 lines, as a build stores them) cut as the lines come, one
// at a time, holding only those not yet in a part: the part being filled and the lines after its
// last place to cut (and, until the text is known not to fit one build, every line). Each part
// goes to `done` once it is cut: the number of its first line (0-based) and its lines; the
// last, or the whole text when it fits one build, at finish. Each line is looked at a bounded
// number of times.
class PartCutter {
  public:
    using Done = std::function<void(size_t first, std::vector<std::string> lines)>;
    explicit PartCutter(Done done) : done_(std::move(done)) {}

    void add(std::string_view line);
    void finish();
    size_t parts() const { return parts_; }
    // Whether any line added is a chapter heading.
    bool any_heading() const { return any_heading_; }

  private:
    void scan(bool at_end);
    void cut(size_t count);

    Done done_;
    std::deque<std::string> pending_;  // from the first line not yet in a part
    size_t first_ = 0;                 // the number of pending_'s first line
    size_t parts_ = 0;
    bool any_heading_ = false;
    // The text so far, for whether it fits one build.
    size_t text_bytes_ = 0;
    size_t text_lines_ = 0;
    bool too_big_ = false;
    // The part being filled, from pending_'s first line: the next line to look at, the bytes
    // of those before it, and the places to cut found so far.
    size_t scan_ = 0;
    size_t part_bytes_ = 0;
    std::optional<size_t> last_heading_;  // after its first line
    std::optional<size_t> after_blank_;   // the line after its last blank one, after its second
};
// The lines of a build for part `n` of `count` whose lines are `lines`: its "Part N of M" line
// first; the lines alone when count is 1.
std::vector<std::string> numbered_part(std::vector<std::string> lines, size_t n, size_t count);

// The clone name of part `n` of a text whose clone name is `clone_name`: the number after its
// name part (NOTES.TXT, 2 as NOTES2.TXT), the name part cut where 8.3 needs it, digits kept.
std::string part_clone_name(std::string_view clone_name, size_t n);
// The output file of part `n` when -o names `output`: the number before its extension
// (book.exe, 2 as book2.exe; NOTES as NOTES2).
std::string part_output_name(std::string_view output, size_t n);

}  // namespace docpack
