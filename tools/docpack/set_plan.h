// The plan of a set: which sections of a source text each day's build holds. Reads a plan file
// and checks it against its sources, listing every fault with the plan's file:line, and makes a
// balanced plan from a source's chapters for an author who has none yet.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ranked_bits.h"
#include "text_lines.h"

namespace docpack {

// A day's clone name is its file name (the plan's name form) with this extension: NOV22.TXT.
inline constexpr char kDayCloneExtension[] = ".TXT";

// The UTF-8 lines of a text (LF, CR LF or lone CR ends; a byte order mark dropped) as views into
// its one buffer. Where every kSampleLines-th line starts is kept, and where the line read last
// starts, so that lines read in order cost their bytes and a line read anywhere at most
// kSampleLines lines more; a text of millions of short lines holds no string for each.
class SourceLines {
  public:
    SourceLines() = default;
    explicit SourceLines(std::vector<uint8_t> bytes);
    SourceLines(SourceLines&&) = default;
    SourceLines& operator=(SourceLines&&) = default;
    SourceLines(const SourceLines&) = delete;
    SourceLines& operator=(const SourceLines&) = delete;

    size_t size() const { return count_; }
    std::string_view operator[](size_t index) const;
    // The whole text, into which every line is a view.
    std::string_view text() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

  private:
    static constexpr size_t kSampleLines = 64;
    // The end of the line that starts at `start`, and where the next one starts.
    std::pair<size_t, size_t> line_end(size_t start) const;

    std::vector<uint8_t> bytes_;
    std::vector<size_t> samples_;  // where lines 0, kSampleLines, 2 * kSampleLines ... start
    size_t count_ = 0;
    mutable size_t cursor_line_ = 0;  // the line read last, and where it starts
    mutable size_t cursor_start_ = 0;
};

// One source text of a set.
struct SourceText {
    std::string path;       // as the plan names it
    std::string read_path;  // where it is read: relative to the plan's folder
    SourceLines lines;
};

// A heading of a source: a line that the chapter pattern matches, as Headings hands it out.
struct Heading {
    uint32_t source = 0;  // index into the plan's sources
    uint32_t line = 0;    // 0-based line in that source
    uint32_t index = 0;   // its place among the headings
    uint32_t start = 0;   // where its line starts in the source's bytes
};

// The headings of a plan's sources, in the order of their sources and lines, with their titles:
// the line with its blanks trimmed and runs of blanks made one, which is a piece of the line
// unless it held a TAB or a run of blanks. A text can be nearly all headings, so they are kept
// as a bit for each line and for each byte of a source (or as lists, where they are few), set
// where a heading's line is and where it starts, and a heading is worked out from them when
// asked for; only the titles that are no piece of their line are kept as text. Views into the
// sources' bytes, valid while the sources are.
class Headings {
  public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Heading operator[](size_t index) const;
    // Hands every heading to `take` in order, faster than indexing each.
    template <typename Take>
    void for_each(Take take) const {
        for (size_t s = 0; s < sources_.size(); ++s) {
            const Source& source = sources_[s];
            size_t line = 0, start = 0;
            for (size_t i = 0; i < source.lines.count(); ++i, ++line, ++start) {
                line = source.lines.next(line);
                start = source.starts.next(start);
                take(Heading{static_cast<uint32_t>(s), static_cast<uint32_t>(line),
                             static_cast<uint32_t>(source.first + i),
                             static_cast<uint32_t>(start)});
            }
        }
    }

    std::string_view title(const Heading& h) const;
    // The title, and the index, of the heading whose line starts at byte `start` of `source`.
    std::string_view title_at(size_t source, size_t start) const;
    size_t index_at(size_t source, size_t start) const;
    size_t source_count() const { return sources_.size(); }
    // The title before a last number ("Romans" of "Romans 5"), else the title.
    std::string_view name(const Heading& h) const;
    std::optional<long> number(const Heading& h) const;
    // The index of the first heading of `source` at or after `line` (or of a later source).
    size_t first_at(size_t source, size_t line) const;
    bool is_heading(size_t source, size_t line) const;

  private:
    friend Headings find_headings(std::span<const SourceText> sources, const std::string& pattern);

