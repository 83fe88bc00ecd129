// The terminal given back when the process is ended by a signal that no one can act on in
// order: a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or a signal whose default action
// ends the process (SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, ...). What is to be undone is prepared
// in advance, each time it changes, so that the handler only removes the temporary files that
// exist, writes those bytes, sets the saved terminal modes back and then lets the signal take its
// default action.
#pragma once

#include <termios.h>

#include <string_view>

namespace docview::host {

// What a terminal needs to be as before: bytes to write to `fd`, and up to two terminals whose
// modes are set back (the terminal of the keys, and the screen's, when they differ).
struct TerminalRescue {
    int fd = -1;
    std::string_view bytes;
    struct Modes {
        int fd = -1;
        termios modes{};
    };
    Modes modes[2];
    int mode_count = 0;
};

// Installs the handlers, once per process. SIGINT, SIGTERM, SIGHUP and the job-control signals
// are left to the front end, which acts on them in order; SIGPIPE stays ignored.
void install_fatal_signal_handlers();
// Replaces what a fatal signal undoes; an empty rescue undoes nothing.
void arm_terminal_rescue(const TerminalRescue& rescue);

}  // namespace docview::host
