// The simulated PC wired to this process. Signals arrive through a self-pipe; the terminal is
// taken over when the PC first touches its screen and is always given back (on every return,
// at exit, on std::terminate, and while the job is stopped); keys are decoded from the
// terminal; and an idle PC waits in poll(), so an idle viewer costs no CPU. A print that waits
// for a slow printer waits in the same way, watching the terminal for the break key.
#include "host/front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/core.h"
#include "frontend/mouse_gestures.h"
#include "host/console_echo.h"
#include "host/key_decoder.h"
#include "host/printer.h"
#include "host/report.h"
#include "host/terminal_info.h"
#include "host/terminal_rescue.h"
#include "host/terminal_screen.h"
#include "image/image.h"
#include "platform/dos_sandbox.h"
#include "platform/emulated_pc.h"
#include "platform/posix_io.h"
#include "platform/sim_pc.h"

namespace docview::host {
namespace {

// ESC with nothing after it within this time is the Esc key, not the start of a sequence.
constexpr double kEscapeDelayMs = 25;

// The monotonic clock in milliseconds, the unit of the mouse gestures' settle moment.
double now_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// xterm mouse reporting: button presses, releases and drags (1002) in the SGR encoding (1006).
constexpr char kMouseOn[] = "\x1b[?1002h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1002l";
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Job control: the terminal is given back while the job is stopped, and taken again after.
constexpr int kJobSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr uint8_t kBreakKey = 0x03;  // Ctrl-C
constexpr uint8_t kEscKey = 0x1B;
constexpr size_t kReadChunk = 4096;
constexpr int kSignalExitBase = 128;
// Lines on stderr about the files a program created, before the rest are only counted.
constexpr size_t kOutcomesNamed = 3;

volatile sig_atomic_t g_end_signal = 0;
int g_signal_pipe[2] = {-1, -1};

// Only notes the signal: everything it asks for is done by the idle loop.
void note_signal(int signo) {
    int saved_errno = errno;
    bool ends = signo != SIGWINCH && signo != SIGTSTP && signo != SIGCONT;
    if (ends && g_end_signal == 0) g_end_signal = signo;
    uint8_t byte = static_cast<uint8_t>(signo);
    [[maybe_unused]] ssize_t ignored = ::write(g_signal_pipe[1], &byte, 1);
    errno = saved_errno;
}

bool end_requested() {
    return g_end_signal != 0;
}

void install_signal_handlers() {
    if (g_signal_pipe[0] < 0 && ::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("docview: pipe");
        std::exit(1);
    }
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : kEndSignals) ::sigaction(signo, &action, nullptr);
    for (int signo : kJobSignals) ::sigaction(signo, &action, nullptr);
    // A printer command or a reader of standard output that went away shows as a failed write.
    std::signal(SIGPIPE, SIG_IGN);
}

// The controlling terminal, for a screen when standard output goes elsewhere.
int open_screen_terminal(bool keys_from_terminal) {
    if (::isatty(STDOUT_FILENO)) return STDOUT_FILENO;
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return fd;
    return keys_from_terminal ? STDIN_FILENO : -1;
}

// What this process changed on its terminal, and the undoing of it, which runs once whichever
// way the program ends.
class TerminalSession {
  public:
    TerminalSession(int key_fd, int screen_fd) : key_fd_(key_fd), screen_fd_(screen_fd) {}
    ~TerminalSession() { restore(); }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Keys byte by byte, unechoed, Ctrl-C as a key; mouse reports on.
    void begin_raw_keys() {
        raw_keys_ = true;
        termios modes{};
        if (::tcgetattr(key_fd_, &modes) != 0) return;
        saved_modes_ = modes;
        bool signals_on = (modes.c_lflag & ISIG) != 0;
        suspend_key_.reset();
        if (signals_on && modes.c_cc[VSUSP] != _POSIX_VDISABLE) suspend_key_ = modes.c_cc[VSUSP];
        modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                                ICRNL | IXON);
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        // Ready to be undone before it is done, in case a signal comes between.
        mouse_on_ = screen_fd_ >= 0;
        prepare_rescue();
        ::tcsetattr(key_fd_, TCSADRAIN, &modes);
        if (mouse_on_) write_all(screen_fd_, kMouseOn, sizeof kMouseOn - 1);
    }

    void take_over(const TerminalCaps& caps, bool keys_here) {
        // A screen whose keys are read elsewhere switches its terminal's echo off as it takes
        // over: that is ready to be undone first too.
        termios before{};
        if (!keys_here && ::tcgetattr(screen_fd_, &before) == 0) prepare_rescue(&before);
        screen_ = TerminalScreen::take_over(screen_fd_, caps, keys_here);
        prepare_rescue();
    }

