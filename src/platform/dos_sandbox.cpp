// The DOS program's child process and this side of it. Every service the program calls is a
// request on a socket: calls that answer nothing are batched and sent with the next call that
// answers something, so a page of video memory costs one exchange, not thousands. The child is
// forked with nothing but its end of the socket, loads the emulator, limits itself and installs
// its system-call filter before the program's first instruction runs.
#include "platform/dos_sandbox.h"

#include <poll.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_io.h"

namespace docview {
namespace {

// Requests, child to parent. Up to `terminate` nothing is answered.
enum class Op : uint8_t {
    cursor_shape = 1,
    cursor_position,
    scroll,
    char_attr,
    char_only,
    border,
    display_output,
    port_out,
    video_write,
    video_cell,
    video_fill,
    refused,
    fault,
    terminate,
    // Answered with a Reply.
    read_cursor,
    direct_input,
    console_input,
    input_status,
    create,
    close,
    write,
    mouse_reset,
    mouse_press,
    mouse_motion,
    video_read,
    slice,
    last = slice,
};

constexpr size_t kArgs = 6;
struct Request {
    Op op{};
    uint8_t unused = 0;
    uint16_t arg[kArgs] = {};
    uint16_t payload_bytes = 0;  // bytes that follow the request
};
static_assert(sizeof(Request) == 16);

struct Reply {
    uint16_t value[4] = {};
    uint8_t ok = 0;  // carry clear; for `slice`: stop
    uint8_t unused[7] = {};
};
static_assert(sizeof(Reply) == 16);

// The longest text a request carries besides a write: a name, a refusal, a fault.
constexpr size_t kMostTextBytes = 1024;
// Batched requests go out once this many bytes wait.
constexpr size_t kFlushBytes = 1 << 16;
constexpr size_t kReadBufferBytes = 1 << 16;
// How long the child may keep silent before the run is asked whether to stop; and how often,
// silent or not, its CPU time and memory are looked at.
constexpr int kSilenceCheckMs = 100;
constexpr int64_t kWatchMs = 100;
constexpr uint16_t kAccessDenied = 5;
// Each answered request costs an exchange with the child, far more than an instruction: a
// program that asks this many times without reading a key is a runaway, as one that runs
// kRunawayInstructions is. The viewer asks a few thousand times at most (a print of the largest
// build, a write per line).
constexpr uint64_t kMostAnswersPerKey = 1'000'000;
// Each request is at least one instruction of the program, so one that sends more than
// kRunawayInstructions of them without reading a key is a runaway too, even should it bypass
// the emulator's own count.
constexpr uint64_t kMostRequestsPerKey = kRunawayInstructions;
// A crash of the child counts as running out of memory when its address space has no room left
// for this part of its allowance, nor for kLeastMemoryProbeBytes (more than the C library asks
// the system for when its heap cannot grow).
constexpr uint64_t kMemoryProbeShare = 8;
constexpr uint64_t kLeastMemoryProbeBytes = uint64_t{2} << 20;

// The page that the child shares with this process: where its program is, and whether it ran
// out of memory, both still there after the child has died.
struct SharedState {
    DosPosition position;
    volatile sig_atomic_t out_of_memory = 0;
    // The child's anonymous memory in RAM once the emulator is ready, set before the program runs.
    volatile uint64_t anonymous_bytes_at_start = 0;
    volatile sig_atomic_t started = 0;
};

// Where the program is, for a message: "at 0FA0:061B", or before its first instruction.
std::string where(const DosPosition& position) {
    return position.linear_address == 0 ? "before the program started" : "at " + describe(position);
}

std::string memory_used_up(const SandboxLimits& limits, const DosPosition& position) {
    return "the build's DOS program used up the emulator's " +
           std::to_string(limits.memory_bytes >> 20) + " MiB of memory " + where(position);
}

// A process's memory from /proc/PID/statm: its address space, and the part of it in RAM that
// is its own (anonymous: the heap, and the emulator's translated code), not mapped from files.
struct MemoryUse {
    uint64_t address_space_bytes = 0;
    uint64_t anonymous_bytes = 0;
};
std::optional<MemoryUse> memory_use(const std::string& statm_path) {
    std::ifstream statm(statm_path);
    uint64_t size = 0;
    uint64_t resident = 0;
    uint64_t shared = 0;
    if (!(statm >> size >> resident >> shared)) return std::nullopt;
    const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    return MemoryUse{size * page, (resident - std::min(shared, resident)) * page};
}

// "1 second", "20 seconds".
std::string seconds(unsigned count) {
    return std::to_string(count) + (count == 1 ? " second" : " seconds");
}

bool read_all(int fd, void* data, size_t count) {
    auto* at = static_cast<uint8_t*>(data);
    while (count > 0) {
        ssize_t got = ::read(fd, at, count);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

// --- The child ---------------------------------------------------------------------------------

// The PC as the child sees it: each service a request to the parent, but for those that only
// read the machine's fixed make-up or its status port, which the child's copy of the PC (made
// by the fork) answers as the parent's would, without an exchange.
class RemotePc final : public Services {
  public:
    RemotePc(int fd, SimPc& local) : fd_(fd), local_(local) {}

    void set_cursor_shape(uint8_t start_line, uint8_t end_line) override {
        post(Op::cursor_shape, {start_line, end_line});
    }
    void set_cursor_position(uint8_t row, uint8_t col) override {
        post(Op::cursor_position, {row, col});
    }
    CursorInfo read_cursor() override {
        Reply reply = ask(Op::read_cursor, {});
        return {static_cast<uint8_t>(reply.value[0]), static_cast<uint8_t>(reply.value[1]),
                static_cast<uint8_t>(reply.value[2]), static_cast<uint8_t>(reply.value[3])};
    }
    void scroll_up_window(uint8_t lines, uint8_t top_row, uint8_t left_col, uint8_t bottom_row,
                          uint8_t right_col, uint8_t attr) override {
        post(Op::scroll, {lines, top_row, left_col, bottom_row, right_col, attr});
    }
    void write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) override {
        post(Op::char_attr, {ch, attr, count});
    }
    void write_char_only(uint8_t ch, uint16_t count) override { post(Op::char_only, {ch, count}); }
    void set_border_colour(uint8_t colour) override { post(Op::border, {colour}); }
    uint16_t ega_information(uint16_t bx) override { return local_.ega_information(bx); }
    uint16_t equipment_list() override { return local_.equipment_list(); }
    void display_output(uint8_t ch) override { post(Op::display_output, {ch}); }
    uint8_t direct_console_input() override { return byte(ask(Op::direct_input, {})); }
    uint8_t console_input() override { return byte(ask(Op::console_input, {})); }
    uint8_t standard_input_status() override { return byte(ask(Op::input_status, {})); }
    std::optional<uint16_t> create_file(const char* name, uint16_t attributes) override {
        Reply reply = ask(Op::create, {attributes}, name, std::strlen(name));
        if (reply.ok == 0) return std::nullopt;
        return reply.value[0];
    }
    bool close_file(uint16_t handle) override { return ask(Op::close, {handle}).ok != 0; }
    WriteResult write_handle(uint16_t handle, const uint8_t* bytes, uint16_t count) override {
        Reply reply = ask(Op::write, {handle}, bytes, count);
        return {reply.ok != 0, reply.value[0]};
    }
    [[noreturn]] void terminate(uint8_t return_code) override {
        post(Op::terminate, {return_code});
        wait_for_the_end();
    }
    uint8_t command_tail_byte(uint8_t index) override { return local_.command_tail_byte(index); }
    MouseReset mouse_reset() override {
        Reply reply = ask(Op::mouse_reset, {});
        return {reply.value[0], reply.value[1]};
    }
    ButtonPress mouse_button_press(uint16_t button) override {
        Reply reply = ask(Op::mouse_press, {button});
        return {reply.value[0], reply.value[1], reply.value[2], reply.value[3]};
    }
    Motion mouse_motion() override {
        Reply reply = ask(Op::mouse_motion, {});
        return {static_cast<int16_t>(reply.value[0]), static_cast<int16_t>(reply.value[1])};
    }
    uint8_t port_in(uint16_t port) override { return local_.port_in(port); }
    void port_out(uint16_t port, uint8_t value) override { post(Op::port_out, {port, value}); }
    void video_write(uint16_t segment, uint16_t offset, uint8_t value) override {
        post(Op::video_write, {segment, offset, value});
    }
    uint8_t video_read(uint16_t segment, uint16_t offset) override {
        return byte(ask(Op::video_read, {segment, offset}));
    }
    void video_write_cell(uint16_t segment, uint16_t offset, uint8_t ch, uint8_t attr) override {
        post(Op::video_cell, {segment, offset, ch, attr});
    }
    void video_fill(uint16_t segment, uint16_t offset, uint16_t cells, uint8_t ch,
                    uint8_t attr) override {
        post(Op::video_fill, {segment, offset, cells, ch, attr});
    }

    void refused(const std::string& what) { post(Op::refused, {}, what.data(), text(what)); }
    // Between slices: true when the run is to stop.
    bool slice_ended(uint64_t instructions) {
        return ask(Op::slice, {}, &instructions, sizeof instructions).ok != 0;
    }
    [[noreturn]] void fault(const std::string& why) {
        post(Op::fault, {}, why.data(), text(why));
        wait_for_the_end();
    }

  private:
    static uint8_t byte(const Reply& reply) { return static_cast<uint8_t>(reply.value[0]); }
    static size_t text(const std::string& s) { return std::min(s.size(), kMostTextBytes); }

    void post(Op op, std::initializer_list<uint16_t> args, const void* payload = nullptr,
              size_t bytes = 0) {
        Request request;
        request.op = op;
        std::copy(args.begin(), args.end(), request.arg);
        request.payload_bytes = static_cast<uint16_t>(bytes);
        auto* head = reinterpret_cast<const uint8_t*>(&request);
        out_.insert(out_.end(), head, head + sizeof request);
        auto* body = static_cast<const uint8_t*>(payload);
        if (bytes > 0) out_.insert(out_.end(), body, body + bytes);
        if (out_.size() >= kFlushBytes) flush();
    }
    Reply ask(Op op, std::initializer_list<uint16_t> args, const void* payload = nullptr,
              size_t bytes = 0) {
        post(op, args, payload, bytes);
        flush();
        Reply reply;
        if (!read_all(fd_, &reply, sizeof reply)) ::_exit(0);  // the parent has gone
        return reply;
    }
    void flush() {
        if (!write_all(fd_, out_.data(), out_.size())) ::_exit(0);
        out_.clear();
    }
    // The parent ends the run and this process with it.
    [[noreturn]] void wait_for_the_end() {
        flush();
        uint8_t ignored = 0;
        while (::read(fd_, &ignored, 1) > 0) {
        }
        ::_exit(0);
    }

    int fd_;
    SimPc& local_;
    std::vector<uint8_t> out_;
};

// Signals are the parent's to act on: the child ignores those that end the viewer (the parent
// ends the child), keeps the default for the rest (a crash ends it, a stop stops it with the
// job), and has none of the parent's handlers.
void reset_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int signo = 1; signo < NSIG; ++signo) {
        bool ignored = signo == SIGINT || signo == SIGTERM || signo == SIGHUP || signo == SIGQUIT;
        action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        ::sigaction(signo, &action, nullptr);  // fails harmlessly for SIGKILL, SIGSTOP
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Every descriptor but the socket is closed.
void keep_only(int fd) {
    if (fd > 0) ::close_range(0, static_cast<unsigned>(fd) - 1, 0);
    ::close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
}

// "" when the limits are set, else what failed. The address space is limited here; the emulator
// has reserved its gigabyte for translated code by now, which fills as the program runs, so the
// memory in RAM is watched by the parent against the same allowance, from what it is now.
std::string limit_resources(const SandboxLimits& limits, SharedState* shared) {
    std::optional<MemoryUse> held = memory_use("/proc/self/statm");
    if (!held) return "cannot read the emulator's memory size";
    shared->anonymous_bytes_at_start = held->anonymous_bytes;
    shared->started = 1;
    const uint64_t most = held->address_space_bytes + limits.memory_bytes;
    rlimit memory{most, most};
    rlimit cpu{limits.cpu_seconds, limits.cpu_seconds + 1};
    rlimit none{0, 0};
    if (::setrlimit(RLIMIT_AS, &memory) != 0 || ::setrlimit(RLIMIT_CPU, &cpu) != 0 ||
        ::setrlimit(RLIMIT_CORE, &none) != 0 || ::setrlimit(RLIMIT_FSIZE, &none) != 0) {
        return "cannot limit the emulator: " + errno_text();
    }
    return "";
}

// Reading and writing the socket, memory calls and exit, and the few calls of abort() (which the
// emulator calls on code it cannot translate) and of the C++ runtime (a signal stack asked for
// before a throw, a wake-up after a one-time initialisation) and the return from the crash
// handler (watch_for_memory_at_crash); any other system call kills the
// process. The emulator also reads the clock now and then: a dynamically linked docview does it
// without a system call, but the shared libc that the statically linked one loads with the
// emulator makes a real one. "" when the filter is in place, else what failed.
std::string confine(int fd) {
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (filter == nullptr) return "cannot make the emulator's system-call filter";
    const auto socket = static_cast<scmp_datum_t>(fd);
    const scmp_arg_cmp on_socket{0, SCMP_CMP_EQ, socket, 0};
    const scmp_arg_cmp elsewhere{0, SCMP_CMP_NE, socket, 0};
    const scmp_arg_cmp abort_signal{2, SCMP_CMP_EQ, static_cast<scmp_datum_t>(SIGABRT), 0};
    bool made =
        ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(read), 1, on_socket) == 0 &&
        ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, on_socket) == 0 &&
        // The emulator's last words before it aborts go to a standard error that the
        // child does not have: they fail, and the abort follows.
        ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EBADF), SCMP_SYS(write), 1, elsewhere) == 0;
    for (int call : {SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
                     SCMP_SYS(madvise), SCMP_SYS(brk), SCMP_SYS(futex), SCMP_SYS(sigaltstack),
                     SCMP_SYS(exit), SCMP_SYS(exit_group)}) {
        made = made && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    }
    for (int call : {SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(getpid),
                     SCMP_SYS(gettid), SCMP_SYS(gettimeofday), SCMP_SYS(clock_gettime)}) {
        made = made && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    }
    made =
        made && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, abort_signal) == 0;
    made = made && ::seccomp_load(filter) == 0;
    ::seccomp_release(filter);
    return made ? "" : "cannot install the emulator's system-call filter";
}

