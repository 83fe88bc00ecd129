// Kept apart because <term.h> defines a macro for every terminfo capability (bell, lines, ...).
#include "host/terminal_type.h"

#include <curses.h>
#include <term.h>

namespace docview::host {

bool terminal_type_known(int fd) {
    int lookup = 0;
    if (setupterm(nullptr, fd, &lookup) != OK) return false;
    del_curterm(cur_term);
    return true;
}

}  // namespace docview::host
