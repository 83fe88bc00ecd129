// What docpack build --split does with a source of any size: convert it as a whole, cut it into
// parts and make each part's build. The first input byte chooses the conversion (bit 0 raw code
// page 437, bit 1 --translit, bit 2 --wrap=20, bit 3 --chapters '^#') and, in bits 4 and 5, the
// clone name. The rest is the source, where 01 r BLOCK 02 stands for BLOCK written (r + 1)^2
// times, so that a short input makes a text of several builds.
// The parts follow one another without a gap and hold every line of the conversion in order,
// none empty; each is one build with its "Part N of M" line; a part is cut at a heading when it
// holds one past its first line, else after a blank line when it holds one; two neighbouring
// parts with the line after them would not have fitted in one (unless the first was cut at a
// heading and the second at a blank line), so there are at most about twice as many parts as the
// text fills builds; the parts' clone names are valid and all differ.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chapter_pattern.h"
#include "clone_name.h"
#include "fuzz_support.h"
#include "image/image.h"
#include "image/make_build.h"
#include "split_parts.h"
#include "text_lines.h"

namespace {

using namespace docview;
using namespace docview_fuzz;

constexpr uint8_t kRepeat = 0x01;
constexpr uint8_t kRepeatEnd = 0x02;
// Some nine builds of text: enough for many parts, few enough for quick runs.
constexpr size_t kMaxSourceBytes = 512 * 1024;
// A part keeps room for its part line with numbers of five digits each.
constexpr std::string_view kLongestPartLine = "Part 99999 of 99999";

constexpr std::array<std::string_view, 4> kCloneNames = {"FUZZ.TXT", "ABCDEFGH", "BOOK12.TXT",
                                                         "LONGNA~1"};

// The source that the input stands for, its repeated blocks written out.
std::string expand(std::string_view input) {
    std::string source;
    for (size_t i = 0; i < input.size() && source.size() < kMaxSourceBytes;) {
        if (static_cast<uint8_t>(input[i]) != kRepeat || i + 1 >= input.size()) {
            source.push_back(input[i++]);
            continue;
        }
        const size_t times = (static_cast<uint8_t>(input[i + 1]) + size_t{1}) *
                             (static_cast<uint8_t>(input[i + 1]) + size_t{1});
        const size_t start = i + 2;
        size_t end = input.find(static_cast<char>(kRepeatEnd), start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view block = input.substr(start, end - start);
        for (size_t n = 0; n < times && source.size() < kMaxSourceBytes && !block.empty(); ++n) {
            source += block;
        }
        i = end + 1;
    }
    return source;
}

bool is_heading(std::string_view line) {
    return line.find('\0') != std::string_view::npos;
}

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

docpack::LineRecords records(const std::vector<std::string>& lines) {
    docpack::LineRecords kept;
    for (const std::string& line : lines) kept.push_back(line);
    return kept;
}

// Whether lines fit in one build: their bytes, with a length byte each, and their count.
bool fits_one_build(const docpack::LineRecords& lines) {
    size_t bytes = 0;
    for (std::string_view line : lines) bytes += line.size() + 1;
    return bytes <= kMaxTextBytes && lines.size() <= kMaxLineCount;
}

// Lines [first, last) of the conversion, and where their records lie: a part as PartCutter cut it.
struct PartRange {
    size_t first = 0;
    size_t last = 0;
    docpack::LineRecords::const_iterator begin;
    docpack::LineRecords::const_iterator end;
};

std::vector<PartRange> part_ranges(const docpack::LineRecords& lines) {
    std::vector<std::pair<size_t, size_t>> cuts;  // each part's first line and the one after
    docpack::PartCutter cutter([&](size_t first, std::vector<std::string> part) {
        cuts.emplace_back(first, first + part.size());
    });
    for (std::string_view line : lines) cutter.add(line);
    cutter.finish();
    check(cutter.parts() == cuts.size());
    std::vector<PartRange> ranges;
    docpack::LineRecords::const_iterator at = lines.begin();
    size_t index = 0;
    for (auto [first, last] : cuts) {
        PartRange range{first, last, at, at};
        for (; index < last; ++index) ++at;
        range.end = at;
        ranges.push_back(range);
    }
    return ranges;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    docpack::ConvertOptions options;
    options.raw = (flags & 1) != 0;
    options.translit = !options.raw && (flags & 2) != 0;
    if ((flags & 4) != 0) options.wrap_cols = 20;
    static const docpack::ChapterPattern chapters("^#");
    if ((flags & 8) != 0) options.chapters = &chapters;
    BuildContents contents;
    std::array<uint8_t, 3> emphasis{};
    for (size_t i = 0; i < emphasis.size(); ++i) emphasis[i] = contents.emphasis[i].mark;
    options.marks = docpack::mark_bytes(emphasis);
    const std::string_view clone_name = kCloneNames[(flags >> 4) & 3];
    const std::string source =
        expand(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    options.one_build = false;
    const docpack::Converted converted = docpack::convert_text(source, options);
    if (!converted.problems.empty()) return 0;
    const docpack::LineRecords& lines = converted.lines;

    // Without --split the same text converts to the same lines, or is refused for its size
    // alone when they do not fit one build.
    options.one_build = true;
    const docpack::Converted whole = docpack::convert_text(source, options);
    const bool fits = fits_one_build(lines);
    if (fits) {
        check(whole.problems.empty());
        check(docpack::LineRecords::strings(whole.lines.begin(), whole.lines.end()) ==
              docpack::LineRecords::strings(lines.begin(), lines.end()));
    } else {
        check(!whole.problems.empty());
        for (const docpack::Problem& problem : whole.problems) check(problem.line == 0);
    }

    const std::vector<PartRange> ranges = part_ranges(lines);
    check(!ranges.empty());
    check(fits ? ranges.size() == 1 : ranges.size() >= 2);
    const size_t count = ranges.size();
    std::vector<std::vector<std::string>> parts;
    docpack::LineRecords::const_iterator at = lines.begin();
    size_t next_first = 0;
    for (size_t i = 0; i < count; ++i) {
        const PartRange& range = ranges[i];
        check(range.first == next_first);
        check(range.last > range.first || lines.empty());
        next_first = range.last;
        std::vector<std::string> part = docpack::numbered_part(
            docpack::LineRecords::strings(range.begin, range.end), i + 1, count);
        check(part.size() == range.last - range.first + (count > 1 ? 1 : 0));
        if (count > 1) {
            check(part[0] == "Part " + std::to_string(i + 1) + " of " + std::to_string(count));
        }
        for (size_t n = count > 1 ? 1 : 0; n < part.size(); ++n) {
            check(at != lines.end() && *at == part[n]);
            ++at;
        }
        check(fits_one_build(records(part)));
        contents.lines = part;
        contents.source_name =
            count > 1 ? docpack::part_clone_name(clone_name, i + 1) : std::string(clone_name);
        check(docpack::clone_name_problem(contents.source_name).empty());
        for (size_t j = 0; j < i; ++j) {
            check(dos_upper_case(docpack::part_clone_name(clone_name, j + 1)) !=
                  dos_upper_case(contents.source_name));
        }
        // An empty text makes no build, with or without --split.
        check(make_build(contents).has_value() != lines.empty());
        parts.push_back(std::move(part));
    }
    check(next_first == lines.size() && at == lines.end());

    for (size_t i = 0; i + 1 < count; ++i) {
        const std::vector<std::string>& part = parts[i];  // its part line, then its lines
        const std::vector<std::string>& next = parts[i + 1];
        bool heading_inside = false;
        bool blank_inside = false;
        for (size_t n = 2; n < part.size(); ++n) {
            heading_inside = heading_inside || is_heading(part[n]);
            blank_inside = blank_inside || is_blank(part[n]);
        }
        if (heading_inside) check(is_heading(next[1]));
        if (!is_heading(next[1]) && blank_inside) check(is_blank(part.back()));
        // A part is cut at a heading or a blank line only within what filled it, so the part
        // after it reaches at least as far: the two and the line after them never fit in one.
        // Not so when this part was cut at a heading and the next one back at a blank line: the
        // blank lines after the heading within this part's fill are the next one's to cut at.
        if (is_heading(next[1]) && i + 2 < count && !is_heading(parts[i + 2][1])) continue;
        std::vector<std::string> both{std::string(kLongestPartLine)};
        both.insert(both.end(), part.begin() + 1, part.end());
        both.insert(both.end(), next.begin() + 1, next.end());
        if (ranges[i + 1].last < lines.size()) both.emplace_back(*ranges[i + 1].end);
        check(!fits_one_build(records(both)));
    }
    return 0;
}