// In the child, for its crash handler: the shared page, and how much room for memory must be
// left for a crash not to count as running out of it.
SharedState* g_shared = nullptr;
size_t g_memory_probe_bytes = 0;

// A crash of the emulator (a fault, or an abort) that comes when memory has run out is told
// apart from the others by a probe of the address space, with nothing but mmap and munmap. The
// handler is used once (SA_RESETHAND): a fault happens again as its instruction runs again, this
// time fatal, and an abort is raised again.
extern "C" void note_memory_at_crash(int signo) {
    void* probe = ::mmap(nullptr, g_memory_probe_bytes, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) {
        g_shared->out_of_memory = 1;
    } else {
        ::munmap(probe, g_memory_probe_bytes);
    }
    if (signo == SIGABRT) ::raise(SIGABRT);
}

void watch_for_memory_at_crash(SharedState* shared, const SandboxLimits& limits) {
    g_shared = shared;
    g_memory_probe_bytes = static_cast<size_t>(
        std::max(limits.memory_bytes / kMemoryProbeShare, kLeastMemoryProbeBytes));
    struct sigaction action {};
    action.sa_handler = note_memory_at_crash;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGSEGV, SIGBUS, SIGABRT}) ::sigaction(signo, &action, nullptr);
}

[[noreturn]] void run_child(int fd, SimPc& local, const DocumentImage& build,
                            const DosRunOptions& options, SharedState* shared,
                            const SandboxLimits& limits) {
    reset_signals();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    keep_only(fd);
    RemotePc remote(fd, local);
    DosRunReport report;
    DosRunOptions child_options;
    child_options.max_instructions_between_services = options.max_instructions_between_services;
    child_options.position = options.position;
    child_options.stop_requested = [&] { return remote.slice_ended(report.instructions); };
    child_options.on_refusal = [&](const std::string& what) { remote.refused(what); };
    try {
        DosProgram program(remote, build, child_options, report);
        if (std::string why = limit_resources(limits, shared); !why.empty()) remote.fault(why);
        watch_for_memory_at_crash(shared, limits);
        if (std::string why = confine(fd); !why.empty()) remote.fault(why);
        program.run();
    } catch (const EmulationFault& fault) {
        remote.fault(fault.what());
    } catch (const EmulationStopped&) {
        // The parent asked for the stop and has already ended the run.
    } catch (const std::bad_alloc&) {
        // Told as a crash at the limit is: nothing more may be allocated to say it.
        shared->out_of_memory = 1;
        ::_exit(1);
    }
    ::_exit(0);
}

