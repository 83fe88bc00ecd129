// Plans of a set: the plan file read line by line into its header and its days, each day's
// sections found among the headings of the sources, the whole checked for gaps and repeats; and
// the balanced plan that docpack makes when the author has none.
#include "set_plan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <memory_resource>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "build_summary.h"
#include "chapter_pattern.h"
#include "clone_name.h"
#include "file_io.h"
#include "set_days.h"
#include "text_lines.h"

namespace docpack {
namespace {

namespace chrono = std::chrono;

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::string_view kLinesWord = "lines ";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kOfWord = " of ";
// What a day's build spends besides its sections: the date heading (at most a line of the
// screen), the three blank lines below it and the one at the end, each line one byte more.
constexpr size_t kDayFrameBytes = 81 + 4 * 2;

// Where the next line starts after a line that ends at `end` (its CR or LF, or the text's end):
// past an LF, a CR LF or a lone CR.
size_t past_line_end(std::string_view text, size_t end) {
    size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n' && next == end + (text[end] == '\r')) ++next;
    return next;
}

std::string_view trim(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// The text with blanks trimmed and each run of blanks inside made one space.
std::string collapse_blanks(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : trim(text)) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::optional<size_t> parse_count(std::string_view text) {
    size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "A-B" or "A" as a pair of numbers; nothing when it is neither.
std::optional<std::pair<size_t, size_t>> parse_range(std::string_view text) {
    size_t dash = text.find('-');
    std::optional<size_t> first = parse_count(trim(text.substr(0, dash)));
    if (!first) return std::nullopt;
    if (dash == std::string_view::npos) return std::pair{*first, *first};
    std::optional<size_t> last = parse_count(trim(text.substr(dash + 1)));
    if (!last) return std::nullopt;
    return std::pair{*first, *last};
}

// A header value: the text after the colon, trimmed, or inside single quotes taken as it is
// (for a pattern that ends in a blank).
std::string header_value(std::string_view text) {
    text = trim(text);
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text);
}

std::string two_digits(unsigned value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

// A title's name and number: "Romans" and 5 of "Romans 5"; the title and nothing when it does
// not end in a number.
std::pair<std::string_view, std::optional<long>> named_number(std::string_view title) {
    if (size_t split = title.find_last_of(' '); split != std::string_view::npos) {
        std::optional<size_t> n = parse_count(title.substr(split + 1));
        if (n && *n <= static_cast<size_t>(std::numeric_limits<long>::max())) {
            return {title.substr(0, split), static_cast<long>(*n)};
        }
    }
    return {title, std::nullopt};
}

// The line that `text` starts with, trimmed, and whether a TAB or a run of blanks lies within
// it, which makes its title no piece of the line; found in one pass, as titles are read again
// and again when they are sorted.
struct LineTitle {
    std::string_view trimmed;
    bool collapsed = false;
};

LineTitle line_title(std::string_view text) {
    size_t first = std::string_view::npos, end = 0;
    size_t blanks = 0;
    bool tab = false, collapsed = false;
    for (size_t i = 0; i < text.size() && text[i] != '\n' && text[i] != '\r'; ++i) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++blanks;
            tab = tab || text[i] == '\t';
            continue;
        }
        if (first == std::string_view::npos) {
            first = i;
        } else if (blanks > 1 || tab) {
            collapsed = true;
        }
        blanks = 0;
        tab = false;
        end = i + 1;
    }
    if (first == std::string_view::npos) return {};
    return {text.substr(first, end - first), collapsed};
}

// The chapters of the sources: each heading to the line before the next one, and the text
// before a source's first heading as a unit of its own, so that nothing goes unnoticed.
struct Unit {
    static constexpr uint32_t kNoHeading = std::numeric_limits<uint32_t>::max();
    uint32_t source;
    uint32_t first;
    uint32_t last;
    uint32_t heading = kNoHeading;  // index into the headings, or none for the text before them
};

std::string_view unit_title(const Headings& headings, const Unit& unit) {
    if (unit.heading == Unit::kNoHeading) return "the text before the first heading";
    return headings.title(headings[unit.heading]);
}

// The unit's title in single quotes, for messages; appended piece by piece, as g++ 12 warns
// falsely (-Wrestrict) on "'" + string.
std::string quoted_title(const Headings& headings, const Unit& unit) {
    std::string text = "'";
    text += unit_title(headings, unit);
    text += '\'';
    return text;
}

// Hands each unit to `take`, source by source, in the order of their lines.
template <typename Take>
void for_each_unit(std::span<const SourceText> sources, const Headings& headings, Take take) {
    auto line_count = [&](size_t s) { return static_cast<uint32_t>(sources[s].lines.size()); };
    // The text of source `s` before its first heading, at `first_heading`, when not all blank.
    auto front_text = [&](size_t s, uint32_t first_heading) {
        for (uint32_t i = 0; i < first_heading; ++i) {
            if (!blank_line(sources[s].lines[i])) {
                take(Unit{static_cast<uint32_t>(s), 0, first_heading - 1});
                return;
            }
        }
    };
    std::optional<Heading> open;  // the heading whose chapter runs to the next one
    size_t next_source = 0;       // the first source whose front text is yet to come
    auto close = [&](uint32_t last) { take(Unit{open->source, open->line, last, open->index}); };
    headings.for_each([&](const Heading& h) {
        if (open && open->source == h.source) {
            close(h.line - 1);
        } else {
            if (open) close(line_count(open->source) - 1);
            for (; next_source < h.source; ++next_source)
                front_text(next_source, line_count(next_source));
            front_text(h.source, h.line);
            next_source = h.source + 1;
        }
        open = h;
    });
    if (open) close(line_count(open->source) - 1);
    for (; next_source < sources.size(); ++next_source)
        front_text(next_source, line_count(next_source));
}

// The headings in the order of their titles, and of their names and numbers, for finding those
// a plan names: sorted once, rather than every heading looked through for each section. Each
// source's are kept apart, by where their lines start, so that a title is read from the
// source's bytes without working its heading out.
class HeadingIndex {
  public:
    // The headings found by a title or a name and number: how many, and the first of them.
    struct Found {
        size_t count = 0;
        size_t first = 0;  // its index among the headings, when there is one
        size_t size() const { return count; }
        bool empty() const { return count == 0; }
        size_t front() const { return first; }
    };

    explicit HeadingIndex(const Headings& headings)
        : headings_(headings), sources_(headings.source_count()) {
        // A heading whose title is empty can never be named (a section named holds more than
        // blanks), so it is left out: a text of blank lines has nothing to index. Titled
        // headings that follow one another with the same title are one entry with their count,
        // so that a text of one title over and over holds next to nothing. The entries are
        // counted first, so that a list of millions is not grown by doubling.
        std::vector<size_t> entries(sources_.size(), 0);
        auto each_entry = [&](auto take) {
            size_t source = sources_.size();
            std::string_view last_title;
            size_t run = 0;
            headings.for_each([&](const Heading& h) {
                const std::string_view title = headings.title(h);
                if (title.empty()) return;
                const bool more = h.source == source && title == last_title && run < kMostInRun;
                run = more ? run + 1 : 1;
                source = h.source;
                last_title = title;
                take(h, title, more);
            });
        };
        each_entry([&](const Heading& h, std::string_view, bool more) {
            if (!more) ++entries[h.source];
        });
        for (size_t s = 0; s < sources_.size(); ++s) sources_[s].by_title.reserve(entries[s]);
        each_entry([&](const Heading& h, std::string_view title, bool more) {
            std::vector<uint32_t>& by_title = sources_[h.source].by_title;
            if (more) {
                by_title.back() += uint32_t{1} << kRunShift;
            } else {
                by_title.push_back(h.start | uint32_t{1} << kRunShift);
            }
            if (odd_number(title)) sources_[h.source].by_number.push_back(h.start);
        });
        for (size_t s = 0; s < sources_.size(); ++s) {
            // Titles that come in their order already, as a text of one title over and over,
            // are only checked: a sort compares each of them some log n times, reading it anew.
            std::vector<uint32_t>& by_title = sources_[s].by_title;
            auto title_order = [&](uint32_t a, uint32_t b) {
                return std::pair(title(s, start_of(a)), start_of(a)) <
                       std::pair(title(s, start_of(b)), start_of(b));
            };
            if (!std::is_sorted(by_title.begin(), by_title.end(), title_order))
                std::sort(by_title.begin(), by_title.end(), title_order);
            // Where entries stand for more than one heading, the headings before each entry,
            // so that a title's count is a difference rather than a sum over its entries.
            if (std::any_of(by_title.begin(), by_title.end(),
                            [](uint32_t e) { return (e >> kRunShift) > 1; })) {
                std::vector<uint32_t>& before = sources_[s].headings_before;
                before.reserve(by_title.size() + 1);
                uint32_t sum = 0;
                for (uint32_t e : by_title) {
                    before.push_back(sum);
                    sum += e >> kRunShift;
                }
                before.push_back(sum);
            }
            std::vector<uint32_t>& by_number = sources_[s].by_number;
            std::sort(by_number.begin(), by_number.end(), [&](uint32_t a, uint32_t b) {
                return std::pair(number_key(s, a), a) < std::pair(number_key(s, b), b);
            });
        }
    }