    // The terminal changed size: the screen is drawn anew, and left from its new last row.
    void resized() {
        if (screen_ == nullptr) return;
        screen_->resized();
        prepare_rescue();
    }

    TerminalScreen* screen() { return screen_.get(); }

    void restore() {
        give_back();
        screen_.reset();
        raw_keys_ = false;
    }

    // For a stopped job: everything as before the viewer, until resume().
    void give_back() {
        if (screen_) screen_->give_back();
        if (mouse_on_) write_all(screen_fd_, kMouseOff, sizeof kMouseOff - 1);
        mouse_on_ = false;
        if (saved_modes_) ::tcsetattr(key_fd_, TCSADRAIN, &*saved_modes_);
        saved_modes_.reset();
        prepare_rescue();
    }

    void resume() {
        if (raw_keys_) begin_raw_keys();
        if (screen_) screen_->resume();
        prepare_rescue();
    }

    // The terminal's own suspend key (Ctrl-Z unless stty says otherwise), which raw mode turns
    // into a plain byte; none when the terminal sent no signals before the viewer either.
    std::optional<uint8_t> suspend_key() const { return suspend_key_; }

  private:
    // What a fatal signal undoes, as give_back would undo it now; `screen_modes`, the modes of
    // the screen's terminal before the screen changes them.
    void prepare_rescue(const termios* screen_modes = nullptr) {
        rescue_bytes_.clear();
        TerminalRescue rescue;
        if (screen_modes != nullptr)
            rescue.modes[rescue.mode_count++] = {screen_fd_, *screen_modes};
        if (screen_) {
            rescue_bytes_ = screen_->leaving_bytes();
            if (const termios* modes = screen_->saved_modes()) {
                rescue.modes[rescue.mode_count++] = {screen_->fd(), *modes};
            }
        }
        if (mouse_on_) rescue_bytes_ += kMouseOff;
        if (saved_modes_) rescue.modes[rescue.mode_count++] = {key_fd_, *saved_modes_};
        rescue.fd = screen_fd_;
        rescue.bytes = rescue_bytes_;
        arm_terminal_rescue(rescue);
    }

    int key_fd_;
    int screen_fd_;
    std::optional<termios> saved_modes_;
    std::optional<uint8_t> suspend_key_;
    bool raw_keys_ = false;
    bool mouse_on_ = false;
    std::unique_ptr<TerminalScreen> screen_;
    std::string rescue_bytes_;
};

TerminalSession* g_session = nullptr;

void restore_terminal() {
    if (g_session != nullptr) g_session->restore();
}

// DOCVIEW_ADAPTER chooses the adapter; unset, a terminal without colours gets the monochrome
// one, whose attributes it can show (intense, underline, reverse), where colours would be lost.
PcConfig pc_config(const std::string& command_tail, bool mouse, bool colourless_terminal) {
    PcConfig config;
    config.command_tail = command_tail;
    config.work_dir = ".";
    config.mouse_installed = mouse;
    const char* adapter = std::getenv("DOCVIEW_ADAPTER");
    if (adapter != nullptr && *adapter != '\0') {
        config.ega_mono = std::strcmp(adapter, "mono") == 0;
    } else {
        config.ega_mono = colourless_terminal;
    }
    return config;
}

// The terminal's description, read before the PC is made: it decides the adapter.
Expected<TerminalCaps> look_up_terminal(int screen_fd) {
    if (screen_fd < 0) return Unexpected("no terminal");
    return load_terminal_caps(screen_fd);
}

class FrontEnd {
  public:
    FrontEnd(const DocumentImage& doc, const std::string& command_tail, ViewerProgram program)
        : doc_(doc),
          program_(program),
          keys_from_terminal_(::isatty(STDIN_FILENO) != 0),
          stdout_is_terminal_(::isatty(STDOUT_FILENO) != 0),
          screen_fd_(open_screen_terminal(keys_from_terminal_)),
          terminal_(look_up_terminal(screen_fd_)),
          pc_(pc_config(command_tail, keys_from_terminal_ && screen_fd_ >= 0,
                        terminal_.has_value() && colour_depth(*terminal_) == ColourDepth::none)),
          printer_(resolve_printer(std::getenv("DOCVIEW_PRINTER"), std::getenv("PATH")),
                   [this](int fd) { return wait_for_printer(fd); }),
          // A terminal refused is sent no mouse modes either: its shell would show them.
          session_(STDIN_FILENO, terminal_.has_value() ? screen_fd_ : -1) {}

