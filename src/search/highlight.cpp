// The highlight of the match: attribute bytes of the matched cells changed in video memory,
// at the column where the direct renderer shows the matched byte.
#include "screen/screen.h"
#include "search/search.h"

namespace docview {

void match_screen_column(Viewer& v) {
    SearchState& s = v.search;
    int column = s.match_offset;
    LineRecord record = locate_line(v.doc, static_cast<uint16_t>(s.search_line + 1));
    for (int i = 0; i < s.match_offset && i < record.length; ++i) {
        uint8_t byte = record.text[i];
        if (byte == 0x09) {
            column += 7;
        } else if (byte == v.doc.emphasis(0).mark || byte == v.doc.emphasis(1).mark ||
                   byte == v.doc.emphasis(2).mark) {
            column -= 1;
        }
    }
    s.match_column = static_cast<uint8_t>(column);
}

void highlight_match(Viewer& v) {
    match_screen_column(v);
    const SearchState& s = v.search;
    if (!s.highlight_on) return;
    uint8_t attr = v.view.display_kind == DisplayKind::colour
                       ? static_cast<uint8_t>(v.doc.status_attr() | 0x08)
                       : static_cast<uint8_t>(0xF0);
    uint16_t segment = video_segment(v);
    for (int k = 0; k < v.pattern_field.count; ++k) {
        uint32_t offset = 160u * s.match_row + 2u * static_cast<uint32_t>(s.match_column + k) + 1;
        if (offset < static_cast<uint32_t>(kScreenBytes)) {
            v.pc.video_write(segment, static_cast<uint16_t>(offset), attr);
        }
    }
}

}  // namespace docview