// --- The parent --------------------------------------------------------------------------------

// A text from the child, fit for a message: only printable ASCII.
std::string tame(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t byte : bytes)
        out.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
    return out;
}

// The child process, killed and reaped when this goes.
class Child {
  public:
    Child(pid_t pid, int fd, const SharedState* shared, const SandboxLimits& limits)
        : pid_(pid), fd_(fd), shared_(shared), limits_(limits) {}
    ~Child() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            reap();
        }
        ::close(fd_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int fd() const { return fd_; }

    // The child's anonymous memory in RAM beyond what it held when the program started; 0
    // before then, or when it cannot be read.
    uint64_t anonymous_bytes_grown() const {
        if (shared_->started == 0) return 0;
        std::optional<MemoryUse> use = memory_use("/proc/" + std::to_string(pid_) + "/statm");
        const uint64_t at_start = shared_->anonymous_bytes_at_start;
        if (!use || use->anonymous_bytes < at_start) return 0;
        return use->anonymous_bytes - at_start;
    }

    // The CPU time the child has used so far, in seconds; 0 when it cannot be read.
    double cpu_seconds() const {
        clockid_t clock{};
        timespec used{};
        if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &used) != 0) {
            return 0;
        }
        return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    }

    // The child has closed its end: what ended it, in one line.
    std::string why_it_ended() {
        int status = reap();
        const DosPosition& position = shared_->position;
        if (shared_->out_of_memory != 0) return memory_used_up(limits_, position);
        const std::string at = where(position);
        if (WIFSIGNALED(status)) {
            int signo = WTERMSIG(status);
            std::string signal_name = ::strsignal(signo);
            switch (signo) {
                case SIGXCPU:
                    return "the build's DOS program used up the emulator's " +
                           seconds(limits_.cpu_seconds) + " of CPU time " + at;
                case SIGSYS:
                    return "the build's DOS program made the emulator call the system, which it "
                           "may not, " +
                           at;
                case SIGSEGV:
                case SIGBUS:
                case SIGILL:
                case SIGFPE:
                case SIGABRT:
                case SIGTRAP:
                    return "the build's DOS program crashed the emulator " + at + " (" +
                           signal_name + ")";
                default:
                    return "the emulator's process was ended from outside " + at + " (" +
                           signal_name + ")";
            }
        }
        return "the emulator ended unexpectedly " + at + " (exit code " +
               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    }

  private:
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return status;
    }

    pid_t pid_;
    int fd_;
    const SharedState* shared_;
    const SandboxLimits& limits_;
    bool reaped_ = false;
};

