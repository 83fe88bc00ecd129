// The two page renderers: cells stored straight into video memory with TABs and emphasis marks,
// or the expanded text sent through standard output. Both leave `next_line` after the page.
#include "screen/screen.h"

namespace docview {
namespace {

constexpr uint16_t kTextAreaCells = kPageLines * kScreenCols;
constexpr uint8_t kCrLf[] = {0x0D, 0x0A};

// Rows of the page that starts at `next_line`: 24, fewer on a short last page, none past the end.
int page_rows(const Viewer& v) {
    int remaining =
        static_cast<int16_t>(v.doc.line_count()) - static_cast<int16_t>(v.view.next_line);
    if (remaining <= 0) return 0;
    return remaining < kPageLines ? remaining : kPageLines;
}

uint8_t toggle(const Viewer& v, uint8_t current_attr, uint8_t emphasis_attr) {
    return current_attr == emphasis_attr ? v.doc.text_attr() : emphasis_attr;
}

}  // namespace

void put_cell(Viewer& v, uint32_t cell_offset, uint8_t ch, uint8_t attr) {
    // A line wider than the cells left on the screen runs on no further than its last cell.
    if (cell_offset + 1 >= static_cast<uint32_t>(kScreenBytes)) return;
    uint16_t segment = video_segment(v);
    v.pc.video_write_cell(segment, static_cast<uint16_t>(cell_offset), ch, attr);
}

void wait_retrace(Viewer& v) {
    while ((v.pc.port_in(kStatusPort) & kRetraceBit) == 0) {
    }
}

void clear_text_area(Viewer& v) {
    if (v.view.direct_video) {
        if (v.view.retrace_wait) wait_retrace(v);
        v.pc.video_fill(video_segment(v), 0, kTextAreaCells, 0x00, v.doc.text_attr());
    } else {
        v.pc.scroll_up_window(0, 0, 0, kPageLines - 1, kLastCol, v.view.screen_attr);
    }
}

uint8_t draw_line_direct(Viewer& v, const LineRecord& record, uint16_t cell_offset,
                         uint8_t current_attr) {
    uint32_t offset = cell_offset;
    const EmphasisMark marks[3] = {v.doc.emphasis(0), v.doc.emphasis(1), v.doc.emphasis(2)};
    for (uint8_t i = 0; i < record.length; ++i) {
        uint8_t byte = record.text[i];
        if (byte == 0x09) {
            for (int k = 0; k < 8; ++k, offset += 2) put_cell(v, offset, 0x20, current_attr);
        } else if (byte == marks[0].mark) {
            current_attr = toggle(v, current_attr, marks[0].attr);
        } else if (byte == marks[1].mark) {
            current_attr = toggle(v, current_attr, marks[1].attr);
        } else if (byte == marks[2].mark) {
            current_attr = toggle(v, current_attr, marks[2].attr);
        } else {
            if (v.view.retrace_wait) wait_retrace(v);
            put_cell(v, offset, byte, current_attr);
            offset += 2;
        }
    }
    return current_attr;
}

void render_page_direct(Viewer& v) {
    clear_text_area(v);
    int rows = page_rows(v);
    if (rows == 0) return;
    LineRecord record = locate_line(v.doc, static_cast<uint16_t>(v.view.next_line + 1));
    // The attribute carries from line to line within a page and starts afresh with each page.
    uint8_t current_attr = v.view.screen_attr;
    for (int row = 0; row < rows; ++row) {
        if (row > 0) record = next_record(record);
        current_attr = draw_line_direct(v, record, static_cast<uint16_t>(row * 160), current_attr);
        ++v.view.next_line;
    }
}

void render_page_stdout(Viewer& v) {
    clear_text_area(v);
    show_status_line(v);
    set_cursor(v, 0, 0);
    int rows = page_rows(v);
    if (rows > 0) {
        LineRecord record = locate_line(v.doc, static_cast<uint16_t>(v.view.next_line + 1));
        for (int row = 0; row < rows; ++row) {
            if (row > 0) record = next_record(record);
            if (record.length == 0) {
                write_stdout(v, kCrLf, 2);
            } else {
                uint8_t expanded = expand_tabs(record, v.line_scratch);
                write_stdout(v, v.line_scratch.data(), expanded);
                // A stored line of a screen width or more is ended by the console's own wrap.
                if (record.length < kScreenCols) write_stdout(v, kCrLf, 2);
            }
            ++v.view.next_line;
        }
    }
    set_cursor(v, v.search.match_row, v.search.match_offset);
}

}  // namespace docview