    // The headings titled `wanted`.
    Found titled(std::string_view wanted) const {
        return find(&Lists::by_title, [&](size_t s, uint32_t entry) {
            return title(s, start_of(entry)).compare(wanted);
        });
    }
    // The headings NAME N: those titled so, and those whose number is written otherwise.
    Found numbered(std::string_view wanted_name, long wanted_number) const {
        const Found plain = titled(std::string(wanted_name) + " " + std::to_string(wanted_number));
        const NumberKey wanted(wanted_name, wanted_number);
        const Found odd = find(&Lists::by_number, [&](size_t s, uint32_t start) {
            const NumberKey key = number_key(s, start);
            return key < wanted ? -1 : wanted < key ? 1 : 0;
        });
        if (plain.empty() || odd.empty()) return plain.empty() ? odd : plain;
        return {plain.count + odd.count, std::min(plain.first, odd.first)};
    }

  private:
    using NumberKey = std::pair<std::string_view, long>;
    // Whether a title ends in a number written other than as its digits alone would be
    // ("Psalm 023"): a heading whose number is written so is found by its title, NAME N being
    // that title, and only the others need a list of their own.
    static bool odd_number(std::string_view title) {
        auto [name, number] = named_number(title);
        if (!number) return false;
        const std::string_view digits = title.substr(name.size() + 1);
        return digits.size() > 1 && digits.front() == '0';
    }
    // A source's headings with a title, and those with an odd number, by where their lines
    // start.
    // An entry of by_title is where the line of its first heading starts, in its low bits (a
    // source is at most 16 MiB), and in the high bits how many headings it stands for.
    struct Lists {
        std::vector<uint32_t> by_title;
        std::vector<uint32_t> by_number;
        std::vector<uint32_t> headings_before;  // by by_title's entries, when any stands for more
    };
    static constexpr unsigned kRunShift = 24;
    static constexpr size_t kMostInRun = (size_t{1} << (32 - kRunShift)) - 1;
    static_assert(kMaxTextFileBytes <= size_t{1} << kRunShift);
    static uint32_t start_of(uint32_t entry) { return entry & ((uint32_t{1} << kRunShift) - 1); }

    std::string_view title(size_t source, uint32_t start) const {
        return headings_.title_at(source, start);
    }
    NumberKey number_key(size_t source, uint32_t start) const {
        auto [name, number] = named_number(title(source, start));
        return {name, *number};
    }

    // The headings of the lists `list` that `order` puts at the key wanted (as a negative
    // number before it, 0 at it); the first in the order of the sources and their lines.
    template <typename Order>
    Found find(std::vector<uint32_t> Lists::*list, Order order) const {
        Found found;
        for (size_t s = 0; s < sources_.size(); ++s) {
            const std::vector<uint32_t>& starts = sources_[s].*list;
            const auto from = std::partition_point(starts.begin(), starts.end(),
                                                   [&](uint32_t at) { return order(s, at) < 0; });
            const auto to = std::partition_point(from, starts.end(),
                                                 [&](uint32_t at) { return order(s, at) == 0; });
            if (from == to) continue;
            if (found.count == 0) found.first = headings_.index_at(s, start_of(*from));
            const std::vector<uint32_t>& before = sources_[s].headings_before;
            const auto first = static_cast<size_t>(from - starts.begin());
            const auto end = static_cast<size_t>(to - starts.begin());
            found.count += list == &Lists::by_title && !before.empty()
                               ? size_t{before[end] - before[first]}
                               : end - first;
        }
        return found;
    }

    const Headings& headings_;
    std::vector<Lists> sources_;
};

// Records found again by a 32-bit hash of their key, kept as their indices in an open table
// (linear probing, at most three quarters full) rather than a node each: a plan's days may be
// a hundred thousand, and each day is filed by its date and by its name. `hash_of` gives the
// hash of a record filed, as the table is grown.
class IndexTable {
  public:
    explicit IndexTable(std::function<uint32_t(uint32_t record)> hash_of)
        : hash_of_(std::move(hash_of)) {}
    void reserve(size_t records) {
        size_t slots = 16;
        while (slots / 4 * 3 < records) slots *= 2;
        if (slots > slots_.size()) rehash(slots);
    }
    // The first record filed under `hash` that `same` accepts.
    template <typename Same>
    std::optional<uint32_t> find(uint32_t hash, Same same) const {
        if (slots_.empty()) return std::nullopt;
        for (size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == kEmpty) return std::nullopt;
            if (same(slots_[at])) return slots_[at];
        }
    }
    void add(uint32_t hash, uint32_t record) {
        if ((used_ + 1) > slots_.size() / 4 * 3) rehash(std::max<size_t>(16, slots_.size() * 2));
        place(hash, record);
        ++used_;
    }

  private:
    static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();
    void place(uint32_t hash, uint32_t record) {
        size_t at = hash & (slots_.size() - 1);
        while (slots_[at] != kEmpty) at = (at + 1) & (slots_.size() - 1);
        slots_[at] = record;
    }
    void rehash(size_t slots) {
        std::vector<uint32_t> old = std::exchange(slots_, std::vector<uint32_t>(slots, kEmpty));
        for (uint32_t record : old) {
            if (record != kEmpty) place(hash_of_(record), record);
        }
    }

    std::function<uint32_t(uint32_t)> hash_of_;
    std::vector<uint32_t> slots_;  // a power of two of them
    size_t used_ = 0;
};

// Checks and resolves the plan's days; faults go to `errors` as "PLAN:LINE: ...".
class DayReader {
  public:
    // `counts` are about how many days and sections the plan has, where that is known
    // beforehand.
    DayReader(Plan& plan, PlanFaults& faults, PlanCounts counts)
        : plan_(plan),
          faults_(faults),
          index_(plan.headings),
          by_date_([this](uint32_t i) { return mixed(static_cast<uint32_t>(dated_[i].date_key)); }),
          by_name_([this](uint32_t i) { return dated_[i].name_hash; }) {
        plan_.days.reserve(counts.days);
        plan_.sections.reserve(counts.sections);
        dated_.reserve(counts.days);
        by_date_.reserve(counts.days);
        by_name_.reserve(counts.days);
    }