// The page shared with the child.
class SharedPage {
  public:
    SharedPage() {
        void* page = ::mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) throw EmulationFault("cannot share memory with the emulator");
        state_ = new (page) SharedState{};
    }
    ~SharedPage() { ::munmap(state_, sizeof(SharedState)); }
    SharedPage(const SharedPage&) = delete;
    SharedPage& operator=(const SharedPage&) = delete;
    SharedState* get() const { return state_; }

  private:
    SharedState* state_ = nullptr;
};

// Serves the child's requests from the PC until the run ends; leaves only by throwing.
class Server {
  public:
    Server(SimPc& pc, const DocumentImage& build, const DosRunOptions& options,
           DosRunReport& report, Child& child, const SandboxLimits& limits)
        : pc_(pc),
          build_(build),
          options_(options),
          report_(report),
          child_(child),
          limits_(limits),
          most_bytes_(most_viewer_output_bytes(build)),
          in_(kReadBufferBytes) {}

    [[noreturn]] void serve() {
        for (;;) {
            Request request;
            if (!take(&request, sizeof request)) throw SandboxEnded(child_.why_it_ended());
            if (request.op < Op::cursor_shape || request.op > Op::last ||
                request.payload_bytes > (request.op == Op::write ? 0xFFFF : kMostTextBytes)) {
                throw SandboxEnded("the build's DOS program broke the emulator's requests");
            }
            if (++requests_since_key_ > kMostRequestsPerKey) {
                throw EmulationFault(
                    "the program asked for more than " + std::to_string(kMostRequestsPerKey) +
                    " services without reading a key, at " + describe(*options_.position));
            }
            payload_.resize(request.payload_bytes);
            if (!take(payload_.data(), payload_.size())) {
                throw SandboxEnded(child_.why_it_ended());
            }
            serve(request);
        }
    }

