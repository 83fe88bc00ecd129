// Whether terminfo knows the terminal type of this process (TERM), asked before curses starts.
#pragma once

namespace docview::host {

// True when TERM names a terminal that terminfo describes, for the terminal on `fd`.
bool terminal_type_known(int fd);

}  // namespace docview::host
