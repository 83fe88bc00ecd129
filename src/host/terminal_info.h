// What terminfo says about the terminal of this process (TERM): the few strings and flags that
// the screen writer needs, read once before anything is drawn.
#pragma once

#include <string>

#include "image/expected.h"

namespace docview::host {

struct TerminalCaps {
    // Plain strings, padding removed.
    std::string enter_ca;    // smcup: the alternate screen
    std::string exit_ca;     // rmcup
    std::string clear;       // clear: blank the screen, cursor home
    std::string cursor_off;  // civis
    std::string cursor_on;   // cnorm
    std::string plain;       // sgr0: every attribute off
    std::string bold;
    std::string underline;
    std::string reverse;
    std::string erase_line;       // el: blank to the end of the line
    std::string default_colours;  // op
    std::string reset_palette;    // oc
    std::string bell;
    // Parameterised strings, formatted with format_cap.
    std::string cursor_address;       // cup: row, column
    std::string foreground;           // setaf: colour number
    std::string background;           // setab
    std::string set_palette;          // initc: entry, red, green, blue on a 0-1000 scale
    int colours = 0;                  // colors; 0 without colour support
    bool can_change_palette = false;  // ccc
    bool back_colour_erase = false;   // bce: erasing fills with the current background
    bool auto_margins = false;        // am
    bool late_wrap = false;           // xenl: the wrap happens at the next character
};

// Reads the description of TERM for the terminal on `fd`. The error is one line saying why it
// cannot be used: terminfo does not know the type, or the type cannot address the cursor
// (TERM=dumb).
Expected<TerminalCaps> load_terminal_caps(int fd);

// A parameterised string with its parameters filled in, padding removed.
std::string format_cap(const std::string& cap, int p1, int p2 = 0, int p3 = 0, int p4 = 0);

}  // namespace docview::host
