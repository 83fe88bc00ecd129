// The main loop and the key dispatcher: every key becomes a new page position, a search step,
// an overlay command or the end of the run. Positions are compared as signed 16-bit lines.
#include <optional>

#include "core/private/core_internal.h"
#include "input/input.h"
#include "output/output.h"
#include "screen/screen.h"
#include "search/search.h"

namespace docview {
namespace {

int16_t as_signed(uint16_t line) {
    return static_cast<int16_t>(line);
}

bool is_navigation_key(uint8_t scan_code) {
    switch (scan_code) {
        case scan::pg_dn:
        case scan::pg_up:
        case scan::up:
        case scan::down:
        case scan::home:
        case scan::end:
            return true;
        default:
            return false;
    }
}

// The new page top for a navigation key. PgDn, PgUp and Down work from `next_line`, the line
// after the page drawn, so that a short last page behaves as the reader of a build expects.
uint16_t navigate(const Viewer& v, uint8_t scan_code) {
    const ViewState& s = v.view;
    int16_t t = static_cast<int16_t>(s.next_line - kPageLines);
    switch (scan_code) {
        case scan::pg_dn:
            return clamp_top(v, as_signed(s.next_line));
        case scan::pg_up:
            return t <= 0 ? 0 : clamp_top(v, static_cast<int16_t>(t - kPageLines));
        case scan::up:
            return clamp_top(v, static_cast<int16_t>(s.page_top - 1));
        case scan::down:
            return clamp_top(v, static_cast<int16_t>(t + 1));
        case scan::home:
            return 0;
        default:  // End
            return clamp_top(v, static_cast<int16_t>(v.doc.line_count() - kPageLines));
    }
}

enum class Command { none, find, repeat, marker_00, marker_ff, clone, print, help };

struct CommandKey {
    KeyKind kind;
    uint8_t code;
    Command command;
};

// The command keys; a character letter counts as its upper-case letter.
constexpr CommandKey kCommandKeys[] = {
    {KeyKind::extended, scan::f7, Command::find},
    {KeyKind::extended, scan::f8, Command::repeat},
    {KeyKind::extended, scan::f2, Command::marker_00},
    {KeyKind::extended, scan::f3, Command::marker_ff},
    {KeyKind::extended, scan::alt_f, Command::clone},
    {KeyKind::extended, scan::alt_h, Command::print},
    {KeyKind::extended, scan::f1, Command::help},
    {KeyKind::character, 'F', Command::find},
    {KeyKind::character, 'R', Command::repeat},
};

Command command_of(KeyCode key) {
    uint8_t code = key.code;
    if (key.kind == KeyKind::character && code >= 'a' && code <= 'z') {
        code = static_cast<uint8_t>(code - 0x20);
    }
    for (const CommandKey& entry : kCommandKeys) {
        if (entry.kind == key.kind && entry.code == code) return entry.command;
    }
    return Command::none;
}

// Runs the command of `key`, if any: none when a search step is asked for, else the key the
// dispatcher goes on with (`key` itself when it is no command).
std::optional<KeyCode> handle_command_key(Viewer& v, KeyCode key) {
    if (v.view.pause_mode) return key;
    switch (command_of(key)) {
        case Command::find:
            return start_search(v);
        case Command::repeat:
            return std::nullopt;
        case Command::marker_00:
            start_marker_search(v, 0x00);
            return std::nullopt;
        case Command::marker_ff:
            start_marker_search(v, 0xFF);
            return std::nullopt;
        case Command::clone:
            return clone_to_disk(v);
        case Command::print:
            return print_document(v);
        case Command::help:
            return show_help(v);
        case Command::none:
            return key;
    }
    return key;
}

bool handle_key(Viewer& v) {
    ViewState& s = v.view;
    s.redraw_pending = true;
    std::optional<KeyCode> handed_on = handle_command_key(v, get_key(v));
    uint16_t new_line = 0;
    if (!handed_on) {
        // A search step: the match state is kept for the highlight.
        new_line = search_next(v);
    } else {
        clear_match(v);
        KeyCode key = *handed_on;
        if (key.code == kEscCode) return true;
        if (s.pause_mode) {
            if (as_signed(s.next_line) >= as_signed(v.doc.line_count())) exit_viewer(v);
            new_line = clamp_top(v, as_signed(s.next_line));
        } else if (key.kind == KeyKind::character) {
            if (s.restore_page) {
                s.restore_page = false;
                new_line = s.page_top;
            } else {
                s.redraw_pending = false;
                new_line = handle_text_key(v, key);
            }
        } else if (is_navigation_key(key.code)) {
            new_line = navigate(v, key.code);
        } else {
            if (s.restore_page) {
                s.restore_page = false;
            } else {
                s.redraw_pending = false;
            }
            new_line = s.page_top;
        }
    }
    if (new_line == 0xFFFF) new_line = 0;
    s.next_line = new_line;
    return false;
}

}  // namespace

uint16_t clamp_top(const Viewer& v, int16_t candidate) {
    if (candidate >= as_signed(v.doc.line_count())) return v.view.page_top;
    if (candidate < 0) return 0;
    return static_cast<uint16_t>(candidate);
}

void main_loop(Viewer& v) {
    for (;;) {
        if (v.view.redraw_pending) {
            v.view.page_top = v.view.next_line;
            if (v.view.direct_video) {
                render_page_direct(v);
            } else {
                render_page_stdout(v);
            }
        }
        highlight_match(v);
        if (handle_key(v)) {
            clear_screen(v);
            show_status_line(v);
            exit_viewer(v);
        }
    }
}

}  // namespace docview
