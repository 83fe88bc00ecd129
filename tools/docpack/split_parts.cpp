// Cutting a text into parts: each part is filled as far as the build's limits allow, then cut
// at the best place inside it, so no part is more than one build and the parts are few.
#include "split_parts.h"

#include <filesystem>
#include <iterator>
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

// Each part is filled line by line as far as a build holds, and then cut: at the last chapter
// heading after its first line (the line that no longer fitted counts too), else after its last
// blank line, else where it is full. The places to cut are noted while the part fills, so a line
// is looked at again only when a cut before it puts it in the next part.
void PartCutter::add(std::string_view line) {
    text_bytes_ += record_bytes(line);
    ++text_lines_;
    any_heading_ = any_heading_ || is_heading(line);
    too_big_ =
        too_big_ || text_bytes_ > docview::kMaxTextBytes || text_lines_ > docview::kMaxLineCount;
    pending_.emplace_back(line);
    scan(false);
}

void PartCutter::finish() {
    if (too_big_) {
        scan(true);
    } else {
        cut(pending_.size());  // the whole text, which fits one build
    }
}

void PartCutter::scan(bool at_end) {
    const size_t max_bytes = docview::kMaxTextBytes - kPartLineReserve;
    const size_t max_lines = docview::kMaxLineCount - 1;
    for (;;) {
        if (scan_ == pending_.size()) {
            // The part so far ends with the text, or waits for its next line.
            if (at_end && !pending_.empty()) cut(pending_.size());
            return;
        }
        const std::string& line = pending_[scan_];
        if (scan_ < max_lines) {
            if (scan_ > 0 && is_heading(line)) last_heading_ = scan_;
            if (part_bytes_ + record_bytes(line) <= max_bytes) {
                part_bytes_ += record_bytes(line);
                ++scan_;
                if (scan_ > 1 && is_blank(line)) after_blank_ = scan_;
                continue;
            }
        } else if (is_heading(line)) {
            last_heading_ = scan_;  // the line after a full part may be a heading too
        }
        // Full, with a line after it: cut, once the text is known not to fit one build (until
        // then this line is looked at again as each line comes).
        if (!too_big_) return;
        cut(last_heading_ ? *last_heading_ : after_blank_ ? *after_blank_ : scan_);
    }
}

void PartCutter::cut(size_t count) {
    std::vector<std::string> lines(std::make_move_iterator(pending_.begin()),
                                   std::make_move_iterator(pending_.begin() + count));
    pending_.erase(pending_.begin(), pending_.begin() + count);
    const size_t first = first_;
    first_ += count;
    ++parts_;
    scan_ = 0;
    part_bytes_ = 0;
    last_heading_.reset();
    after_blank_.reset();
    done_(first, std::move(lines));
}

std::vector<std::string> numbered_part(std::vector<std::string> lines, size_t n, size_t count) {
    if (count > 1) {
        lines.insert(lines.begin(), "Part " + std::to_string(n) + " of " + std::to_string(count));
    }
    return lines;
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