    // A day line with a fault is left out of the plan: the days kept are sound, for the check
    // of their sizes that follows. `text` starts at `text_at` in the plan's text.
    void read(size_t line_number, std::string_view text, size_t text_at) {
        const size_t faults_before = faults_.error_count;
        line_ = text;
        line_at_ = text_at;
        size_t space = text.find_first_of(" \t");
        std::string_view when = text.substr(0, space);
        std::string_view rest = space == std::string_view::npos ? "" : trim(text.substr(space));
        PlannedDay day;
        day.plan_line = line_number;
        day.number = static_cast<uint32_t>(++days_read_);
        if (std::optional<chrono::year_month_day> date = parse_date(when)) {
            day.date = *date;
        } else if (std::optional<size_t> n = parse_count(when); n && *n >= 1) {
            if (!plan_.start) {
                error(line_number, "day " + std::string(when) +
                                       " is counted from a start date: add 'start: YYYY-MM-DD' "
                                       "to the header, or write the day as YYYY-MM-DD");
                return;
            }
            day.date = chrono::sys_days(*plan_.start) + chrono::days(*n - 1);
        } else {
            error(line_number, "'" + std::string(when) + "' is no day number or date (YYYY-MM-DD)");
            return;
        }
        std::string label = std::string(when);
        const auto day_key =
            static_cast<int32_t>(chrono::sys_days(day.date).time_since_epoch().count());
        const uint32_t date_hash = mixed(static_cast<uint32_t>(day_key));
        if (auto other = by_date_.find(date_hash,
                                       [&](uint32_t i) { return dated_[i].date_key == day_key; })) {
            error(line_number, "day " + label + " is planned twice (also on line " +
                                   std::to_string(dated_[*other].plan_line) + ")");
            return;
        }
        std::optional<std::string> heading = fill_form(plan_.heading_form, day.date, day.number);
        std::optional<std::string> stem = fill_form(plan_.name_form, day.date, day.number);
        if (!heading || !stem) return;  // the header's line said so already
        const std::string clone = *stem + kDayCloneExtension;
        if (std::string problem = clone_name_problem(clone); !problem.empty()) {
            error(line_number,
                  "the name " + clone + " that 'name: " + plan_.name_form + "' gives " + problem);
        }
        // The first day line of each name is filed by its name; the rare later ones apart.
        const auto record = static_cast<uint32_t>(dated_.size());
        const auto name_hash = static_cast<uint32_t>(std::hash<std::string_view>()(*stem));
        const std::optional<uint32_t> first = by_name_.find(name_hash, [&](uint32_t i) {
            return dated_[i].name_hash == name_hash && stem_of(dated_[i]) == *stem;
        });
        if (first) {
            std::vector<size_t>& later = named_again_[*first];
            auto named_alike = [&](size_t other) {
                error(line_number, "day " + label + " is named " + *stem + " as the day on line " +
                                       std::to_string(other) +
                                       " is; 'name:' needs a field that tells them apart");
            };
            named_alike(dated_[*first].plan_line);
            // Past the faults that are listed, the rest are only counted: a plan of many days
            // of one name would otherwise build a message for every pair of them.
            for (size_t i = 0; i < later.size(); ++i) {
                if (faults_.errors.size() == PlanFaults::kKept) {
                    faults_.error_count += later.size() - i;
                    break;
                }
                named_alike(later[i]);
            }
            later.push_back(line_number);
        } else {
            by_name_.add(name_hash, record);
        }
        dated_.push_back(Dated{static_cast<uint32_t>(line_number), day_key, day.number, name_hash});
        by_date_.add(date_hash, record);
        if (rest.empty()) {
            error(line_number, "day " + label + " names no sections");
            return;
        }
        day_first_ = plan_.sections.size();
        size_t start = 0;
        while (start <= rest.size()) {
            size_t end = rest.find(';', start);
            std::string_view part = trim(rest.substr(start, end - start));
            if (!part.empty()) resolve(line_number, part);
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        if (faults_.error_count == faults_before) {
            day.first_section = static_cast<uint32_t>(day_first_);
            day.section_count = static_cast<uint32_t>(plan_.sections.size() - day_first_);
            plan_.days.push_back(day);
        } else {
            plan_.sections.resize(day_first_);
        }
    }

  private:
    // A day line read with a date that no line before it has, faults or not.
    struct Dated {
        // Fewer than 2^32: a plan the author wrote is at most 16 MiB, and one docpack made
        // has a line or so for each day and each of its source's chapters.
        uint32_t plan_line;
        int32_t date_key;  // days since 1970-01-01
        uint32_t number;
        uint32_t name_hash;
    };

    static uint32_t mixed(uint32_t key) {
        key ^= key >> 16;
        key *= 0x45d9f3bU;
        key ^= key >> 16;
        return key;
    }
    std::string stem_of(const Dated& dated) const {
        const chrono::year_month_day date{chrono::sys_days(chrono::days(dated.date_key))};
        return fill_form(plan_.name_form, date, dated.number).value_or(std::string());
    }

    void error(size_t line, const std::string& message) {
        faults_.add_error(plan_.path + ":" + std::to_string(line) + ": " + message);
    }

    // The last section of the day being read, if it has one yet.
    Section* last_section() {
        return plan_.sections.size() > day_first_ ? &plan_.sections.back() : nullptr;
    }

    // The section the heading of index `i` starts: to the line before the next heading of its
    // source.
    Section chapter_of(size_t i) const {
        const Headings& headings = plan_.headings;
        const Heading& h = headings[i];
        size_t last = plan_.sources[h.source].lines.size() - 1;
        if (i + 1 < headings.size() && headings[i + 1].source == h.source) {
            last = headings[i + 1].line - 1;
        }
        return {h.source, h.line, static_cast<uint32_t>(last), 1, static_cast<uint32_t>(i)};
    }

    // Adds the chapter of heading `i` to the day: to the run before it when it follows that
    // run's last chapter in the source.
    void add_chapter(size_t i) {
        Section chapter = chapter_of(i);
        if (Section* run = last_section()) {
            if (run->chapters > 0 && !(run->chapters & kLineRanges) &&
                run->source == chapter.source && size_t{run->from} + run->chapters == i) {
                ++run->chapters;
                run->last = chapter.last;
                return;
            }
        }
        plan_.sections.push_back(chapter);
    }

    std::string source_names() const {
        std::string names;
        for (const SourceText& s : plan_.sources) names += (names.empty() ? "" : ", ") + s.path;
        return names;
    }

    void resolve(size_t line, std::string_view part) {
        std::string wanted = collapse_blanks(part);
        if (wanted.starts_with(kLinesWord)) {
            resolve_lines(line, part, wanted);
            return;
        }
        const HeadingIndex::Found titled = index_.titled(wanted);
        if (titled.size() > 1) {
            error(line, "'" + wanted + "' heads " + std::to_string(titled.size()) +
                            " chapters; name this one by its lines, 'lines A-B'");
            return;
        }
        if (titled.size() == 1) {
            add_chapter(titled.front());
            return;
        }
        // NAME N or NAME N-M: the chapters whose headings are NAME and a number in that range.
        size_t split = wanted.find_last_of(' ');
        std::optional<std::pair<size_t, size_t>> range;
        if (split != std::string::npos) range = parse_range(wanted.substr(split + 1));
        if (!range) {
            error(line, "no heading '" + wanted + "' in " + source_names());
            return;
        }
        std::string name = wanted.substr(0, split);
        if (range->first > range->second) {
            error(line, "'" + wanted + "' runs backwards; write " + name + " " +
                            std::to_string(range->second) + "-" + std::to_string(range->first));
            return;
        }
        for (size_t n = range->first; n <= range->second; ++n) {
            const HeadingIndex::Found found =
                n <= static_cast<size_t>(std::numeric_limits<long>::max())
                    ? index_.numbered(name, static_cast<long>(n))
                    : HeadingIndex::Found();
            if (found.empty()) {
                error(line,
                      "no heading '" + name + " " + std::to_string(n) + "' in " + source_names());
                return;
            }
            add_chapter(found.front());
        }
    }

    // Adds a range of lines to the day: to the range or ranges before it when it starts on the
    // line after theirs, in the same source, and both are labelled in the plan's text (where the
    // labels between are found again: no part between them named anything, or the day is
    // refused).
    void add_range(const Section& range) {
        Section* before = last_section();
        if (before && !(range.from & kLabelApart)) {
            const bool ranges = before->chapters == 0 ? !(before->from & kLabelApart)
                                                      : (before->chapters & kLineRanges) != 0;
            if (ranges && before->source == range.source &&
                size_t{before->last} + 1 == range.first) {
                before->chapters = before->chapters == 0 ? (kLineRanges | 2) : before->chapters + 1;
                before->last = range.last;
                return;
            }
        }
        plan_.sections.push_back(range);
    }

    // Where a range's label is: in the plan's text when it stands there as the plan names it,
    // else in line_labels.
    uint32_t label_of(std::string_view part, const std::string& wanted) {
        if (part == wanted) return static_cast<uint32_t>(line_at_ + (part.data() - line_.data()));
        const auto at = static_cast<uint32_t>(plan_.line_labels.size()) | kLabelApart;
        plan_.line_labels += wanted;
        plan_.line_labels += '\n';
        return at;
    }

    // lines A-B, or lines A-B of SOURCE when the plan has several sources.
    // `part` is the range as the plan's text holds it, `wanted` with its blanks made one.
    void resolve_lines(size_t line, std::string_view part, const std::string& wanted) {
        std::string_view rest = std::string_view(wanted).substr(kLinesWord.size());
        size_t source = 0;
        if (size_t of = rest.find(kOfWord); of != std::string_view::npos) {
            std::string_view name = rest.substr(of + kOfWord.size());
            auto found = std::find_if(plan_.sources.begin(), plan_.sources.end(),
                                      [&](const SourceText& s) { return s.path == name; });
            if (found == plan_.sources.end()) {
                error(line, "'" + wanted + "': " + std::string(name) +
                                " is no source of this plan (" + source_names() + ")");
                return;
            }
            source = static_cast<size_t>(found - plan_.sources.begin());
            rest = rest.substr(0, of);
        } else if (plan_.sources.size() > 1) {
            error(line, "'" + wanted + "': which source? write 'lines A-B of " +
                            plan_.sources.front().path + "'");
            return;
        }
        std::optional<std::pair<size_t, size_t>> range = parse_range(rest);
        const SourceText& text = plan_.sources[source];
        if (!range || range->first == 0) {
            error(line, "'" + wanted + "' is no line range such as 'lines 12-40'");
        } else if (range->first > range->second) {
            error(line, "'" + wanted + "' runs backwards");
        } else if (range->second > text.lines.size()) {
            error(line, "'" + wanted + "': " + text.path + " has " +
                            std::to_string(text.lines.size()) + " lines");
        } else {
            add_range({static_cast<uint32_t>(source), static_cast<uint32_t>(range->first - 1),
                       static_cast<uint32_t>(range->second - 1), 0, label_of(part, wanted)});
        }
    }

    Plan& plan_;
    PlanFaults& faults_;
    const HeadingIndex index_;
    size_t days_read_ = 0;
    std::string_view line_;  // the day line being read, at line_at_ in the plan's text
    size_t line_at_ = 0;
    size_t day_first_ = 0;  // where the sections of the day being read start
    std::vector<Dated> dated_;
    IndexTable by_date_;  // every one of dated_
    IndexTable by_name_;  // the first of dated_ with each name
    // The plan lines of the later days named as one of dated_, by its index there.
    std::unordered_map<uint32_t, std::vector<size_t>> named_again_;
};

// Which day holds each line of a source last, as runs of lines: a source of millions of lines
// keeps one run a section rather than a number a line.
class LineUsers {
  public:
    // A plan can name a million sections, each a run here: lines and days are 32 bits, and the
    // nodes come from a pool rather than one allocation each, some 48 bytes a run instead of 64.
    struct Run {
        uint32_t last;
        uint32_t user;  // day index + 1
    };
    using Runs = std::pmr::map<uint32_t, Run>;  // by first line

    LineUsers() = default;
    LineUsers(const LineUsers&) = delete;
    LineUsers& operator=(const LineUsers&) = delete;