  private:
    // Reads through a buffer: a page of video writes arrives in one read. While the child keeps
    // silent, the run is asked now and then whether to stop, as between slices: a child that
    // hangs or is stopped cannot hold docview.
    bool take(void* out, size_t count) {
        auto* at = static_cast<uint8_t*>(out);
        while (count > 0) {
            if (in_at_ == in_end_) {
                pollfd ready = {child_.fd(), POLLIN, 0};
                int polled = ::poll(&ready, 1, kSilenceCheckMs);
                if (polled <= 0) {
                    if (polled < 0 && errno != EINTR) return false;
                    watch();
                    if (options_.stop_requested && options_.stop_requested()) {
                        throw EmulationStopped("the DOS program was stopped at " +
                                               describe(*options_.position));
                    }
                    continue;
                }
                ssize_t got = ::read(child_.fd(), in_.data(), in_.size());
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return false;
                in_at_ = 0;
                in_end_ = static_cast<size_t>(got);
                if (monotonic_ms() - watched_at_ms_ >= kWatchMs) watch();
            }
            size_t piece = std::min(count, in_end_ - in_at_);
            std::memcpy(at, in_.data() + in_at_, piece);
            in_at_ += piece;
            at += piece;
            count -= piece;
        }
        return true;
    }

    void answer(std::initializer_list<uint16_t> values, bool ok = true) {
        Reply reply;
        std::copy(values.begin(), values.end(), reply.value);
        reply.ok = ok ? 1 : 0;
        if (!write_all(child_.fd(), &reply, sizeof reply)) {
            throw SandboxEnded(child_.why_it_ended());
        }
    }

