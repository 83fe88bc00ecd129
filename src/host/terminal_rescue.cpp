// The handler of the fatal signals. It runs on its own stack (a stack overflow is a SIGSEGV
// too) and uses only unlink (of the temporary files that exist), write and tcsetattr on data
// that the main program prepared in one of two slots: the program fills the slot not in use,
// then publishes it with one atomic store, so a signal at any moment finds a complete rescue.
#include "host/terminal_rescue.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix_io.h"

namespace docview::host {
namespace {

constexpr size_t kMaxRescueBytes = 2048;
// CAN ends any control sequence that a frame cut short by the signal left open.
constexpr char kCancelSequence = 0x18;

struct Slot {
    int fd = -1;
    char bytes[kMaxRescueBytes];
    size_t length = 0;
    TerminalRescue::Modes modes[2];
    int mode_count = 0;
};

Slot g_slots[2];
std::atomic<int> g_armed{-1};  // the slot a signal uses, -1 for none
static_assert(std::atomic<int>::is_always_lock_free);

// The one line on stderr for each signal, written as it is.
struct Ending {
    int signo;
    std::string_view line;
};
constexpr Ending kEndings[] = {
    {SIGQUIT, "docview: ended by SIGQUIT\n"},
    {SIGILL, "docview: crashed: illegal instruction (SIGILL)\n"},
    {SIGTRAP, "docview: ended by SIGTRAP\n"},
    {SIGABRT, "docview: aborted\n"},
    {SIGBUS, "docview: crashed: bus error (SIGBUS)\n"},
    {SIGFPE, "docview: crashed: arithmetic exception (SIGFPE)\n"},
    {SIGUSR1, "docview: ended by SIGUSR1\n"},
    {SIGSEGV, "docview: crashed: invalid memory access (SIGSEGV)\n"},
    {SIGUSR2, "docview: ended by SIGUSR2\n"},
    {SIGALRM, "docview: ended by SIGALRM\n"},
    {SIGSTKFLT, "docview: ended by SIGSTKFLT\n"},
    {SIGXCPU, "docview: CPU time limit exceeded (SIGXCPU)\n"},
    {SIGXFSZ, "docview: file size limit exceeded (SIGXFSZ)\n"},
    {SIGVTALRM, "docview: ended by SIGVTALRM\n"},
    {SIGPROF, "docview: ended by SIGPROF\n"},
    {SIGIO, "docview: ended by SIGIO\n"},
    {SIGPWR, "docview: ended by SIGPWR\n"},
    {SIGSYS, "docview: crashed: bad system call (SIGSYS)\n"},
};
constexpr std::string_view kRealTimeEnding = "docview: ended by a real-time signal\n";

void write_fully(int fd, const char* data, size_t count) {
    while (count > 0) {
        ssize_t done = ::write(fd, data, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        data += done;
        count -= static_cast<size_t>(done);
    }
}

void on_fatal_signal(int signo) {
    remove_temporary_files_now();      // a file half written is no one's
    int armed = g_armed.exchange(-1);  // once, also when a second signal comes in meanwhile
    if (armed >= 0) {
        const Slot& slot = g_slots[armed];
        write_fully(slot.fd, slot.bytes, slot.length);
        for (int i = 0; i < slot.mode_count; ++i) {
            ::tcsetattr(slot.modes[i].fd, TCSANOW, &slot.modes[i].modes);
        }
    }
    std::string_view line = kRealTimeEnding;
    for (const Ending& ending : kEndings) {
        if (ending.signo == signo) line = ending.line;
    }
    write_fully(STDERR_FILENO, line.data(), line.size());
    // The handler was reset to the default on entry and the signal is not blocked in it, so
    // this ends the process as the signal would have, core dump and exit status included.
    ::raise(signo);
}

}  // namespace

void install_fatal_signal_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    for (const Ending& ending : kEndings) ::sigaction(ending.signo, &action, nullptr);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) ::sigaction(signo, &action, nullptr);
}

void arm_terminal_rescue(const TerminalRescue& rescue) {
    int in_use = g_armed.load();
    Slot& slot = g_slots[in_use == 0 ? 1 : 0];
    slot.fd = rescue.fd;
    slot.length = 0;
    if (rescue.fd >= 0 && !rescue.bytes.empty() && rescue.bytes.size() < kMaxRescueBytes) {
        slot.bytes[0] = kCancelSequence;
        std::memcpy(slot.bytes + 1, rescue.bytes.data(), rescue.bytes.size());
        slot.length = rescue.bytes.size() + 1;
    }
    slot.mode_count = rescue.mode_count;
    for (int i = 0; i < rescue.mode_count; ++i) slot.modes[i] = rescue.modes[i];
    bool nothing = slot.length == 0 && slot.mode_count == 0;
    g_armed.store(nothing ? -1 : (&slot == &g_slots[0] ? 0 : 1));
}

}  // namespace docview::host