    // The runs that lines first..last are made of, cut at both ends; lines of no run are unused.
    std::pair<Runs::iterator, Runs::iterator> runs_in(size_t first, size_t last) {
        cut_at(first);
        cut_at(last + 1);
        return {runs_.lower_bound(narrow(first)), runs_.upper_bound(narrow(last))};
    }
    // A run next to one of the same user becomes one with it, so that a day's sections named
    // out of their order still make one run.
    void assign(size_t first, size_t last, size_t user) {
        auto [from, to] = runs_in(first, last);
        auto at = runs_.erase(from, to);
        if (at != runs_.end() && at->first == last + 1 && at->second.user == user) {
            last = at->second.last;
            at = runs_.erase(at);
        }
        if (at != runs_.begin()) {
            auto before = std::prev(at);
            if (before->second.last + 1 == first && before->second.user == user) {
                before->second.last = narrow(last);
                return;
            }
        }
        runs_.emplace_hint(at, narrow(first), Run{narrow(last), narrow(user)});
    }
    // The run that holds `line`, or the first after it; end() when there is none.
    Runs::const_iterator at_or_after(size_t line) const {
        auto it = runs_.upper_bound(narrow(line));
        if (it != runs_.begin() && std::prev(it)->second.last >= line) return std::prev(it);
        return it;
    }
    Runs::const_iterator end() const { return runs_.end(); }

  private:
    // Lines and days fit 32 bits: a source is at most 16 MiB.
    static uint32_t narrow(size_t n) { return static_cast<uint32_t>(n); }
    void cut_at(size_t line) {
        auto it = runs_.upper_bound(narrow(line));
        if (it == runs_.begin()) return;
        --it;
        if (it->first < line && it->second.last >= line) {
            runs_.emplace(narrow(line), it->second);
            it->second.last = narrow(line - 1);
        }
    }
    std::pmr::unsynchronized_pool_resource pool_;
    Runs runs_{&pool_};
};

// The units of one source in the order of their lines, from the one that holds a given line
// (or the first after it), found from the headings rather than kept in a list of their own.
class UnitWalk {
  public:
    UnitWalk(const Plan& plan, const std::vector<bool>& front_text, size_t source, size_t line)
        : plan_(plan), source_(source) {
        const Headings& headings = plan.headings;
        const size_t after = headings.first_at(source, line + 1);
        if (after > 0 && headings[after - 1].source == source) {
            heading_ = after - 1;
        } else if (front_text[source]) {
            front_ = true;
        } else {
            heading_ = after;
        }
    }
    bool done() const {
        return !front_ &&
               (heading_ >= plan_.headings.size() || plan_.headings[heading_].source != source_);
    }
    Unit unit() const {
        const Headings& headings = plan_.headings;
        const auto source = static_cast<uint32_t>(source_);
        const uint32_t end = static_cast<uint32_t>(plan_.sources[source_].lines.size());
        const size_t first_heading = front_ ? headings.first_at(source_, 0) : heading_;
        const bool headed =
            first_heading < headings.size() && headings[first_heading].source == source_;
        if (front_) return Unit{source, 0, (headed ? headings[first_heading].line : end) - 1};
        const bool last =
            heading_ + 1 >= headings.size() || headings[heading_ + 1].source != source_;
        return Unit{source, headings[heading_].line,
                    last ? end - 1 : headings[heading_ + 1].line - 1,
                    static_cast<uint32_t>(heading_)};
    }
    // Tells one unit from every other of the plan.
    uint64_t key() const { return front_ ? (uint64_t{1} << 32) + source_ : heading_; }
    void next() {
        if (front_) {
            front_ = false;
            heading_ = plan_.headings.first_at(source_, 0);
        } else {
            ++heading_;
        }
    }