    static uint8_t u8(uint16_t value) { return static_cast<uint8_t>(value); }

    void serve(const Request& r) {
        const uint16_t* a = r.arg;
        switch (r.op) {
            case Op::cursor_shape:
                return pc_.set_cursor_shape(u8(a[0]), u8(a[1]));
            case Op::cursor_position:
                return pc_.set_cursor_position(u8(a[0]), u8(a[1]));
            case Op::scroll:
                return pc_.scroll_up_window(u8(a[0]), u8(a[1]), u8(a[2]), u8(a[3]), u8(a[4]),
                                            u8(a[5]));
            case Op::char_attr:
                return pc_.write_char_attr(u8(a[0]), u8(a[1]), a[2]);
            case Op::char_only:
                return pc_.write_char_only(u8(a[0]), a[1]);
            case Op::border:
                return pc_.set_border_colour(u8(a[0]));
            case Op::display_output:
                return pc_.display_output(u8(a[0]));
            case Op::port_out:
                return pc_.port_out(a[0], u8(a[1]));
            case Op::video_write:
                return pc_.video_write(a[0], a[1], u8(a[2]));
            case Op::video_cell:
                return pc_.video_write_cell(a[0], a[1], u8(a[2]), u8(a[3]));
            case Op::video_fill:
                return pc_.video_fill(a[0], a[1], a[2], u8(a[3]), u8(a[4]));
            case Op::refused:
                return refuse(tame(payload_));
            case Op::fault:
                throw EmulationFault(tame(payload_));
            case Op::terminate:
                return pc_.terminate(u8(a[0]));
            default:
                return serve_with_answer(r);
        }
    }

