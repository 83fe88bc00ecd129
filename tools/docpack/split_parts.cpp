// Cutting a text into parts: each part is filled as far as the build's limits allow, then cut
// at the best place inside it, so no part is more than one build and the parts are few.
#include "split_parts.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "clone_name.h"
#include "image/image.h"

namespace docpack {
namespace {

constexpr char kChapterMark = '\0';
// The part line's bytes and length byte, with room for numbers of five digits each.
constexpr size_t kPartLineReserve = sizeof "Part 99999 of 99999";
constexpr std::string_view kDerivedEnd = "~1";

size_t record_bytes(std::string_view line) {
    return line.size() + 1;
}

bool is_heading(std::string_view line) {
    return line.find(kChapterMark) != std::string_view::npos;
}

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

bool fits_one_build(const LineRecords& lines) {
    size_t bytes = 0;
    for (std::string_view line : lines) bytes += record_bytes(line);
    return bytes <= docview::kMaxTextBytes && lines.size() <= docview::kMaxLineCount;
}

PartRange whole_text(const LineRecords& lines) {
    return {0, lines.size(), lines.begin(), lines.end()};
}

// Each part is filled line by line as far as a build holds, and then cut: at the last chapter
// heading after its first line (the line that no longer fitted counts too), else after its last
// blank line, else where it is full. The places to cut are noted while the part fills, so no
// line is looked at again.
std::vector<PartRange> part_ranges(const LineRecords& lines) {
    if (fits_one_build(lines)) return {whole_text(lines)};
    const size_t max_bytes = docview::kMaxTextBytes - kPartLineReserve;
    const size_t max_lines = docview::kMaxLineCount - 1;
    const bool has_headings = std::any_of(lines.begin(), lines.end(), is_heading);
    std::vector<PartRange> ranges;
    using Place = std::pair<size_t, LineRecords::const_iterator>;  // a line and its record
    LineRecords::const_iterator at = lines.begin();
    for (size_t start = 0; start < lines.size();) {
        const LineRecords::const_iterator part_begin = at;
        size_t end = start;
        size_t bytes = 0;
        std::optional<Place> last_heading;  // after start
        std::optional<Place> after_blank;   // the line after the last blank one, after start + 1
        while (end < lines.size() && end - start < max_lines) {
            std::string_view line = *at;
            if (end > start && has_headings && is_heading(line)) last_heading = Place{end, at};
            if (bytes + record_bytes(line) > max_bytes) break;
            bytes += record_bytes(line);
            ++end;
            ++at;
            if (end > start + 1 && is_blank(line)) after_blank = Place{end, at};
        }
        // The line at `end`, which did not fit, may be a heading too.
        if (end < lines.size() && end - start == max_lines && has_headings && is_heading(*at)) {
            last_heading = Place{end, at};
        }
        Place next{end, at};
        if (end != lines.size()) {
            if (last_heading) {
                next = *last_heading;
            } else if (after_blank) {
                next = *after_blank;
            }
        }
        ranges.push_back({start, next.first, part_begin, next.second});
        start = next.first;
        at = next.second;
    }
    return ranges;
}

std::vector<std::string> take_part(const PartRange& range, size_t n, size_t count) {
    std::vector<std::string> part;
    part.reserve(range.last - range.first + (count > 1 ? 1 : 0));
    if (count > 1) part.push_back("Part " + std::to_string(n) + " of " + std::to_string(count));
    for (LineRecords::const_iterator at = range.begin; at != range.end; ++at) {
        part.emplace_back(*at);
    }
    return part;
}

std::string part_clone_name(std::string_view clone_name, size_t n) {
    size_t dot = clone_name.find('.');
    std::string_view stem = clone_name.substr(0, dot);
    // A derived name's ~1 stood for the part of the name cut off; the number takes its place.
    if (stem.size() > kDerivedEnd.size() && stem.ends_with(kDerivedEnd)) {
        stem.remove_suffix(kDerivedEnd.size());
    }
    std::string numbered = std::string(stem) + std::to_string(n) +
                           std::string(dot == std::string_view::npos ? "" : clone_name.substr(dot));
    return clone_name_problem(numbered).empty() ? numbered : derive_clone_name(numbered);
}

std::string part_output_name(std::string_view output, size_t n) {
    std::filesystem::path path{std::string(output)};
    std::string name = path.stem().string() + std::to_string(n) + path.extension().string();
    return (path.parent_path() / name).string();
}

}  // namespace docpack
