// Find, Repeat and the marker search: forward line by line from a remembered line, wrapping
// once to line 1, letters A-Z compared without regard to case.
#include "search/search.h"

#include "input/input.h"
#include "screen/screen.h"

namespace docview {
namespace {

constexpr char kFindPrompt[] = " Find:              ";
constexpr uint8_t kFindPromptCol = 34;
constexpr uint8_t kPatternFieldCol = 40;  // where the pattern is typed, inside the prompt
constexpr uint8_t kBell = 0x07;

uint8_t fold(uint8_t byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte + 0x20) : byte;
}

void set_up_search(Viewer& v, uint16_t start_line) {
    SearchState& s = v.search;
    s.search_limit = v.doc.line_count();
    s.search_line = start_line;
    s.wrap_limit = start_line;
    s.wrap_pending = start_line != 0;
}

// The leftmost offset at which the whole pattern lies within the record, or -1.
int find_in_line(const Viewer& v, const LineRecord& record) {
    const InputField& pattern = v.pattern_field;
    if (pattern.count == 0) return -1;
    uint8_t first = fold(pattern.buffer[0]);
    for (int i = 0; i < record.length; ++i) {
        if (fold(record.text[i]) != first) continue;
        if (record.length - i < pattern.count) continue;
        int k = 1;
        while (k < pattern.count && fold(record.text[i + k]) == fold(pattern.buffer[k])) ++k;
        if (k == pattern.count) return i;
    }
    return -1;
}

// One pass over the lines after `search_line` and below `search_limit`; the match line or -1.
int run_pass(Viewer& v, int& offset) {
    const SearchState& s = v.search;
    int limit = s.search_limit < v.doc.line_count() ? s.search_limit : v.doc.line_count();
    int line = s.search_line + 1;
    if (line >= limit) return -1;
    LineRecord record = locate_line(v.doc, static_cast<uint16_t>(line + 1));
    for (;; record = next_record(record)) {
        offset = find_in_line(v, record);
        if (offset >= 0) return line;
        if (++line >= limit) return -1;
    }
}

uint16_t found(Viewer& v, int line, int offset) {
    SearchState& s = v.search;
    s.match_offset = static_cast<uint8_t>(offset);
    s.search_line = static_cast<uint16_t>(line);
    // The first line of the match's page. Counting pages in 8 bits would lose the page of a
    // match beyond 256 pages, so the page top is taken from the line itself.
    auto page_top = static_cast<uint16_t>(line / kPageLines * kPageLines);
    s.match_row = static_cast<uint8_t>(line - page_top);
    set_cursor(v, s.match_row, s.match_offset);
    s.highlight_on = true;
    return page_top;
}

uint16_t found_nothing(Viewer& v) {
    v.pc.display_output(kBell);
    clear_match(v);
    if (v.search.marker_search) {
        v.search.marker_search = false;
        return static_cast<uint16_t>(v.view.page_top - 1);
    }
    return v.view.page_top;
}

}  // namespace

std::optional<KeyCode> start_search(Viewer& v) {
    set_cursor(v, kStatusRow, kFindPromptCol);
    write_stdout(v, kFindPrompt, sizeof kFindPrompt - 1);
    restore_cursor_shape(v);
    set_cursor(v, kStatusRow, kPatternFieldCol);
    // Text typed before Esc is searched like text ended with Enter.
    read_field(v, v.pattern_field);
    hide_cursor(v);
    show_status_line(v);
    if (v.pattern_field.count == 0) return KeyCode{KeyKind::character, 0x20};
    fold_pattern(v);
    set_up_search(v, v.view.page_top);
    return std::nullopt;
}

void start_marker_search(Viewer& v, uint8_t marker) {
    v.search.marker_search = true;
    v.pattern_field.count = 1;
    v.pattern_field.buffer[0] = marker;
    // Start below the match line when a match is held, else below the page's top line.
    int start = v.view.page_top + v.search.match_row + 1;
    if (start >= v.doc.line_count()) start = 0;
    v.view.page_top = static_cast<uint16_t>(start);
    set_up_search(v, static_cast<uint16_t>(start));
}

uint16_t search_next(Viewer& v) {
    SearchState& s = v.search;
    for (;;) {
        int offset = 0;
        int line = run_pass(v, offset);
        if (line >= 0) return found(v, line, offset);
        if (!s.wrap_pending) return found_nothing(v);
        s.search_line = 0;
        s.wrap_pending = false;
        s.search_limit = s.wrap_limit;
    }
}

void fold_pattern(Viewer& v) {
    InputField& pattern = v.pattern_field;
    for (int i = 0; i < pattern.count; ++i) {
        pattern.buffer[static_cast<size_t>(i)] = fold(pattern.buffer[static_cast<size_t>(i)]);
    }
}

void clear_match(Viewer& v) {
    v.search.match_row = 0;
    v.search.match_offset = 0;
    v.search.wrap_limit = 0;
    v.search.highlight_on = false;
}

}  // namespace docview