    void serve_with_answer(const Request& r) {
        if (++answered_since_key_ > kMostAnswersPerKey) {
            throw EmulationFault(
                "the program asked for more than " + std::to_string(kMostAnswersPerKey) +
                " answers without reading a key, at " + describe(*options_.position));
        }
        const uint16_t* a = r.arg;
        switch (r.op) {
            case Op::read_cursor: {
                CursorInfo cursor = pc_.read_cursor();
                return answer({cursor.start_line, cursor.end_line, cursor.row, cursor.col});
            }
            case Op::direct_input:
                return answer({key_taken(pc_.direct_console_input())});
            case Op::console_input:
                return answer({key_taken(pc_.console_input())});
            case Op::input_status:
                return answer({pc_.standard_input_status()});
            case Op::create:
                return create(a[0]);
            case Op::close:
                open_bytes_.erase(a[0]);
                return answer({}, pc_.close_file(a[0]));
            case Op::write:
                return write(a[0]);
            case Op::mouse_reset: {
                MouseReset reset = pc_.mouse_reset();
                return answer({reset.status, reset.buttons});
            }
            case Op::mouse_press: {
                ButtonPress press = pc_.mouse_button_press(a[0]);
                if (press.press_count != 0) input_taken();
                return answer({press.button_state, press.press_count, press.x, press.y});
            }
            case Op::mouse_motion: {
                Motion motion = pc_.mouse_motion();
                if (motion.horizontal != 0 || motion.vertical != 0) input_taken();
                return answer({static_cast<uint16_t>(motion.horizontal),
                               static_cast<uint16_t>(motion.vertical)});
            }
            case Op::video_read:
                return answer({pc_.video_read(a[0], a[1])});
            case Op::slice: {
                uint64_t instructions = 0;
                if (payload_.size() == sizeof instructions) {
                    std::memcpy(&instructions, payload_.data(), sizeof instructions);
                }
                report_.instructions = instructions;
                watch();
                if (options_.stop_requested && options_.stop_requested()) {
                    throw EmulationStopped("the DOS program was stopped at " +
                                           describe(*options_.position));
                }
                return answer({}, false);
            }
            default:
                throw SandboxEnded("the build's DOS program broke the emulator's requests");
        }
    }

    // A key read starts a new allowance of creates and of printing, as a new question answered
    // does in the viewer.
    uint16_t key_taken(uint8_t key) {
        requests_since_key_ = 0;
        answered_since_key_ = 0;
        creates_since_key_ = 0;
        printed_since_key_ = 0;
        input_taken();
        return key;
    }
    // Input of any kind starts the CPU time allowance again, as it does the emulator's count.
    void input_taken() { cpu_at_input_ = child_.cpu_seconds(); }

    static int64_t monotonic_ms() {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    }

    // The child's CPU time since input, and its memory: a program whose code the emulator
    // translates anew at every step fills the emulator's buffer of translated code at tens of
    // megabytes a second, which no limit of the child's own sees.
    void watch() {
        watched_at_ms_ = monotonic_ms();
        if (child_.cpu_seconds() - cpu_at_input_ > limits_.cpu_seconds_per_key) {
            throw EmulationFault(
                "the program computed for more than " + seconds(limits_.cpu_seconds_per_key) +
                " of CPU time without reading a key, at " + describe(*options_.position));
        }
        if (child_.anonymous_bytes_grown() > limits_.memory_bytes) {
            throw SandboxEnded(memory_used_up(limits_, *options_.position));
        }
    }

    void refuse(const std::string& what) {
        report_.refuse(what);
        if (options_.on_refusal) options_.on_refusal(what);
    }

    // The child has checked the name already; it is checked here again, where the disk is.
    void create(uint16_t attributes) {
        std::string name(payload_.begin(), payload_.end());
        if (!may_create(build_, name)) {
            refuse("create \"" + printable_name(name) + "\"");
            return answer({kAccessDenied}, false);
        }
        if (creates_since_key_ >= kCreatesPerKey) {
            refuse("create " + build_.source_name() + " more than " +
                   std::to_string(kCreatesPerKey) + " times for one key");
            return answer({kAccessDenied}, false);
        }
        ++creates_since_key_;
        std::optional<uint16_t> handle = pc_.create_file(build_.source_name().c_str(), attributes);
        if (!handle) return answer({kAccessDenied}, false);
        open_bytes_[*handle] = 0;
        answer({*handle});
    }

    void write(uint16_t handle) {
        auto count = static_cast<uint16_t>(payload_.size());
        auto file = open_bytes_.find(handle);
        uint64_t* taken = handle == kPrinterHandle    ? &printed_since_key_
                          : file != open_bytes_.end() ? &file->second
                                                      : nullptr;
        if (taken != nullptr && *taken + count > most_bytes_) {
            std::string limit = std::to_string(most_bytes_) + " bytes";
            refuse(handle == kPrinterHandle
                       ? "print more than " + limit + " for one key"
                       : "write more than " + limit + " to " + build_.source_name());
            return answer({kAccessDenied}, false);
        }
        WriteResult result = pc_.write_handle(handle, payload_.data(), count);
        if (taken != nullptr) *taken += result.written;
        answer({result.ok ? result.written : kAccessDenied}, result.ok);
    }