  private:
    const Plan& plan_;
    size_t source_;
    bool front_ = false;  // at the text before the first heading
    size_t heading_ = 0;
};

// Warnings for the source lines that no day holds, or that several days hold: chapter by
// chapter, at the plan line of the day concerned (for a gap, the day after it).
void check_coverage(const Plan& plan, PlanFaults& faults) {
    std::vector<LineUsers> used_by(plan.sources.size());
    // A warning at the plan line `line()`: `message()`, both worked out only for one that is
    // listed, as a plan may leave out or repeat millions of chapters.
    auto warn = [&](auto line, auto message) {
        faults.add_warning_made(
            [&] { return plan.path + ":" + std::to_string(line()) + ": " + message(); });
    };
    // Whether each source has text before its first heading, a unit of its own.
    std::vector<bool> front_text(plan.sources.size(), false);
    for_each_unit(plan.sources, plan.headings, [&](const Unit& unit) {
        if (unit.heading == Unit::kNoHeading) front_text[unit.source] = true;
    });
    // Whether lines first..last of a source hold text, not only blanks.
    auto has_text = [&](size_t source, size_t first, size_t last) {
        for (size_t i = first; i <= last; ++i) {
            if (!blank_line(plan.sources[source].lines[i])) return true;
        }
        return false;
    };
    for (size_t d = 0; d < plan.days.size(); ++d) {
        std::unordered_set<uint64_t> repeated;
        for (const Section& section : plan.sections_of(plan.days[d])) {
            auto [from, to] = used_by[section.source].runs_in(section.first, section.last);
            // The chapters of each run that another section held, in the order of their lines;
            // each one is told once a day, with the day that held its first line of text.
            for (auto run = from; run != to; ++run) {
                const size_t first = run->first;
                const size_t last = run->second.last;
                for (UnitWalk walk(plan, front_text, section.source, first);
                     !walk.done() && walk.unit().first <= last; walk.next()) {
                    const Unit unit = walk.unit();
                    if (repeated.contains(walk.key()) ||
                        !has_text(section.source, std::max<size_t>(first, unit.first),
                                  std::min<size_t>(last, unit.last))) {
                        continue;
                    }
                    repeated.insert(walk.key());
                    const size_t user = run->second.user;
                    warn([&] { return plan.days[d].plan_line; },
                         [&] {
                             return quoted_title(plan.headings, unit) + " is used again" +
                                    (user == d + 1
                                         ? " on this line"
                                         : " (also on line " +
                                               std::to_string(plan.days[user - 1].plan_line) + ")");
                         });
                }
            }
            used_by[section.source].assign(section.first, section.last, d + 1);
        }
    }
    // The first day that holds a line after `line` of `source`, or the last day.
    auto day_after = [&](size_t source, size_t line) {
        for (size_t s = source; s < plan.sources.size(); ++s) {
            auto run = used_by[s].at_or_after(s == source ? line + 1 : 0);
            if (run != used_by[s].end()) return plan.days[run->second.user - 1].plan_line;
        }
        return plan.days.empty() ? size_t{1} : plan.days.back().plan_line;
    };
    // A chapter left out whole is told as one; of one partly held, each stretch of its text that
    // no day holds (blank lines neither end nor start one), with the day after it.
    for_each_unit(plan.sources, plan.headings, [&](const Unit& unit) {
        const LineUsers& users = used_by[unit.source];
        // Calls `gap(first, last)` for each stretch left out; how many text lines the unit has.
        auto each_gap = [&](auto gap) {
            size_t text_lines = 0, gap_first = 0, gap_last = 0;
            bool in_gap = false;
            auto run = users.at_or_after(unit.first);
            for (size_t i = unit.first; i <= unit.last; ++i) {
                if (blank_line(plan.sources[unit.source].lines[i])) continue;
                ++text_lines;
                while (run != users.end() && run->second.last < i) ++run;
                if (run != users.end() && run->first <= i) {
                    if (in_gap) gap(gap_first, gap_last);
                    in_gap = false;
                    continue;
                }
                if (!in_gap) gap_first = i;
                gap_last = i;
                in_gap = true;
            }
            if (in_gap) gap(gap_first, gap_last);
            return text_lines;
        };
        size_t gap_lines = 0;
        const size_t text_lines =
            each_gap([&](size_t first, size_t last) { gap_lines += last - first + 1; });
        if (gap_lines == 0) return;
        if (gap_lines == text_lines) {
            warn([&] { return day_after(unit.source, unit.last); },
                 [&] { return quoted_title(plan.headings, unit) + " is left out"; });
            return;
        }
        const std::string& where = plan.sources[unit.source].path;
        each_gap([&](size_t first, size_t last) {
            warn([&] { return day_after(unit.source, last); },
                 [&] {
                     return "lines " + std::to_string(first + 1) + "-" + std::to_string(last + 1) +
                            " of " + where + " (" + quoted_title(plan.headings, unit) +
                            ") are left out";
                 });
        });
    });
}

}  // namespace

std::string_view month_name(chrono::month month) {
    return kMonthNames[static_cast<unsigned>(month) - 1];
}

std::string_view weekday_name(chrono::weekday weekday) {
    return kWeekdayNames[weekday.c_encoding()];
}

namespace {

// The label of a range of lines at the start of `text`: its part of the day line, up to the
// next ';' or the line's end, its blanks trimmed.
std::string_view label_at(std::string_view text) {
    return trim(text.substr(0, text.find_first_of(";\r\n")));
}

// The lines (0-based) that a label "lines A-B" or "lines A-B of SOURCE" names, as read.
std::pair<size_t, size_t> lines_of_label(std::string_view label) {
    std::string_view range = label.substr(kLinesWord.size());
    range = range.substr(0, range.find(kOfWord));
    const std::optional<std::pair<size_t, size_t>> read = parse_range(range);
    return {read->first - 1, read->second - 1};
}

}  // namespace

void for_each_part(const Plan& plan, const Section& section, const SectionPart& part) {
    if (section.chapters == 0) {
        if (section.from & kLabelApart) {
            const std::string_view labels = plan.line_labels;
            const size_t at = section.from & ~kLabelApart;
            part(section.first, section.last, labels.substr(at, labels.find('\n', at) - at));
        } else {
            part(section.first, section.last, label_at(plan.text.from(section.from)));
        }
        return;
    }
    if (section.chapters & kLineRanges) {
        // The ranges' labels follow one another in the day line, parted by ';'. Each is copied
        // before it is handed on, as what `part` does may read the plan's text elsewhere.
        const std::string_view text = plan.text.from(section.from);
        std::vector<std::string> labels;
        size_t at = 0;
        for (uint32_t i = 0; i < (section.chapters & ~kLineRanges); ++i) {
            at = text.find_first_not_of("; \t", at);
            const std::string_view label = label_at(text.substr(at));
            labels.emplace_back(label);
            at = static_cast<size_t>(label.data() - text.data()) + label.size();
        }
        for (const std::string& label : labels) {
            const auto [first, last] = lines_of_label(label);
            part(first, last, label);
        }
        return;
    }
    for (uint32_t i = 0; i < section.chapters; ++i) {
        const Heading h = plan.headings[section.from + i];
        const size_t last = i + 1 == section.chapters
                                ? section.last
                                : size_t{plan.headings[section.from + i + 1].line} - 1;
        part(h.line, last, plan.headings.title(h));
    }
}

bool blank_line(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

SourceLines read_text_lines(const std::string& path) {
    std::vector<uint8_t> bytes = read_file(path, kMaxTextFileBytes);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (looks_like_utf16(text)) throw Failure(path + ": " + std::string(kUtf16Refusal));
    return SourceLines(std::move(bytes));
}

SourceLines::SourceLines(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    size_t pos = text().starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (pos < bytes_.size()) {
        if (count_ % kSampleLines == 0) samples_.push_back(pos);
        ++count_;
        pos = line_end(pos).second;
    }
    cursor_start_ = samples_.empty() ? 0 : samples_.front();
}

std::pair<size_t, size_t> SourceLines::line_end(size_t start) const {
    std::string_view all = text();
    size_t end = start;
    while (end < all.size() && all[end] != '\n' && all[end] != '\r') ++end;
    return {end, past_line_end(all, end)};
}

std::string_view SourceLines::operator[](size_t index) const {
    // From the line read last when this one is at or after it within a sample, else from the
    // sample before it.
    if (index < cursor_line_ || index - cursor_line_ >= kSampleLines) {
        cursor_line_ = index - index % kSampleLines;
        cursor_start_ = samples_[index / kSampleLines];
    }
    for (; cursor_line_ < index; ++cursor_line_) cursor_start_ = line_end(cursor_start_).second;
    return text().substr(cursor_start_, line_end(cursor_start_).first - cursor_start_);
}

namespace {

// The lines of a text (LF, CR LF or lone CR ends; a byte order mark dropped) one at a time, as
// views into it.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : text_(text) {
        if (text_.starts_with(kByteOrderMark)) {
            text_.remove_prefix(kByteOrderMark.size());
            skipped_ = kByteOrderMark.size();
        }
    }
    bool next(std::string_view& line) {
        size_t at = 0;
        return next(line, at);
    }
    // The same, with where the line starts in the text given.
    bool next(std::string_view& line, size_t& at) {
        if (pos_ >= text_.size()) return false;
        at = pos_ + skipped_;
        size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        pos_ = past_line_end(text_, end);
        return true;
    }

  private:
    std::string_view text_;
    size_t skipped_ = 0;  // the byte order mark's bytes before text_
    size_t pos_ = 0;
};

// The bytes a file is read in.
constexpr size_t kReadChunkBytes = size_t{64} << 10;

// The lines of a file split as LineCursor splits a text, read a chunk at a time: what is held is
// the line being read and the chunk it ends in.
class FileLineCursor {
  public:
    FileLineCursor(int fd, const std::string& path) : fd_(fd), path_(path) {}
    bool next(std::string_view& line, size_t& at) {
        if (first_) {
            first_ = false;
            while (held_.size() < kByteOrderMark.size() && fill()) {
            }
            if (std::string_view(held_).starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
        }
        // Until the held bytes end the line, or the file ends: a CR's line end is known once the
        // byte after it is.
        // Each look goes on from where the last stopped, so that a long line is looked at once.
        size_t end = 0;
        for (size_t from = pos_;;) {
            end = held_.find_first_of("\r\n", from);
            if (end != std::string::npos && (held_[end] == '\n' || end + 1 < held_.size())) break;
            from = std::min(end, held_.size()) - pos_;  // after fill() drops the lines before pos_
            if (!fill()) {
                end = held_.find_first_of("\r\n", pos_);  // the last line's, as it is held now
                break;
            }
        }
        if (pos_ >= held_.size()) return false;
        if (end == std::string::npos) end = held_.size();
        line = std::string_view(held_).substr(pos_, end - pos_);
        at = held_at_ + pos_;
        pos_ = past_line_end(held_, end);
        return true;
    }

  private:
    // Drops the lines read and reads the next chunk after the held bytes; false at the end.
    bool fill() {
        if (ended_) return false;
        held_.erase(0, pos_);
        held_at_ += pos_;
        pos_ = 0;
        const size_t had = held_.size();
        held_.resize(had + kReadChunkBytes);
        const size_t got =
            read_at(fd_, path_, held_at_ + had, std::span(held_.data() + had, kReadChunkBytes));
        held_.resize(had + got);
        ended_ = got == 0;
        return !ended_;
    }

    int fd_;
    const std::string& path_;
    std::string held_;  // the file's bytes from held_at_
    size_t held_at_ = 0;
    size_t pos_ = 0;  // the next line's start in held_
    bool first_ = true;
    bool ended_ = false;
};

}  // namespace

std::string_view PlanText::from(size_t at) const {
    if (fd_ < 0) return held_.substr(at);
    if (at >= window_at_ && at < window_at_ + window_.size()) {
        return std::string_view(window_).substr(at - window_at_);
    }
    // The rest of the line from `at`, read a chunk at a time to its end.
    window_.clear();
    window_at_ = at;
    std::array<char, kReadChunkBytes / 16> chunk;
    for (size_t offset = at;;) {
        const size_t got = read_at(fd_, path_, offset, chunk);
        const std::string_view read(chunk.data(), got);
        const size_t end = read.find_first_of("\r\n");
        window_ += read.substr(0, end);
        if (got == 0 || end != std::string_view::npos) break;
        offset += got;
    }
    return window_;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    LineCursor cursor(text);
    for (std::string_view line; cursor.next(line);) lines.emplace_back(line);
    return lines;
}

std::optional<chrono::year_month_day> parse_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    std::optional<size_t> y = parse_count(text.substr(0, 4));
    std::optional<size_t> m = parse_count(text.substr(5, 2));
    std::optional<size_t> d = parse_count(text.substr(8, 2));
    if (!y || !m || !d) return std::nullopt;
    chrono::year_month_day date{chrono::year(static_cast<int>(*y)),
                                chrono::month(static_cast<unsigned>(*m)),
                                chrono::day(static_cast<unsigned>(*d))};
    if (!date.ok()) return std::nullopt;
    return date;
}

std::optional<std::string> fill_form(std::string_view form, chrono::year_month_day date,
                                     size_t number, std::string* unknown) {
    const unsigned month = static_cast<unsigned>(date.month());
    const unsigned day = static_cast<unsigned>(date.day());
    const std::string_view full_month = kMonthNames[month - 1];
    std::string upper(full_month.substr(0, 3));
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const std::map<std::string_view, std::string> fields = {
        {"Month", std::string(full_month)},
        {"Mon", std::string(full_month.substr(0, 3))},
        {"MON", upper},
        {"mm", two_digits(month)},
        {"d", std::to_string(day)},
        {"dd", two_digits(day)},
        {"yyyy", std::to_string(static_cast<int>(date.year()))},
        {"Weekday", std::string(weekday_name(chrono::weekday(chrono::sys_days(date))))},
        {"n", std::to_string(number)},
    };
    std::string out;
    size_t pos = 0;
    while (pos < form.size()) {
        size_t open = form.find('{', pos);
        out += form.substr(pos, open - pos);
        if (open == std::string_view::npos) break;
        size_t close = form.find('}', open);
        std::string_view field = form.substr(open + 1, close - open - 1);
        auto found = fields.find(field);
        if (close == std::string_view::npos || found == fields.end()) {
            if (unknown)
                unknown->assign(
                    form.substr(open, close == std::string_view::npos ? close : close - open + 1));
            return std::nullopt;
        }
        out += found->second;
        pos = close + 1;
    }
    return out;
}

Heading Headings::operator[](size_t index) const {
    // The source is the last whose first heading is at or before the index.
    const auto source = std::partition_point(sources_.begin(), sources_.end(),
                                             [&](const Source& s) { return s.first <= index; }) -
                        1;
    const size_t nth = index - source->first;
    return {static_cast<uint32_t>(source - sources_.begin()),
            static_cast<uint32_t>(source->lines.select(nth)), static_cast<uint32_t>(index),
            static_cast<uint32_t>(source->starts.select(nth))};
}

std::string_view Headings::title(const Heading& h) const {
    return title_at(h.source, h.start);
}

