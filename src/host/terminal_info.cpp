// Kept apart because <term.h> defines a macro for every terminfo capability (bell, lines, ...).
#include "host/terminal_info.h"

#include <curses.h>
#include <term.h>
// The two capability macros that share a name with a field of TerminalCaps.
#undef bell
#undef cursor_address

#include <cstdlib>

#include "image/image.h"

namespace docview::host {
namespace {

// Padding ($<5>, $<2*/>) asks for delays that only hardware terminals of long ago needed.
std::string without_padding(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (*end != '\0' && *end != '>') ++end;
            if (*end == '>') {
                p = end;
                continue;
            }
        }
        out.push_back(*p);
    }
    return out;
}

std::string string_cap(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return without_padding(value);
}

// The raw text, padding kept until the parameters are filled in.
std::string parameterised_cap(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

bool flag_cap(const char* name) {
    return tigetflag(name) > 0;
}

}  // namespace

Expected<TerminalCaps> load_terminal_caps(int fd) {
    TerminalCaps caps;
    const char* term = std::getenv("TERM");
    std::string type = printable_name(term != nullptr ? term : "");
    int setup_error = 0;
    // A description loaded before is replaced, not left behind.
    if (cur_term != nullptr) del_curterm(cur_term);
    if (setupterm(nullptr, fd, &setup_error) != OK) {
        return Unexpected("cannot use the terminal type '" + type + "'");
    }
    // The description stays loaded: format_cap needs it.
    caps.cursor_address = parameterised_cap("cup");
    if (caps.cursor_address.empty() || flag_cap("hc")) {
        return Unexpected("cannot use the terminal type '" + type +
                          "': it cannot address the cursor");
    }
    caps.enter_ca = string_cap("smcup");
    caps.exit_ca = string_cap("rmcup");
    caps.clear = string_cap("clear");
    caps.cursor_off = string_cap("civis");
    caps.cursor_on = string_cap("cnorm");
    caps.plain = string_cap("sgr0");
    caps.bold = string_cap("bold");
    caps.underline = string_cap("smul");
    caps.reverse = string_cap("rev");
    caps.erase_line = string_cap("el");
    caps.default_colours = string_cap("op");
    caps.reset_palette = string_cap("oc");
    caps.bell = string_cap("bel");
    caps.foreground = parameterised_cap("setaf");
    caps.background = parameterised_cap("setab");
    caps.set_palette = parameterised_cap("initc");
    int colours = tigetnum("colors");
    caps.colours = caps.foreground.empty() || caps.background.empty() || colours < 0 ? 0 : colours;
    caps.can_change_palette = flag_cap("ccc");
    caps.back_colour_erase = flag_cap("bce");
    caps.auto_margins = flag_cap("am");
    caps.late_wrap = flag_cap("xenl");
    return caps;
}

std::string format_cap(const std::string& cap, int p1, int p2, int p3, int p4) {
    const char* text = tiparm(cap.c_str(), p1, p2, p3, p4);
    return text != nullptr ? without_padding(text) : std::string();
}

}  // namespace docview::host