    SimPc& pc_;
    const DocumentImage& build_;
    const DosRunOptions& options_;
    DosRunReport& report_;
    Child& child_;
    const SandboxLimits& limits_;
    const uint64_t most_bytes_;
    std::vector<uint8_t> in_;
    size_t in_at_ = 0;
    size_t in_end_ = 0;
    std::vector<uint8_t> payload_;
    std::map<uint16_t, uint64_t> open_bytes_;  // bytes written to each file the program created
    uint64_t requests_since_key_ = 0;
    double cpu_at_input_ = 0;  // the child's CPU time, in seconds, when input was last read
    int64_t watched_at_ms_ = monotonic_ms();
    uint64_t answered_since_key_ = 0;
    unsigned creates_since_key_ = 0;
    uint64_t printed_since_key_ = 0;
};

}  // namespace

Expected<SandboxLimits> parse_sandbox_limits(std::string_view text) {
    SandboxLimits limits;
    const struct {
        std::string_view name;
        uint64_t most;
        uint64_t least;
    } kLimits[] = {
        {"memory-mib", kSandboxMemoryBytes >> 20, 0},
        {"cpu-seconds", kSandboxCpuSeconds, 1},
        {"key-cpu-seconds", kSandboxCpuSecondsPerKey, 1},
    };
    while (!text.empty()) {
        size_t end = std::min(text.find(','), text.size());
        std::string_view item = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        size_t equals = item.find('=');
        std::string_view name = item.substr(0, equals);
        const auto* known = std::find_if(std::begin(kLimits), std::end(kLimits),
                                         [&](const auto& limit) { return limit.name == name; });
        if (equals == std::string_view::npos || known == std::end(kLimits)) {
            std::string why = printable_name(std::string(item));
            why += " is not memory-mib=, cpu-seconds= or key-cpu-seconds=";
            return Unexpected(why);
        }
        std::string_view digits = item.substr(equals + 1);
        uint64_t value = 0;
        bool valid =
            !digits.empty() && digits.size() <= 9 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        for (char c : digits) value = value * 10 + static_cast<uint64_t>(c - '0');
        if (!valid || value < known->least || value > known->most) {
            std::string why(name);
            why += " takes " + std::to_string(known->least) + " to " + std::to_string(known->most) +
                   ", not ";
            why += printable_name(std::string(digits));
            return Unexpected(why);
        }
        if (name == "memory-mib") limits.memory_bytes = value << 20;
        if (name == "cpu-seconds") limits.cpu_seconds = static_cast<unsigned>(value);
        if (name == "key-cpu-seconds") limits.cpu_seconds_per_key = static_cast<unsigned>(value);
    }
    return limits;
}

void run_sandboxed_dos_program(SimPc& pc, const DocumentImage& build, const DosRunOptions& options,
                               DosRunReport* report, const SandboxLimits& asked) {
    DosRunReport own;
    DosRunReport& out = report != nullptr ? *report : own;
    // No caller can make the bounds looser than the constants.
    const SandboxLimits limits = {
        std::min(asked.memory_bytes, kSandboxMemoryBytes),
        std::clamp(asked.cpu_seconds, 1U, kSandboxCpuSeconds),
        std::clamp(asked.cpu_seconds_per_key, 1U, kSandboxCpuSecondsPerKey)};
    SharedPage shared;
    DosRunOptions served = options;
    served.position = &shared.get()->position;
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw EmulationFault("cannot start the emulator: " + errno_text());
    }
    // Nothing buffered may be written twice, by the child too.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        throw EmulationFault("cannot start the emulator: " + errno_text(error));
    }
    if (pid == 0) run_child(ends[1], pc, build, served, shared.get(), limits);
    ::close(ends[1]);
    Child child(pid, ends[0], shared.get(), limits);
    Server server(pc, build, served, out, child, limits);
    server.serve();
}

}  // namespace docview