std::string_view Headings::title_at(size_t source, size_t start) const {
    const LineTitle title = line_title(sources_[source].text.substr(start));
    if (!title.collapsed) return title.trimmed;
    return std::lower_bound(collapsed_.begin(), collapsed_.end(), index_at(source, start),
                            [](const auto& kept, size_t index) { return kept.first < index; })
        ->second;
}

size_t Headings::index_at(size_t source, size_t start) const {
    return sources_[source].first + sources_[source].starts.rank(start);
}

std::string_view Headings::name(const Heading& h) const {
    return named_number(title(h)).first;
}

std::optional<long> Headings::number(const Heading& h) const {
    return named_number(title(h)).second;
}

size_t Headings::first_at(size_t source, size_t line) const {
    if (source >= sources_.size()) return count_;
    return sources_[source].first + sources_[source].lines.rank(line);
}

bool Headings::is_heading(size_t source, size_t line) const {
    return source < sources_.size() && sources_[source].lines.contains(line);
}

Headings find_headings(std::span<const SourceText> sources, const std::string& pattern) {
    std::optional<ChapterPattern> compiled;
    try {
        compiled.emplace(pattern);
    } catch (const BadPattern& bad) {
        throw Failure(std::string("chapters ") + bad.what());
    }
    const ChapterPattern& regex = *compiled;
    Headings headings;
    headings.sources_.resize(sources.size());
    for (size_t s = 0; s < sources.size(); ++s) {
        const std::string_view text = sources[s].lines.text();
        Headings::Source& found = headings.sources_[s];
        found.text = text;
        found.first = headings.count_;
        found.lines.start(sources[s].lines.size());
        found.starts.start(text.size());
        for (size_t i = 0; i < sources[s].lines.size(); ++i) {
            std::string_view line = sources[s].lines[i];
            if (!regex.matches(line)) continue;
            if (line_title(line).collapsed) {
                headings.collapsed_.emplace_back(static_cast<uint32_t>(headings.count_),
                                                 collapse_blanks(line));
            }
            found.lines.add(i);
            found.starts.add(static_cast<size_t>(line.data() - text.data()));
            ++headings.count_;
        }
        found.lines.finish();
        found.starts.finish();
    }
    return headings;
}

namespace {

// Reads a plan whose text is `text`, a line at a time from `lines` (LineCursor or
// FileLineCursor).
// `counts` are about how many days and sections it has, where that is known beforehand.
template <typename Lines>
std::optional<Plan> read_plan_lines(const std::string& path, PlanText text, Lines& lines,
                                    PlanCounts counts, PlanFaults& faults,
                                    const std::optional<std::string>& source_file) {
    Plan plan;
    plan.path = path;
    plan.text = std::move(text);
    size_t n = 0;
    auto error = [&](size_t line, const std::string& message) {
        faults.add_error(path + ":" + std::to_string(line) + ": " + message);
    };
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    size_t chapters_line = 0;
    bool saw_source = false;
    std::optional<DayReader> days;
    size_t raw_at = 0;
    for (std::string_view raw; lines.next(raw, raw_at);) {
        ++n;
        std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() >= '0' && line.front() <= '9') {
            if (!days) {
                if (!saw_source) error(n, "the first day comes before a 'source:' line");
                if (plan.chapters.empty())
                    error(n, "the first day comes before a 'chapters:' line");
                if (!faults.errors.empty()) return std::nullopt;
                try {
                    plan.headings = find_headings(plan.sources, plan.chapters);
                } catch (const Failure& bad) {
                    error(chapters_line, bad.what());
                    return std::nullopt;
                }
                days.emplace(plan, faults, counts);
            }
            days->read(n, line, raw_at + static_cast<size_t>(line.data() - raw.data()));
            continue;
        }
        size_t colon = line.find(':');
        std::string key(trim(line.substr(0, colon)));
        std::string value =
            colon == std::string_view::npos ? "" : header_value(line.substr(colon + 1));
        if (days) {
            error(n, "'" + key + ":' comes after the first day; the header goes first");
            continue;
        }
        if (colon == std::string_view::npos || value.empty()) {
            error(n, "'" + std::string(line) +
                         "' is neither 'KEY: VALUE' (source, chapters, title, start, heading, "
                         "name) nor a day");
        } else if (key == "source") {
            std::filesystem::path where = value;
            if (where.is_relative()) where = (folder / where).lexically_normal();
            saw_source = true;
            if (source_file && !plan.sources.empty()) {
                error(n, "--source stands for the plan's one source, and this plan has more");
                continue;
            }
            std::string name = source_file.value_or(value);
            if (source_file) where = *source_file;
            try {
                plan.sources.push_back({name, where.string(), read_text_lines(where.string())});
            } catch (const Failure& bad) {
                error(n, bad.what());
            }
        } else if (key == "chapters") {
            plan.chapters = value;
            chapters_line = n;
        } else if (key == "title") {
            plan.title = value;
        } else if (key == "start") {
            plan.start = parse_date(value);
            if (!plan.start) error(n, "start '" + value + "' is no date YYYY-MM-DD");
        } else if (key == "heading" || key == "name") {
            std::string unknown;
            if (!fill_form(value, chrono::year(2000) / 1 / 1, 1, &unknown)) {
                error(n, key + " '" + value + "': " + unknown +
                             " is none of {Month} {Mon} {MON} {mm} {d} {dd} {yyyy} {Weekday} {n}");
            }
            (key == "heading" ? plan.heading_form : plan.name_form) = value;
        } else {
            error(n, "unknown key '" + key +
                         ":'; a plan's header has source, chapters, title, start, heading, name");
        }
    }
    if (!days) {
        error(n + 1, "the plan has no days");
        return std::nullopt;
    }
    days.reset();  // its index of the headings is not needed for the check below
    // Gaps and repeats are told of a plan whose days all stand.
    if (faults.errors.empty()) check_coverage(plan, faults);
    return plan;
}

}  // namespace

std::optional<Plan> read_plan(const std::string& path, std::string_view text, PlanFaults& faults,
                              const std::optional<std::string>& source_file) {
    // The plan's lines are read in place: a plan may name a million sections.
    LineCursor lines(text);
    PlanCounter counter;
    counter.add(text);
    return read_plan_lines(path, PlanText(text), lines, counter.counts(), faults, source_file);
}

std::optional<Plan> read_plan(const std::string& path, int fd, PlanCounts counts,
                              PlanFaults& faults, const std::optional<std::string>& source_file) {
    FileLineCursor lines(fd, path);
    return read_plan_lines(path, PlanText(fd, path), lines, counts, faults, source_file);
}

void PlanCounter::add(std::string_view text) {
    for (const char c : text) {
        switch (state_) {
            case State::kLineStart:
                if (c == ' ' || c == '\t') break;
                if (c >= '0' && c <= '9') {
                    ++counts_.days;
                    state_ = State::kDay;
                    text_in_part_ = true;
                } else if (c != '\n') {
                    state_ = State::kOther;
                }
                break;
            case State::kDay:
                if (c == ';' || c == '\n') {
                    counts_.sections += text_in_part_;
                    text_in_part_ = false;
                    if (c == '\n') state_ = State::kLineStart;
                } else if (c != ' ' && c != '\t' && c != '\r') {
                    text_in_part_ = true;
                }
                break;
            case State::kOther:
                if (c == '\n') state_ = State::kLineStart;
                break;
        }
    }
}

PlanCounts PlanCounter::counts() const {
    PlanCounts counts = counts_;
    if (state_ == State::kDay) counts.sections += text_in_part_;
    return counts;
}

std::string Plan::heading_of(const PlannedDay& day) const {
    return fill_form(heading_form, day.date, day.number).value_or(std::string());
}

std::string Plan::stem_of(const PlannedDay& day) const {
    return fill_form(name_form, day.date, day.number).value_or(std::string());
}