    struct Source {
        std::string_view text;  // its bytes
        Places lines;           // the lines that are headings
        Places starts;          // the bytes where their lines start
        size_t first = 0;       // the index of its first heading
    };

    std::vector<Source> sources_;
    // The titles that are no piece of their line, by the index of their heading.
    std::vector<std::pair<uint32_t, std::string>> collapsed_;
    size_t count_ = 0;
};

// Lines first..last (0-based, inclusive) of one source, as one section of a day: a range of
// lines, or a run of chapters that follow one another in the source (NAME N-M, or chapters
// named one after another), each of which a day lays out as a section of its own. A plan may
// name a million chapters, so a section is a few numbers, its label found when it is wanted.
struct Section {
    uint32_t source = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t chapters = 0;  // chapters in the run; none for a range of lines, or kLineRanges
    uint32_t from = 0;      // the run's first heading, or where the range's label starts
                            // (see Plan::text)
};

// A day of a plan. A plan may hold a hundred thousand days, so a day is a few numbers: its
// heading and name are filled in from the plan's forms when wanted (Plan::heading_of, stem_of),
// and its sections are a range of the plan's one list of them (Plan::sections_of).
struct PlannedDay {
    size_t plan_line = 0;  // 1-based line of the plan file
    std::chrono::year_month_day date;
    uint32_t number = 0;         // 1-based place in the set
    uint32_t first_section = 0;  // into Plan::sections
    uint32_t section_count = 0;
};

// The text of a plan, where the labels of its ranges of lines are found again as each day is
// laid out: held whole (a plan the author wrote, read as it stands), or in a file read again
// at the label (a plan docpack made, which may be many times the size of its source).
class PlanText {
  public:
    PlanText() = default;
    explicit PlanText(std::string_view held) : held_(held) {}
    // The file open as `fd`, named `path` in the message of a read that fails.
    PlanText(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    // The text from `at`, to the end of its line at least; valid until the next call.
    std::string_view from(size_t at) const;

  private:
    std::string_view held_;
    int fd_ = -1;
    std::string path_;
    mutable std::string window_;  // of a file: its text from window_at_ to that line's end
    mutable size_t window_at_ = 0;
};

struct Plan {
    std::string path;
    std::vector<SourceText> sources;
    std::string chapters;  // extended regular expression of a heading line
    std::string title;
    std::string heading_form = "{Month} {d}";
    std::string name_form = "{MON}{dd}";
    std::optional<std::chrono::year_month_day> start;
    Headings headings;
    std::vector<PlannedDay> days;
    std::vector<Section> sections;  // every day's, in the order of the days
    // The plan's text, where the labels of most ranges of lines are: the caller of read_plan
    // keeps it (or its file open) while the plan is used. The others (a range written with runs
    // of blanks) are in line_labels, each ended by '\n'.
    PlanText text;
    std::string line_labels;

    std::span<const Section> sections_of(const PlannedDay& day) const {
        return std::span<const Section>(sections).subspan(day.first_section, day.section_count);
    }
    // The date heading, from the heading form, and the output name without extension (NOV22),
    // from the name form.
    std::string heading_of(const PlannedDay& day) const;
    std::string stem_of(const PlannedDay& day) const;
};
// A Section::from of a range of lines with this bit is a place in Plan::line_labels.
inline constexpr uint32_t kLabelApart = uint32_t{1} << 31;

// A Section::chapters with this bit counts ranges of lines that follow one another in their
// source and in the plan's text, each labelled there.
inline constexpr uint32_t kLineRanges = uint32_t{1} << 31;

// What a day lays out for `section`, a piece at a time: the source lines first..last of each
// chapter of a run, or of each range of lines, and what the plan calls it (the chapter's title,
// or the range as written).
using SectionPart = std::function<void(size_t first, size_t last, std::string_view label)>;
void for_each_part(const Plan& plan, const Section& section, const SectionPart& part);

// The faults of a plan, as "PLAN:LINE: message" or "SOURCE:LINE: message"; warnings are the
// gaps and repeats that --allow-gaps accepts. Only the first kKept of each are kept, as they
// are all that is listed; the rest are counted.
struct PlanFaults {
    static constexpr size_t kKept = 20;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    size_t error_count = 0;
    size_t warning_count = 0;