    ~FrontEnd() {
        g_session = nullptr;
        session_.restore();
        if (screen_fd_ > STDERR_FILENO) ::close(screen_fd_);
    }
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    int run() {
        // A terminal that cannot show the PC is refused before the PC writes anything: its
        // output would otherwise reach the terminal as raw bytes, escape sequences included.
        if ((stdout_is_terminal_ || keys_from_terminal_) && !terminal_.has_value()) {
            report(terminal_.error());
            return 1;
        }
        // Tests make the emulator's limits stricter, to reach each of them in a moment.
        if (const char* limits = std::getenv("DOCVIEW_DOS_LIMITS");
            program_ == ViewerProgram::dos && limits != nullptr) {
            Expected<SandboxLimits> parsed = parse_sandbox_limits(limits);
            if (!parsed) {
                report("DOCVIEW_DOS_LIMITS: " + parsed.error());
                return 1;
            }
            dos_limits_ = *parsed;
        }
        install_signal_handlers();
        g_session = &session_;
        std::atexit(restore_terminal);
        std::set_terminate([] {
            restore_terminal();
            std::abort();
        });
        // A fault in this process or a signal that ends it gives the terminal back too. (The
        // emulator of --dos runs in a child; its crashes end only the child, which the run
        // reports.)
        install_fatal_signal_handlers();
        if (keys_from_terminal_) session_.begin_raw_keys();

        // A redirected standard output takes what the PC writes to it byte for byte. On a
        // terminal it is the PC's console: its screen, or until the PC prepares that, plain
        // text on the terminal's own screen (see draw).
        if (!stdout_is_terminal_) {
            pc_.redirect_stdout(
                [](const uint8_t* bytes, size_t count) { write_all(STDOUT_FILENO, bytes, count); });
        }
        pc_.set_screen_prepare_handler([this] { take_over_screen(); });
        pc_.set_printer_sink(
            [this](const uint8_t* bytes, size_t count) { return printer_.write(bytes, count); });
        pc_.set_idle_handler([this] { return on_idle(); });

        RunOutcome outcome = RunOutcome::ended;
        try {
            outcome = pc_.run([this] {
                if (program_ == ViewerProgram::dos) {
                    DosRunOptions options;
                    options.stop_requested = [this] { return computing_interrupted(); };
                    run_sandboxed_dos_program(pc_, doc_, options, &dos_report_, dos_limits_);
                } else {
                    Viewer viewer(doc_, pc_);
                    viewer_main(viewer);
                }
            });
        } catch (const EmulationFault& fault) {
            screen_error_ = std::string("the DOS program failed: ") + fault.what();
            abandoned_ = program_failed_ = true;
        } catch (const SandboxEnded& ended) {
            screen_error_ = ended.what();
            abandoned_ = program_failed_ = true;
        } catch (const EmulationStopped&) {
            // A signal ended a program that was computing; it is acted on below.
        }

        draw();  // the screen as the program left it
        session_.restore();
        printer_.finish(g_end_signal != 0);
        for (const std::string& problem : printer_.take_problems()) {
            report(problem);
        }
        // A program that failed is reported by its failure alone: what it was refused and the
        // files it left unwritten are no news then.
        std::string refused = program_failed_ ? "" : refusal_summary(dos_report_, doc_);
        if (!refused.empty()) {
            report(refused);
        }
        report_file_outcomes();
        if (!screen_error_.empty()) report(screen_error_);
        if (int signo = g_end_signal; signo != 0) {
            std::fflush(stderr);
            std::signal(signo, SIG_DFL);
            std::raise(signo);
            return kSignalExitBase + signo;
        }
        if (abandoned_) return 1;
        return outcome == RunOutcome::ended ? pc_.return_code().value_or(0) : 0;
    }

  private:
    enum class ReadResult : uint8_t { nothing, fed, ended };

    // One line for each file the program created (only those written, when it failed), the
    // first kOutcomesNamed of them, then how many more there were.
    void report_file_outcomes() {
        std::vector<FileOutcome> files;
        for (const FileOutcome& file : pc_.file_outcomes()) {
            if (file.written || !program_failed_) files.push_back(file);
        }
        for (size_t i = 0; i < files.size() && i < kOutcomesNamed; ++i) {
            report(describe(files[i]));
        }
        if (files.size() > kOutcomesNamed) {
            std::fprintf(stderr, "docview: and %zu more files created\n",
                         files.size() - kOutcomesNamed);
        }
    }