void make_plan(const SourceText& source, const std::string& source_name,
               const std::string& chapters, const Headings& headings, const std::string& title,
               size_t days, chrono::year_month_day start, size_t capacity_bytes,
               const LinesCost& cost, const PlanSink& put) {
    const std::span<const SourceText> sources(&source, 1);
    if (headings.empty()) {
        throw Failure(source.path + ": no line matches the chapter pattern '" + chapters + "'");
    }
    // The pieces that days are made of: whole chapters in order, or parts of one that no build
    // holds. A whole chapter is known from the headings, so only the parts are kept as lines;
    // what each piece takes in a build is summed over the pieces before it in `prefix`.
    struct Part {
        uint32_t first, last;  // source lines
    };
    struct Split {
        uint32_t unit;       // the place of the chapter among the units
        uint32_t parts_end;  // its parts end before this one in `parts`
    };
    auto lines_label = [](size_t first, size_t last) {
        return std::string(kLinesWord) + std::to_string(first + 1) + "-" + std::to_string(last + 1);
    };
    PieceSums prefix;
    // A piece a chapter, and the text before the first, unless a chapter is split.
    prefix.reserve(headings.size() + 1);
    std::vector<Part> parts;
    std::vector<Split> splits;
    // Why a chapter is split, for the comment above its day: by the index of its first piece.
    std::vector<std::pair<size_t, std::string>> notes;
    const size_t room = capacity_bytes - kDayFrameBytes;
    // Any `days` days of all the pieces take the pieces' bytes and a blank line between two
    // pieces of a day, so once those pass what `days` builds hold, no way fits: from there the
    // pieces are only counted, not kept, for the refusal.
    const uint64_t days_hold = uint64_t{days} * (room + kBetweenSectionsBytes);
    size_t count = 0;
    uint64_t total = 0;
    bool over = false;
    auto add_piece = [&](size_t bytes) {
        ++count;
        total += bytes;
        over = over || total + uint64_t{count} * kBetweenSectionsBytes > days_hold;
        if (!over) prefix.push(bytes);
    };
    size_t units = 0;
    for_each_unit(sources, headings, [&](const Unit& unit) {
        ++units;
        size_t bytes = cost(unit.first, unit.last);
        if (bytes <= room) {
            add_piece(bytes);
            return;
        }
        // Split at blank lines: each part as long as it fits.
        size_t part_start = unit.first;
        const size_t pieces_before = count, parts_before = parts.size();
        while (part_start <= unit.last) {
            // The lines a part may end on: before a blank line, or the chapter's last; found
            // as far as they are asked for. Every line costs a byte at least, so no part of more
            // lines than `room` fits.
            std::vector<size_t> ends;
            size_t scanned = part_start;
            const size_t window_last = std::min<size_t>(unit.last, part_start + room);
            auto has_end = [&](size_t n) {
                for (; ends.size() <= n && scanned <= window_last; ++scanned) {
                    if (scanned == unit.last || blank_line(source.lines[scanned + 1])) {
                        ends.push_back(scanned);
                    }
                }
                return n < ends.size();
            };
            // A part costs more the more lines it has, so the longest that fits is found by
            // doubling the number of ends tried and then halving, rather than converting the
            // part again for every end (a chapter of blank lines has one on every line).
            size_t fitting = 0;                                    // ends[0..fitting) fit
            size_t over_end = std::numeric_limits<size_t>::max();  // ends[over_end..) do not
            for (size_t step = 1; has_end(fitting) && fitting < over_end; step *= 2) {
                size_t probe = fitting + step - 1;
                if (!has_end(probe)) probe = ends.size() - 1;
                if (cost(part_start, ends[probe]) > room) {
                    over_end = probe;
                    break;
                }
                fitting = probe + 1;
            }
            while (fitting < over_end && over_end != std::numeric_limits<size_t>::max()) {
                size_t mid = fitting + (over_end - fitting) / 2;
                if (cost(part_start, ends[mid]) <= room) {
                    fitting = mid + 1;
                } else {
                    over_end = mid;
                }
            }
            size_t cut = fitting == 0 ? 0 : ends[fitting - 1] + 1;
            if (cut == 0) {
                throw Failure(source.path + ":" + std::to_string(part_start + 1) + ": " +
                              quoted_title(headings, unit) +
                              " is larger than a build and has no blank line to split it at "
                              "within " +
                              grouped(room) + " bytes");
            }
            add_piece(cost(part_start, cut - 1));
            if (!over) {
                parts.push_back(
                    {static_cast<uint32_t>(part_start), static_cast<uint32_t>(cut - 1)});
            }
            part_start = cut;
        }
        if (over) return;
        splits.push_back({static_cast<uint32_t>(units - 1), static_cast<uint32_t>(parts.size())});
        std::string listed;
        for (size_t i = parts_before; i < parts.size(); ++i) {
            listed += (i == parts_before       ? ""
                       : i + 1 == parts.size() ? " and "
                                               : ", ") +
                      lines_label(parts[i].first, parts[i].last);
        }
        notes.emplace_back(pieces_before, quoted_title(headings, unit) +
                                              " is larger than one build, so it is split at "
                                              "blank lines into " +
                                              listed + ".");
    });
    if (count < days) {
        throw Failure(source.path + " has " + counted(count, "chapter", "chapters") +
                      ", fewer than the " + counted(days, "day", "days") +
                      "; plan fewer days, or give --chapters a pattern that finds more "
                      "headings");
    }
    auto refuse_as_too_large = [&] {
        size_t needed = (total + room - 1) / room;
        throw Failure(source.path + " takes " + grouped(total) + " bytes in builds of " +
                      grouped(room) + ": more than " + counted(days, "day holds", "days hold") +
                      "; it needs at least " + grouped(std::max(needed, days + 1)) + " days");
    };
    if (over) refuse_as_too_large();

    // The days: runs of consecutive pieces, each within a build. Of all the ways, those whose
    // largest day is as small as it goes; of these, those whose smallest day is as large as it
    // goes; of these, the one whose days' sizes have the least sum of squares, the most even.
    auto day_bytes = [&](size_t first, size_t end) {
        return docpack::day_bytes(prefix, first, end);
    };
    // The end of the day from piece `first` filled as far as it goes within `hi` bytes, and the
    // start of the day that ends before piece `end` so filled; a piece over `hi` is left out.
    auto fill_from = [&](size_t first, size_t hi) {
        size_t end = first;
        while (end < count && day_bytes(first, end + 1) <= hi) ++end;
        return end;
    };
    auto fill_to = [&](size_t end, size_t hi) {
        size_t first = end;
        while (first > 0 && day_bytes(first - 1, end) <= hi) --first;
        return first;
    };
    // The fewest days the pieces fit in within `hi` bytes a day, each filled as far as it goes;
    // with more pieces than days, any number of days from that on can be made by cutting days
    // further.
    auto fewest_days = [&](size_t hi) {
        size_t fewest = 0;
        for (size_t first = 0; first < count; ++fewest) {
            size_t end = fill_from(first, hi);
            if (end == first) return std::numeric_limits<size_t>::max();
            first = end;
        }
        return fewest;
    };
    // Where day d can end on a way of all the days of `lo` to `hi` bytes: after the first k
    // pieces for k in [low[d], high[d]], no more than the days before it hold within `hi` nor
    // fewer than they reach `lo` with, and no fewer than leave the days after it enough within
    // `hi` nor more than leave them `lo` each; found by filling days from either end, as far as
    // they go within `hi` and as little as reaches `lo`. No way of all the days ends a day
    // elsewhere. With pieces of a few bytes and `lo` near the even size, a day's place is held
    // to a few days' differences, where `hi` alone leaves it almost anywhere. The way the table
    // chooses is the same over these places as over all: it lies within the bounds, and so does
    // every start that scores as well as one of its choices.
    struct Band {
        std::vector<size_t> low, high;
    };
    auto reach_from = [&](size_t first, size_t lo) {
        size_t end = std::min(first + 1, count);
        while (end < count && day_bytes(first, end) < lo) ++end;
        return end;
    };
    auto reach_to = [&](size_t end, size_t lo) {
        size_t first = end > 0 ? end - 1 : 0;
        while (first > 0 && day_bytes(first, end) < lo) --first;
        return first;
    };
    auto band_within = [&](size_t lo, size_t hi) {
        Band band{std::vector<size_t>(days + 1), std::vector<size_t>(days + 1)};
        std::vector<size_t> reach(days + 1, 0), back(days + 1, count);
        std::vector<size_t> least_reach(days + 1, 0), least_back(days + 1, count);
        for (size_t d = 1; d <= days; ++d) {
            reach[d] = fill_from(reach[d - 1], hi);
            back[d] = fill_to(back[d - 1], hi);
            least_reach[d] = reach_from(least_reach[d - 1], lo);
            least_back[d] = reach_to(least_back[d - 1], lo);
        }
        for (size_t d = 0; d <= days; ++d) {
            band.low[d] = std::max({d, back[days - d], least_reach[d]});
            band.high[d] = std::min({reach[d], count - (days - d), least_back[days - d]});
        }
        return band;
    };
    // Whether the pieces make exactly `days` days of `lo` to `hi` bytes each. The numbers of days
    // that the pieces make so have no gaps between the fewest and the most (shown beside
    // day_counts_within, and tested against a search of all ways on small runs), so those two
    // tell it; the way finally chosen is checked again below.
    auto can_make = [&](size_t lo, size_t hi) {
        const std::optional<DayCounts> counts = day_counts_within(prefix, lo, hi);
        return counts && counts->fewest <= days && days <= counts->most;
    };
    // The first piece of each day, then `count`, of the way whose days each take `lo` to `hi`
    // bytes with the least sum of the squares of the days' sizes; of equal ways, the one whose
    // last day starts latest, then the same for the days before it. A day is scored by the bytes
    // it lies outside `lo` to `hi` first, then by its size squared: both convex in the size, so
    // over the ends of day d in order, the latest best start never moves back, and each row of
    // the table is found by halving the ends, with the search for each end's start bounded by
    // those of the ends either side. A way out of bounds scores more than any within them, so
    // on a way within them the choices are those of trying every start.
    // A score's sum of squares is held in 64 bits where the days' sizes allow, else in 128.
    __extension__ using Wide = unsigned __int128;
    auto most_even = [&]<typename Squares>(size_t lo, size_t hi, Squares) {
        struct Score {
            uint64_t outside = 0;
            Squares squares = 0;
            bool operator<(const Score& other) const {
                return outside != other.outside ? outside < other.outside : squares < other.squares;
            }
        };
        const Band band = band_within(lo, hi);
        // before: the best score of d days over the first k pieces, for the row before and this
        // one; row: where the last of those days starts. Along a row the starts never fall, so
        // `from` keeps each row as bits: a 1 for each end, after a 0 for each piece its start is
        // past the one before (from the row's least start), two bits or so a place.
        std::vector<Score> before(1), best;
        std::vector<uint32_t> row;
        std::vector<uint64_t> from;
        size_t from_bits = 0;
        auto push_bit = [&](bool one) {
            if (from_bits % 64 == 0) from.push_back(0);
            if (one) from.back() |= uint64_t{1} << (from_bits % 64);
            ++from_bits;
        };
        std::vector<size_t> row_at(days + 1, 0);  // the bit where row d of `from` starts
        for (size_t d = 1; d <= days; ++d) {
            const size_t k_low = band.low[d], j_low = band.low[d - 1];
            best.assign(band.high[d] >= k_low ? band.high[d] - k_low + 1 : 0, Score{});
            row.assign(best.size(), 0);
            auto fill = [&](auto& self, size_t k_first, size_t k_last, size_t j_first,
                            size_t j_last) -> void {
                const size_t k = k_first + (k_last - k_first) / 2;
                Score cell{std::numeric_limits<uint64_t>::max(), 0};
                size_t at = j_first;
                for (size_t j = std::min(j_last, k - 1) + 1; j-- > j_first;) {
                    const size_t bytes = day_bytes(j, k);
                    Score score = before[j - j_low];
                    score.outside += bytes > hi ? bytes - hi : bytes < lo ? lo - bytes : 0;
                    score.squares += Squares{bytes} * bytes;
                    if (score < cell) {
                        cell = score;
                        at = j;
                    }
                }
                best[k - k_low] = cell;
                row[k - k_low] = static_cast<uint32_t>(at);
                if (k > k_first) self(self, k_first, k - 1, j_first, at);
                if (k < k_last) self(self, k + 1, k_last, at, j_last);
            };
            // No way of the days within the bounds: refused by the check of the way.
            if (best.empty() || band.high[d - 1] < j_low) return std::vector<size_t>(days + 1, 0);
            fill(fill, k_low, band.high[d], j_low, band.high[d - 1]);
            std::swap(before, best);
            row_at[d] = from_bits;
            for (size_t i = 0, was = j_low; i < row.size(); was = row[i++]) {
                for (size_t past = was; past < row[i]; ++past) push_bit(false);
                push_bit(true);
            }
        }
        std::vector<size_t> starts(days + 1, count);
        for (size_t d = days, k = count; d > 0; --d) {
            // The start of end k: the row's least start and the 0s before the end's 1.
            size_t first = band.low[d - 1];
            for (size_t bit = row_at[d], ones = 0;; ++bit) {
                if ((from[bit / 64] >> (bit % 64) & 1) == 0) {
                    ++first;
                } else if (ones++ == k - band.low[d]) {
                    break;
                }
            }
            k = first;
            starts[d - 1] = k;
        }
        return starts;
    };
    // The largest day made as small as it goes: the least bound within which the pieces fill no
    // more than `days` days, found by halving. A plan that cannot be made is told from it.
    if (fewest_days(room) > days) refuse_as_too_large();
    size_t most = room;
    for (size_t fits_not_below = 0; fits_not_below < most;) {
        size_t mid = fits_not_below + (most - fits_not_below) / 2;
        if (fewest_days(mid) <= days) {
            most = mid;
        } else {
            fits_not_below = mid + 1;
        }
    }
    // The smallest day made as large as it goes, found by halving: the largest least size that
    // exactly `days` days within `most` bytes can all reach.
    size_t least = 0;
    for (size_t fails_from = most + 1; least + 1 < fails_from;) {
        size_t mid = least + (fails_from - least) / 2;
        if (can_make(mid, most)) {
            least = mid;
        } else {
            fails_from = mid;
        }
    }
    // No day takes more than all the pieces and the blank lines between them.
    const Wide largest_day = Wide{total} + Wide{count} * kBetweenSectionsBytes;
    const std::vector<size_t> starts =
        largest_day * largest_day * days <= std::numeric_limits<uint64_t>::max()
            ? most_even(least, most, uint64_t{})
            : most_even(least, most, Wide{});
    // The halving above trusts that the counts of days have no gaps; were that ever false, the
    // way chosen could hold a day outside the bounds, which is refused rather than written.
    if (!days_within(prefix, starts, days, least, most)) {
        throw Failure("internal error: no way of " + std::to_string(days) + " days of " +
                      std::to_string(least) + " to " + std::to_string(most) + " bytes found for " +
                      source.path);
    }
    // The days are chosen; what the pieces take is not needed to name them, and the index of
    // titles made below for that is as large, so the two are not held at once.
    prefix = PieceSums{};

    // Days a year or more apart share a month and day; their names count the days instead.
    std::set<std::pair<unsigned, unsigned>> month_days;
    for (size_t d = 0; d < days; ++d) {
        chrono::year_month_day date{chrono::sys_days(start) + chrono::days(d)};
        month_days.insert({static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())});
    }
    const std::string name_form = month_days.size() == days ? "{MON}{dd}" : "DAY{n}";
    std::string text = "# The plan that docpack made: the chapters of " + source_name + " over " +
                       std::to_string(days) + " days, in order. Edit it\n";
    text += "# and make the set again with: docpack set PLAN.txt\n";
    text +=
        "# One day a line: the day's number counted from 'start' (or its date, YYYY-MM-DD), and\n";
    text +=
        "# its sections, parted by ';': a heading, NAME N-M for the headings NAME N to NAME M,\n";
    text += "# or 'lines A-B' of the source.\n";
    text += "source: " + source_name + "\n";
    text += "chapters: '" + chapters + "'\n";
    text += "title: " + title + "\n";
    text += "start: " + std::to_string(static_cast<int>(start.year())) + "-" +
            two_digits(static_cast<unsigned>(start.month())) + "-" +
            two_digits(static_cast<unsigned>(start.day())) + "\n";
    text += "heading: {Month} {d}\n";
    text += "name: " + name_form + "\n\n";
    put(text);
    // How the plan names a chapter: NAME N when that is one heading's alone, else its title
    // when no other heading has it, each only when it reads as one section and no other (no
    // ';', no 'lines ' first), else its lines.
    const HeadingIndex index(headings);
    auto one_section = [](std::string_view words) {
        return !words.empty() && words.find(';') == std::string_view::npos &&
               !words.starts_with(kLinesWord);
    };
    auto by_number = [&](const Heading& h) {
        std::optional<long> number = headings.number(h);
        return number && one_section(std::string(headings.name(h)) + " ") &&
               index.numbered(headings.name(h), *number).size() == 1;
    };
    auto by_title = [&](const Heading& h) {
        std::string_view own = headings.title(h);
        return one_section(own) && index.titled(own).size() == 1;
    };
    // The pieces in order, as the days take them: the units again, a split one by its parts.
    const bool front_text = units > headings.size();  // the text before the first heading
    size_t next_unit = 0, next_split = 0, next_part = 0;
    auto next_piece = [&]() -> std::pair<Part, std::optional<Heading>> {
        if (next_split < splits.size() && splits[next_split].unit == next_unit) {
            const Part part = parts[next_part++];
            if (next_part == splits[next_split].parts_end) {
                ++next_split;
                ++next_unit;
            }
            return {part, std::nullopt};
        }
        const size_t unit = next_unit++;
        if (front_text && unit == 0) return {{0, headings[0].line - 1}, std::nullopt};
        const size_t i = unit - front_text;
        const auto last = static_cast<uint32_t>(i + 1 < headings.size() ? headings[i + 1].line - 1
                                                                        : source.lines.size() - 1);
        return {{headings[i].line, last}, headings[i]};
    };
    auto next_note = notes.begin();
    for (size_t d = 0; d < days; ++d) {
        std::string line = std::to_string(d + 1);
        line.append(line.size() < 4 ? 4 - line.size() : 1, ' ');
        std::string day_notes;
        // The day's sections, parted by "; ", written as they are found: a day may hold a
        // thousand.
        std::string joined;
        auto add_section = [&](std::string_view section) {
            if (!joined.empty()) joined += "; ";
            joined += section;
        };
        std::optional<Heading> run;  // the last chapter of a run NAME N-M being written
        long run_number = 0;
        long run_first = 0;
        auto end_run = [&] {
            if (!run) return;
            const std::string name(headings.name(*run));
            std::string label = name + " " + std::to_string(run_first);
            if (run_number != run_first) label += "-" + std::to_string(run_number);
            // A NAME N-M that is another heading's title would be read as that chapter.
            if (index.titled(label).empty()) {
                add_section(label);
            } else {
                for (long n = run_first; n <= run_number; ++n)
                    add_section(name + " " + std::to_string(n));
            }
            run.reset();
        };
        for (size_t p = starts[d]; p < starts[d + 1]; ++p) {
            const auto [piece, h] = next_piece();
            if (next_note != notes.end() && next_note->first == p) {
                day_notes += "# " + next_note->second + "\n";
                ++next_note;
            }
            if (h && run && by_number(*h) && headings.name(*h) == headings.name(*run) &&
                *headings.number(*h) == run_number + 1) {
                run = h;
                run_number = *headings.number(*h);
                continue;
            }
            end_run();
            if (h && by_number(*h)) {
                run = h;
                run_first = run_number = *headings.number(*h);
            } else if (h && by_title(*h)) {
                add_section(headings.title(*h));
            } else {
                add_section(lines_label(piece.first, piece.last));
            }
        }
        end_run();
        joined += '\n';
        put(day_notes);
        put(line);
        put(joined);
    }
}

}  // namespace docpack