    void add_error(std::string text) {
        add_error_made([&] { return std::move(text); });
    }
    void add_warning(std::string text) {
        add_warning_made([&] { return std::move(text); });
    }
    // The same, with the text made by `text()` only when it is kept: a plan may have millions.
    template <typename Text>
    void add_error_made(Text text) {
        if (errors.size() < kKept) errors.push_back(text());
        ++error_count;
    }
    template <typename Text>
    void add_warning_made(Text text) {
        if (warnings.size() < kKept) warnings.push_back(text());
        ++warning_count;
    }
};

// About how many days, and sections of them, a plan has: its lines that start with a digit,
// after any blanks, are the days, and their parts parted by ';' that hold more than blanks are
// about how many sections they name. Counted before a plan is read, so that its days and
// sections are kept in lists made at their size, not grown by doubling.
struct PlanCounts {
    size_t days = 0;
    size_t sections = 0;
};

// Counts a plan's text as it comes, a piece at a time.
class PlanCounter {
  public:
    void add(std::string_view text);
    PlanCounts counts() const;

  private:
    enum class State { kLineStart, kDay, kOther };
    State state_ = State::kLineStart;
    bool text_in_part_ = false;  // of the day line's part being read
    PlanCounts counts_;
};

// Reads the plan at `path` and the sources it names (relative to the plan's folder) and checks
// every day against them. Nothing when the header has a fault; with faults in day lines, the
// plan of the days without one, whose sizes can then be checked too. A `source_file` is read
// in place of the plan's one source. The plan keeps views into `text`.
std::optional<Plan> read_plan(const std::string& path, std::string_view text, PlanFaults& faults,
                              const std::optional<std::string>& source_file = std::nullopt);
// The same for the plan in the file open as `fd`, `counts` counted in it, read from its start a
// line at a time, so that a plan is never held whole; the plan reads labels from the file
// again, which the caller keeps open while the plan is used.
std::optional<Plan> read_plan(const std::string& path, int fd, PlanCounts counts,
                              PlanFaults& faults,
                              const std::optional<std::string>& source_file = std::nullopt);

// "January" for month 1 to "December" for 12.
std::string_view month_name(std::chrono::month month);
// "Sunday" to "Saturday".
std::string_view weekday_name(std::chrono::weekday weekday);
// The date of a plan or of --start: YYYY-MM-DD.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text);
// `form` with its {Month} {Mon} {MON} {mm} {d} {dd} {yyyy} {Weekday} {n} fields filled in for a
// day; nothing when it holds another field (named in `unknown`).
std::optional<std::string> fill_form(std::string_view form, std::chrono::year_month_day date,
                                     size_t number, std::string* unknown = nullptr);

// The lines of `text` as read_plan splits a source.
std::vector<std::string> split_lines(std::string_view text);
// The lines of the text file at `path`; throws Failure when it cannot be read or is UTF-16.
SourceLines read_text_lines(const std::string& path);
// The headings of the sources that `pattern` matches; throws Failure on a bad pattern.
Headings find_headings(std::span<const SourceText> sources, const std::string& pattern);
// True when a line holds only blanks.
bool blank_line(std::string_view line);

// A plan over one source spread over `days` days from `start`: its chapters in order (and the
// text before the first heading, if any), each day near the same size and within
// `capacity_bytes`, where `cost` gives the bytes that lines first..last of the source take in a
// day's build. A chapter larger than a build is split at blank lines into sections of line
// ranges, and the plan says so in a comment. The text is the plan file, for the author to edit,
// handed to `put` a line or a day's lines at a time; it names the source as `source_name`.
// `headings` are those that `chapters` finds in the source. A plan that cannot be made is a
// Failure, told before any of its text.
using LinesCost = std::function<size_t(size_t first, size_t last)>;
using PlanSink = std::function<void(std::string_view)>;
void make_plan(const SourceText& source, const std::string& source_name,
               const std::string& chapters, const Headings& headings, const std::string& title,
               size_t days, std::chrono::year_month_day start, size_t capacity_bytes,
               const LinesCost& cost, const PlanSink& put);

}  // namespace docpack
