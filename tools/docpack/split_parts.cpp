// Cutting a text into parts: each part is filled as far as the build's limits allow, then cut
// at the best place inside it, so no part is more than one build and the parts are few.
#include "split_parts.h"

#include <algorithm>
#include <filesystem>

#include "clone_name.h"
#include "image/image.h"

namespace docpack {
namespace {

constexpr char kChapterMark = '\0';
// The part line's bytes and length byte, with room for numbers of five digits each.
constexpr size_t kPartLineReserve = sizeof "Part 99999 of 99999";
constexpr std::string_view kDerivedEnd = "~1";

size_t record_bytes(const std::string& line) {
    return line.size() + 1;
}

bool is_heading(const std::string& line) {
    return line.find(kChapterMark) != std::string::npos;
}

bool is_blank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// The line where the part after one that starts at `start` begins, when the part could hold
// lines start to end - 1: the last chapter heading after start, else the line after the last
// blank line, else `end` itself.
size_t cut_before(const std::vector<std::string>& lines, size_t start, size_t end,
                  bool text_has_headings) {
    if (text_has_headings) {
        for (size_t at = end; at > start; --at) {
            if (at < lines.size() && is_heading(lines[at])) return at;
        }
    }
    for (size_t at = end; at > start + 1; --at) {
        if (is_blank(lines[at - 1])) return at;
    }
    return end;
}

}  // namespace

bool fits_one_build(const std::vector<std::string>& lines) {
    size_t bytes = 0;
    for (const std::string& line : lines) bytes += record_bytes(line);
    return bytes <= docview::kMaxTextBytes && lines.size() <= docview::kMaxLineCount;
}

std::vector<PartRange> part_ranges(const std::vector<std::string>& lines) {
    if (fits_one_build(lines)) return {{0, lines.size()}};
    const size_t max_bytes = docview::kMaxTextBytes - kPartLineReserve;
    const size_t max_lines = docview::kMaxLineCount - 1;
    const bool has_headings = std::any_of(lines.begin(), lines.end(), is_heading);
    std::vector<PartRange> ranges;
    for (size_t start = 0; start < lines.size();) {
        size_t end = start;
        size_t bytes = 0;
        while (end < lines.size() && end - start < max_lines &&
               bytes + record_bytes(lines[end]) <= max_bytes) {
            bytes += record_bytes(lines[end]);
            ++end;
        }
        size_t next = end == lines.size() ? end : cut_before(lines, start, end, has_headings);
        ranges.emplace_back(start, next);
        start = next;
    }
    return ranges;
}

std::vector<std::string> take_part(std::vector<std::string>& lines, PartRange range, size_t n,
                                   size_t count) {
    std::vector<std::string> part;
    part.reserve(range.second - range.first + (count > 1 ? 1 : 0));
    if (count > 1) part.push_back("Part " + std::to_string(n) + " of " + std::to_string(count));
    for (size_t i = range.first; i < range.second; ++i) {
        part.push_back(std::move(lines[i]));
        // A moved-from line may keep its buffer; give it back now.
        std::string().swap(lines[i]);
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
