// A fatal signal gives the terminal back: a child process arms a rescue, changes its terminal,
// and is ended by a signal; the parent reads what the handler wrote and the modes it set back,
// and the way the child ended.
#include "host/terminal_rescue.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace docview::host {
namespace {

struct Ended {
    int signal = 0;
    std::string written;  // what reached the rescue's descriptor
    std::string message;  // what reached stderr
    bool echo_back = false;
};

// In a child: arms the rescues in turn on a pipe and a pseudo-terminal, switches the terminal's
// echo off, then sends itself `signo`.
Ended end_child_by(int signo, const std::vector<std::string>& rescues) {
    int master = -1;
    int slave = -1;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int out[2];
    int err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(err[1], STDERR_FILENO);
        rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        install_fatal_signal_handlers();
        termios before{};
        ::tcgetattr(slave, &before);
        for (const std::string& bytes : rescues) {
            TerminalRescue rescue;
            rescue.fd = out[1];
            rescue.bytes = bytes;
            rescue.modes[rescue.mode_count++] = {slave, before};
            arm_terminal_rescue(rescue);
        }
        termios raw = before;
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(slave, TCSANOW, &raw);
        ::raise(signo);
        ::_exit(0);
    }
    ::close(out[1]);
    ::close(err[1]);
    Ended ended;
    int status = 0;
    ::waitpid(child, &status, 0);
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) ended.written.append(buffer, got);
    while ((got = ::read(err[0], buffer, sizeof buffer)) > 0) ended.message.append(buffer, got);
    termios after{};
    ::tcgetattr(slave, &after);
    ended.echo_back = (after.c_lflag & ECHO) != 0;
    ::close(out[0]);
    ::close(err[0]);
    ::close(master);
    ::close(slave);
    return ended;
}

TEST(TerminalRescue, EachFatalSignalWritesTheLatestRescueAndEndsAsTheSignalWould) {
    for (int signo : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS, SIGILL,
                      SIGFPE, SIGABRT, SIGRTMIN + 3}) {
        Ended ended = end_child_by(signo, {"first", "\x1b[?1049l"});
        EXPECT_EQ(ended.signal, signo);
        // A control sequence cut short is cancelled first.
        EXPECT_EQ(ended.written, "\x18\x1b[?1049l") << signo;
        EXPECT_TRUE(ended.echo_back) << signo;
        EXPECT_TRUE(ended.message.starts_with("docview: ")) << ended.message;
        EXPECT_EQ(ended.message.find('\n'), ended.message.size() - 1) << ended.message;
    }
}

TEST(TerminalRescue, AnEmptyRescueStillSetsTheModesBack) {
    Ended ended = end_child_by(SIGUSR1, {"\x1b[?1049l", ""});
    EXPECT_EQ(ended.signal, SIGUSR1);
    EXPECT_EQ(ended.written, "");
    EXPECT_TRUE(ended.echo_back);
    EXPECT_EQ(ended.message, "docview: ended by SIGUSR1\n");
}

}  // namespace
}  // namespace docview::host