    void take_over_screen() {
        if (screen_fd_ < 0) return;  // no terminal anywhere: the PC runs without a display
        if (!terminal_.has_value()) {
            // Only the controlling terminal, neither keys nor output: the PC runs unseen.
            screen_error_ = terminal_.error();
            return;
        }
        session_.take_over(*terminal_, keys_from_terminal_);
        console_echoed_ = pc_.console_output().size();  // the PC's cells show the rest
    }

    void draw() {
        TerminalScreen* screen = session_.screen();
        if (screen != nullptr) {
            screen->draw(pc_);
        } else if (stdout_is_terminal_) {
            echo_console();
        }
        if (pc_.beeps() > beeps_rung_) {
            beeps_rung_ = pc_.beeps();
            if (screen != nullptr) {
                screen->bell();
            } else if (screen_fd_ >= 0) {
                write_all(screen_fd_, "\a", 1);
            }
        }
    }

    // Console output of a PC that has not prepared its screen, shown on the terminal's own.
    void echo_console() {
        const std::vector<uint8_t>& written = pc_.console_output();
        if (written.size() == console_echoed_) return;
        std::string text = console_echo_.text(std::span(written).subspan(console_echoed_));
        console_echoed_ = written.size();
        write_all(screen_fd_, text.data(), text.size());
    }

