// Printer output: lazily opened per job, written without blocking (a write that must wait
// hands the wait to the front end, which keeps watching the terminal meanwhile), commands run
// through /bin/sh in a process group of their own, so that they end with the viewer, their
// standard output discarded (it would land on the screen) and their standard error kept for a
// report.
#include "host/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace docview::host {
namespace {

constexpr char kShell[] = "/bin/sh";
constexpr size_t kMaxErrorReport = 2000;
// How long a command that has its whole job may go on after the viewer ends (lp hands the job
// to the spooler in far less), how long one whose job was cut (it may be exiting already), and
// how long an ended group has for SIGTERM before SIGKILL.
constexpr auto kFinishGrace = std::chrono::seconds(2);
constexpr auto kCutJobGrace = std::chrono::milliseconds(100);
constexpr auto kTermGrace = std::chrono::milliseconds(300);
constexpr auto kReapPoll = std::chrono::milliseconds(10);

bool executable_on_path(const char* search_path, const std::string& name) {
    if (search_path == nullptr) return false;
    std::string_view dirs = search_path;
    while (true) {
        size_t end = std::min(dirs.find(':'), dirs.size());
        std::string dir(dirs.substr(0, end));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        if (end == dirs.size()) return false;
        dirs.remove_prefix(end + 1);
    }
}

std::string read_all(std::FILE* stream) {
    std::string text;
    std::rewind(stream);
    char chunk[512];
    size_t got = 0;
    while (text.size() < kMaxErrorReport &&
           (got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
        text.append(chunk, got);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string exit_description(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("was killed by signal ") + strsignal(WTERMSIG(status));
    return "ended abnormally";
}

}  // namespace

PrinterTarget resolve_printer(const char* setting, const char* search_path) {
    using Kind = PrinterTarget::Kind;
    if (setting != nullptr) {
        std::string_view value = setting;
        if (value.empty()) return {Kind::none, "no printer: DOCVIEW_PRINTER is empty"};
        if (value.front() != '|') return {Kind::file, std::string(value)};
        value.remove_prefix(1);
        if (value.find_first_not_of(" \t") == std::string_view::npos) {
            return {Kind::none, "no printer: DOCVIEW_PRINTER names no command after '|'"};
        }
        return {Kind::command, std::string(value)};
    }
    if (executable_on_path(search_path, "lp")) return {Kind::command, "lp"};
    return {Kind::none, "no printer: DOCVIEW_PRINTER is not set and lp is not on PATH"};
}

Printer::Printer(PrinterTarget target, Waiter wait_writable)
    : target_(std::move(target)), wait_writable_(std::move(wait_writable)) {
    // A printer command that exits early must show as a failed write, not end this program.
    if (target_.kind == PrinterTarget::Kind::command) std::signal(SIGPIPE, SIG_IGN);
}

Printer::~Printer() {
    finish();
}

bool Printer::write(const uint8_t* bytes, size_t count) {
    if (job_failed_) return false;
    if (fd_ < 0 && !open_job()) {
        job_failed_ = true;
        return false;
    }
    if (!write_fd(bytes, count)) {
        job_failed_ = true;
        return false;
    }
    return true;
}

bool Printer::open_job() {
    switch (target_.kind) {
        case PrinterTarget::Kind::none:
            note(target_.where);
            return false;
        case PrinterTarget::Kind::file:
            fd_ = ::open(target_.where.c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
            if (fd_ < 0) note("printer " + target_.where + ": " + std::strerror(errno));
            return fd_ >= 0;
        case PrinterTarget::Kind::command:
            return spawn_command();
    }
    return false;
}

bool Printer::spawn_command() {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        note(std::string("printer: cannot make a pipe: ") + std::strerror(errno));
        return false;
    }
    Command command;
    command.errors = std::tmpfile();
    int error_fd = command.errors != nullptr ? fileno(command.errors) : -1;
    if (error_fd >= 0) ::fcntl(error_fd, F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (error_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, error_fd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // This program ignores SIGPIPE; the command gets the usual behaviour back. Its own process
    // group holds everything the shell starts for it, so that all of it can be ended together.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::string shell_command = target_.where;
    char* argv[] = {const_cast<char*>(kShell), const_cast<char*>("-c"), shell_command.data(),
                    nullptr};
    int failed = ::posix_spawn(&command.pid, kShell, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe_fds[0]);
    if (failed != 0) {
        ::close(pipe_fds[1]);
        if (command.errors != nullptr) std::fclose(command.errors);
        note("printer command '" + target_.where + "': " + std::strerror(failed));
        return false;
    }
    fd_ = pipe_fds[1];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    running_.push_back(command);
    return true;
}

bool Printer::write_fd(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t done = ::write(fd_, bytes, count);
        if (done > 0) {
            bytes += done;
            count -= static_cast<size_t>(done);
            continue;
        }
        int error = done == 0 ? EIO : errno;
        if (error == EINTR) continue;
        if (error != EAGAIN) {
            if (target_.kind == PrinterTarget::Kind::file) {
                note("printer " + target_.where + ": " + std::strerror(error));
            } else {
                // Whatever its exit status says, the command did not take the whole job.
                note("printer command '" + target_.where +
                     "' stopped reading before the end of the job");
            }
            return false;
        }
        // The printer is busy: wait until it takes more, unless the wait gives up.
        if (wait_writable_) {
            // Left set if the wait never returns: the program ends in the middle of the job.
            job_cut_ = true;
            if (!wait_writable_(fd_)) return false;
            job_cut_ = false;
        } else {
            pollfd ready{fd_, POLLOUT, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
        }
    }
    return true;
}

void Printer::end_job() {
    if (fd_ >= 0) {
        ::close(fd_);
        // The job went out whole unless a write failed, gave up or was broken off.
        if (!job_failed_ && !job_cut_ && target_.kind == PrinterTarget::Kind::command &&
            !running_.empty()) {
            running_.back().job_whole = true;
        }
    }
    fd_ = -1;
    job_failed_ = false;
    job_cut_ = false;
    reap();
}

void Printer::finish(bool at_once) {
    end_job();
    end_commands(at_once);
}

// Commands get a moment to end by themselves (kFinishGrace with their whole job, kCutJobGrace
// without); then every group still there is asked to end, and after kTermGrace made to.
void Printer::end_commands(bool at_once) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    for (;;) {
        reap();
        auto waited = Clock::now() - start;
        auto still_due = [waited](const Command& c) {
            return waited < (c.job_whole ? kFinishGrace : kCutJobGrace);
        };
        if (at_once || !std::any_of(running_.begin(), running_.end(), still_due)) break;
        std::this_thread::sleep_for(kReapPoll);
    }
    if (running_.empty()) return;
    for (Command& command : running_) {
        command.ended = true;
        ::kill(-command.pid, SIGTERM);
        note("printer command '" + target_.where + "' was ended with the viewer" +
             (command.job_whole ? "" : ", before it had the whole job"));
    }
    auto deadline = Clock::now() + kTermGrace;
    while (!running_.empty() && Clock::now() < deadline) {
        std::this_thread::sleep_for(kReapPoll);
        reap();
    }
    for (const Command& command : running_) ::kill(-command.pid, SIGKILL);
    while (!running_.empty()) {
        std::this_thread::sleep_for(kReapPoll);
        reap();
    }
}

void Printer::reap() {
    auto done = [&](Command& command) {
        int status = 0;
        pid_t got = 0;
        do {
            got = ::waitpid(command.pid, &status, WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == 0) return false;  // still running
        // One that end_commands ended has been reported there.
        if (got == command.pid && !command.ended &&
            !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            std::string problem =
                "printer command '" + target_.where + "' " + exit_description(status);
            if (command.errors != nullptr) {
                std::string text = read_all(command.errors);
                if (!text.empty()) problem += ": " + text;
            }
            note(problem);
        }
        if (command.errors != nullptr) std::fclose(command.errors);
        return true;
    };
    std::erase_if(running_, done);
}

void Printer::note(std::string problem) {
    if (std::find(problems_.begin(), problems_.end(), problem) == problems_.end()) {
        problems_.push_back(std::move(problem));
    }
}

std::vector<std::string> Printer::take_problems() {
    return std::exchange(problems_, {});
}

}  // namespace docview::host
