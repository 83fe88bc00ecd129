// The viewer's whole working state, declared in one place: the document, the view, the search,
// the two input fields and the mouse flag. Every procedure of the viewer works on one Viewer.
// With it, the few operations on that state that every subsystem needs: the video segment, the
// cursor shape and the immediate exit.
#pragma once

#include <array>
#include <cstdint>

#include "image/image.h"
#include "platform/services.h"

namespace docview {

enum class DisplayKind : uint8_t { colour, mono };

struct CursorShape {
    uint8_t start_line = 0;
    uint8_t end_line = 0;
};

struct ViewState {
    uint16_t next_line = 0;  // where the next redraw starts
    uint16_t page_top = 0;   // first line of the page on screen
    bool redraw_pending = true;
    bool restore_page = false;  // an overlay covers the page, which must be drawn again
    bool direct_video = true;   // pages into video memory, else through standard output
    bool retrace_wait = false;
    bool pause_mode = false;
    DisplayKind display_kind = DisplayKind::colour;
    uint8_t screen_attr = 0x07;
    CursorShape saved_cursor_shape{};
};

enum class KeyKind : uint8_t { character, extended };

struct KeyCode {
    KeyKind kind = KeyKind::character;
    uint8_t code = 0;
    bool operator==(const KeyCode&) const = default;
};

inline constexpr uint8_t kEscCode = 0x1B;

// Scan codes of the extended keys the viewer knows.
namespace scan {
inline constexpr uint8_t alt_f = 0x21;
inline constexpr uint8_t alt_h = 0x23;
inline constexpr uint8_t f1 = 0x3B;
inline constexpr uint8_t f2 = 0x3C;
inline constexpr uint8_t f3 = 0x3D;
inline constexpr uint8_t f7 = 0x41;
inline constexpr uint8_t f8 = 0x42;
inline constexpr uint8_t home = 0x47;
inline constexpr uint8_t up = 0x48;
inline constexpr uint8_t pg_up = 0x49;
inline constexpr uint8_t end = 0x4F;
inline constexpr uint8_t down = 0x50;
inline constexpr uint8_t pg_dn = 0x51;
}  // namespace scan

// A one-line entry on the status line. `count` and `buffer` are also the search pattern.
struct InputField {
    uint8_t max_len = 0;
    uint8_t count = 0;
    std::array<uint8_t, 12> buffer{};
    int8_t low = 0;    // lowest accepted character, compared as a signed byte
    uint8_t high = 0;  // highest accepted character, compared as an unsigned byte
};

struct SearchState {
    uint16_t search_line = 0;   // the next pass begins after this line
    uint16_t search_limit = 0;  // the pass examines lines below this
    uint16_t wrap_limit = 0;    // end of the wrapped pass
    bool wrap_pending = false;
    uint8_t match_offset = 0;  // byte offset of the match in its stored line
    uint8_t match_row = 0;     // screen row of the match line, 0 to 23
    bool highlight_on = false;
    bool marker_search = false;
    uint8_t match_column = 0;  // screen column of the match
};

struct Viewer {
    Viewer(const DocumentImage& document, Services& services) : doc(document), pc(services) {}

    const DocumentImage& doc;
    Services& pc;
    ViewState view;
    SearchState search;
    InputField page_field{3, 0, {}, 0x30, 0x39};
    InputField pattern_field{12, 0, {}, 0x20, 0x80};
    bool mouse_present = false;
    // The one work area for expanded lines (the command-tail area once the switch is read).
    std::array<uint8_t, kLineScratchBytes> line_scratch{};
};

// Video memory segment of the detected display.
uint16_t video_segment(const Viewer& v);
void hide_cursor(Viewer& v);
// Puts back the cursor shape that was found at start-up.
void restore_cursor_shape(Viewer& v);
// Ends the run with code 0 at once, with the cursor shape restored and the screen as it is.
[[noreturn]] void exit_immediately(Viewer& v);

}  // namespace docview