    // The PC waits with nothing pending: show it, then sleep until the terminal or a signal
    // has something. False: no input will ever come, or the program is asked to end.
    bool on_idle() {
        printer_.end_job();  // a print run is complete by the time the viewer waits again
        draw();
        if (input_ended_ || abandoned_) return false;
        for (;;) {
            if (end_requested()) return false;
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
            int ready = ::poll(fds, 2, wait_timeout_ms());
            if (ready < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (ready == 0) {
                if (mouse_.settle(now_ms(), pc_)) return true;
                if (feed(decoder_.flush())) return true;
                continue;
            }
            if (fds[1].revents != 0) take_signals();
            if (fds[0].revents != 0) {
                ReadResult result = read_keys();
                if (result == ReadResult::fed) return true;
                if (result == ReadResult::ended) return false;
            }
        }
    }

    // How long the terminal may be waited for: without limit, unless a lone Esc or a held-back
    // mouse press is waiting for what follows it.
    int wait_timeout_ms() const {
        std::optional<double> due = mouse_.due_ms();
        if (decoder_.holding()) {
            double escape_due = held_since_ms_ + kEscapeDelayMs;
            if (!due || escape_due < *due) due = escape_due;
        }
        if (!due) return -1;
        double ms = std::ceil(*due - now_ms());
        return ms > 0 ? static_cast<int>(ms) : 0;
    }

    // `break_seen`, when given, is set when the keys read hold the break key.
    ReadResult read_keys(bool* break_seen = nullptr) {
        char buffer[kReadChunk];
        ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return ReadResult::nothing;
        if (got <= 0) {
            input_ended_ = true;
            return feed(decoder_.flush()) ? ReadResult::fed : ReadResult::ended;
        }
        size_t count = static_cast<size_t>(got);
        if (!keys_from_terminal_) {
            // Redirected input is what DOS reads: bytes as they stand, 0 then a scan code.
            auto bytes = std::span(reinterpret_cast<const uint8_t*>(buffer), count);
            if (break_seen != nullptr) {
                for (size_t i = 0; i < count; ++i) {
                    *break_seen |= bytes[i] == kBreakKey && (i == 0 || bytes[i - 1] != 0);
                }
            }
            pc_.type_bytes(bytes);
            return ReadResult::fed;
        }
        std::vector<InputEvent> events = decoder_.feed(std::string_view(buffer, count));
        if (decoder_.holding()) held_since_ms_ = now_ms();
        if (break_seen != nullptr) {
            for (const InputEvent& event : events) {
                *break_seen |= event == InputEvent::character(kBreakKey);
            }
        }
        return feed(events) ? ReadResult::fed : ReadResult::nothing;
    }

    // A print waits for the printer to take more. Meanwhile the terminal is watched as when
    // idle: signals are acted on, keys are queued for the viewer, and the break key ends the
    // program, as DOS ends a program on Ctrl-C during printer output. False: give up the write.
    bool wait_for_printer(int printer_fd) {
        for (;;) {
            if (end_requested()) return false;
            bool watch_keys = !input_ended_;
            pollfd fds[3] = {
                {printer_fd, POLLOUT, 0}, {g_signal_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            int ready = ::poll(fds, watch_keys ? 3 : 2, -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (fds[1].revents != 0) take_signals();
            if (watch_keys && fds[2].revents != 0) {
                bool break_seen = false;
                read_keys(&break_seen);
                if (break_seen) pc_.break_program();
            }
            if (fds[0].revents != 0) return true;
        }
    }

    // Asked between slices of a DOS program that computes, which reads no keys meanwhile: a
    // noted signal ends it, keys typed on the terminal are queued for when it reads them, and
    // the break key ends it as DOS ends a program on Ctrl-C. The terminal's Ctrl-C sends no
    // signal in raw mode, so without this only a signal from elsewhere would stop a program
    // that keeps asking for services (a port, the video BIOS) and never for a key.
    bool computing_interrupted() {
        if (end_requested()) return true;
        if (stdout_is_terminal_ && session_.screen() == nullptr) echo_console();
        if (!keys_from_terminal_ || input_ended_) return false;
        pollfd keys = {STDIN_FILENO, POLLIN, 0};
        if (::poll(&keys, 1, 0) > 0) {
            bool break_seen = false;
            read_keys(&break_seen);
            if (break_seen) pc_.break_program();
        }
        return false;
    }

    bool feed(const std::vector<InputEvent>& events) {
        // While the screen is too small to show the PC, keys would act blind: only Esc passes.
        TerminalScreen* screen = session_.screen();
        bool only_esc = screen != nullptr && screen->too_small();
        std::optional<uint8_t> suspend = session_.suspend_key();
        for (const InputEvent& event : events) {
            if (suspend && event == InputEvent::character(*suspend)) {
                // The job stops as the terminal would stop it, through the SIGTSTP handling.
                ::kill(0, SIGTSTP);
                continue;
            }
            if (only_esc && !(event == InputEvent::character(kEscKey))) continue;
            if (event.kind == InputEvent::Kind::key) {
                mouse_.before_key(pc_);
                pc_.type_bytes(std::span(event.key.data(), event.key_length));
            } else {
                apply_mouse(event.mouse);
            }
        }
        return !events.empty();
    }

    // A terminal mouse report as the gesture it is.
    void apply_mouse(const MouseReport& report) {
        using Action = MouseReport::Action;
        switch (report.action) {
            case Action::press:
                mouse_.press(report.button, report.row, now_ms(), pc_);
                return;
            case Action::release:
                mouse_.release(report.button, pc_);
                return;
            case Action::motion:
                mouse_.move_to(report.row, pc_);
                return;
            case Action::wheel_up:
                mouse_.wheel(-1, pc_);
                return;
            case Action::wheel_down:
                mouse_.wheel(1, pc_);
                return;
        }
    }

    void take_signals() {
        uint8_t signals[64];
        bool resized = false;
        bool stop = false;
        ssize_t got = 0;
        while ((got = ::read(g_signal_pipe[0], signals, sizeof signals)) > 0) {
            for (ssize_t i = 0; i < got; ++i) {
                resized |= signals[i] == SIGWINCH || signals[i] == SIGCONT;
                stop |= signals[i] == SIGTSTP;
            }
        }
        if (stop && !end_requested()) {
            stop_job();
            resized = true;
        }
        TerminalScreen* screen = session_.screen();
        if (resized && screen != nullptr) {
            session_.resized();
            screen->draw(pc_);
        }
    }

    // SIGTSTP: the terminal as it was before the viewer, mouse reporting off with the rest,
    // then the job stops; SIGCONT brings all of it back.
    void stop_job() {
        session_.give_back();
        std::signal(SIGTSTP, SIG_DFL);
        std::raise(SIGTSTP);  // stops here until continued
        struct sigaction action {};
        action.sa_handler = note_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTSTP, &action, nullptr);
        session_.resume();
    }

    const DocumentImage& doc_;
    ViewerProgram program_;
    bool keys_from_terminal_;
    bool stdout_is_terminal_;
    int screen_fd_;
    Expected<TerminalCaps> terminal_;
    SimPc pc_;
    Printer printer_;
    TerminalSession session_;
    KeyDecoder decoder_;
    frontend::MouseGestures mouse_;
    double held_since_ms_ = 0;  // when the decoder began to hold an unfinished sequence
    int beeps_rung_ = 0;
    ConsoleEcho console_echo_{user_locale_is_utf8()};
    size_t console_echoed_ = 0;  // bytes of the PC's console output shown so far
    bool input_ended_ = false;
    bool abandoned_ = false;
    bool program_failed_ = false;  // the DOS program faulted or crashed the emulator
    std::string screen_error_;
    DosRunReport dos_report_;
    SandboxLimits dos_limits_;
};

}  // namespace

int run_viewer(const DocumentImage& doc, const std::string& command_tail, ViewerProgram program) {
    FrontEnd front_end(doc, command_tail, program);
    return front_end.run();
}

}  // namespace docview::host
