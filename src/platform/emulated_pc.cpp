// The emulated DOS machine: a 1 MB real-mode address space in Unicorn with the program segment
// prefix and the image loaded at kDosLoadSegment, INT 10h/11h/21h/33h answered from the
// simulated PC register by register, IN/OUT passed to its ports, and B000-BFFF its video memory.
#include "platform/emulated_pc.h"

#include <dlfcn.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace docview {
namespace {

constexpr uint64_t kMemoryBytes = 0x110000;  // 1 MB and the 64 KB that segment FFFF reaches
constexpr uint32_t kCarryFlag = 0x0001;
constexpr uint16_t kPspBytes = 0x100;
constexpr uint16_t kCommandTailOffset = 0x80;
constexpr uint16_t kInitialStack = 0xFFFE;
// Every interrupt vector points at an IRET in the BIOS area, as under DOS, where an interrupt
// nobody installed still returns; the CPU hook answers the viewer's interrupts before the vector
// is ever used.
constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kIretOffset = 0xFF53;
constexpr uint8_t kIret = 0xCF;
constexpr size_t kMaxDosPath = 128;
// The emulation runs in slices of this many instructions, so that a request to end the run is
// seen soon even while the program computes without calling any service.
constexpr uint64_t kSliceInstructions = uint64_t{1} << 20;
// At most this many refused requests are named in the summary line.
constexpr size_t kRefusalsNamed = 3;
// DOS error codes returned with the carry flag.
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;

std::string hex(uint32_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[static_cast<size_t>(i)] = kDigits[value & 0xF];
    return out;
}

// Unicorn is loaded when a DOS program first runs, not when the viewer starts: the library is
// large, and a viewer that never emulates should not pay for mapping and relocating it.
// The functions of the library that the emulation calls, each as uc_<name>.
// clang-format off
#define DOCVIEW_UNICORN_FUNCTIONS(X) \
    X(open) X(close) X(strerror) X(mem_map) X(mmio_map) X(hook_add) X(ctl) \
    X(emu_start) X(emu_stop) X(reg_read) X(reg_write) X(mem_read) X(mem_write)
// clang-format on

struct Unicorn {
#define DOCVIEW_UNICORN_POINTER(name) decltype(&::uc_##name) name = nullptr;
    DOCVIEW_UNICORN_FUNCTIONS(DOCVIEW_UNICORN_POINTER)
#undef DOCVIEW_UNICORN_POINTER
};

const Unicorn& unicorn() {
    static const Unicorn api = [] {
        Unicorn loaded;
        void* library = ::dlopen("libunicorn.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) library = ::dlopen("libunicorn.so", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            throw EmulationFault(std::string("cannot load the emulator (Debian package "
                                             "libunicorn2): ") +
                                 ::dlerror());
        }
        std::string missing;
#define DOCVIEW_UNICORN_BIND(name)                                                        \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(::dlsym(library, "uc_" #name)); \
    if (loaded.name == nullptr) missing += " uc_" #name;
        DOCVIEW_UNICORN_FUNCTIONS(DOCVIEW_UNICORN_BIND)
#undef DOCVIEW_UNICORN_BIND
        if (!missing.empty()) throw EmulationFault("the emulator library lacks" + missing);
        return loaded;
    }();
    return api;
}

struct UcCloser {
    void operator()(uc_engine* uc) const { unicorn().close(uc); }
};
using UcHandle = std::unique_ptr<uc_engine, UcCloser>;

void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) {
        throw EmulationFault(std::string(what) + ": " + unicorn().strerror(err));
    }
}

}  // namespace

// One emulated run. Hooks run inside Unicorn's C frames, so nothing may be thrown through them:
// a service that unwinds (terminate, input exhausted) is caught, the emulation stopped, and the
// exception thrown again once uc_emu_start has returned.
class DosProgram::Machine {
  public:
    Machine(Services& pc, const DocumentImage& build, const DosRunOptions& options,
            DosRunReport& report)
        : pc_(pc), build_(build), options_(options), report_(report) {
        uc_engine* uc = nullptr;
        check(unicorn().open(UC_ARCH_X86, UC_MODE_16, &uc), "uc_open");
        uc_.reset(uc);
        check(unicorn().mem_map(uc, 0, kVideoBase, UC_PROT_ALL), "mapping low memory");
        check(unicorn().mmio_map(uc, kVideoBase, kVideoBytes, &Machine::video_read, this,
                                 &Machine::video_write, this),
              "mapping video memory");
        check(unicorn().mem_map(uc, kVideoBase + kVideoBytes,
                                kMemoryBytes - kVideoBase - kVideoBytes, UC_PROT_ALL),
              "mapping high memory");
        uc_hook hook = 0;
        check(unicorn().hook_add(uc, &hook, UC_HOOK_INTR,
                                 reinterpret_cast<void*>(&Machine::interrupt), this, 1, 0),
              "interrupt hook");
        check(
            unicorn().hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Machine::port_in),
                               this, 1, 0, UC_X86_INS_IN),
            "IN hook");
        check(
            unicorn().hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Machine::port_out),
                               this, 1, 0, UC_X86_INS_OUT),
            "OUT hook");
        check(unicorn().hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Machine::count),
                                 this, 1, 0),
              "instruction counter");
        if (options_.trace != nullptr) {
            check(unicorn().hook_add(uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                                     reinterpret_cast<void*>(&Machine::memory_access), this, 1, 0),
                  "memory trace");
        }
    }

    void load() {
        const DocumentImage& build = build_;
        std::array<uint8_t, 4> vector = {
            static_cast<uint8_t>(kIretOffset & 0xFF), static_cast<uint8_t>(kIretOffset >> 8),
            static_cast<uint8_t>(kBiosSegment & 0xFF), static_cast<uint8_t>(kBiosSegment >> 8)};
        std::vector<uint8_t> table(256 * vector.size());
        for (size_t i = 0; i < table.size(); ++i) table[i] = vector[i % vector.size()];
        write(0, table.data(), table.size());
        write(linear(kBiosSegment, kIretOffset), &kIret, 1);

        std::array<uint8_t, kPspBytes> psp{};
        psp[0] = 0xCD;  // INT 20h, the classic return path through the PSP
        psp[1] = 0x20;
        for (uint16_t i = 0; i < kPspBytes - kCommandTailOffset; ++i) {
            psp[kCommandTailOffset + i] = pc_.command_tail_byte(static_cast<uint8_t>(i));
        }
        write(linear(kDosLoadSegment, 0), psp.data(), psp.size());
        write(linear(kDosLoadSegment, kPspBytes), build.image(), build.image_size());

        for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) {
            set(reg, kDosLoadSegment);
        }
        set(UC_X86_REG_SP, kInitialStack);
        set(UC_X86_REG_IP, kPspBytes);
        note_segment();
    }

    // Runs until a hook stops the emulation for good: the PC unwound (thrown again here), a
    // runaway, a fault or a request to end. A run that stops for none of these has left the
    // program's code.
    void run() {
        // The entry jump runs on its own first and its translation is then dropped, so that the
        // page of the program segment prefix and the working storage holds no translated code:
        // the emulator then takes the program's many writes there as plain memory writes.
        const uint64_t entry = linear(kDosLoadSegment, kPspBytes);
        const uint64_t viewer = linear(kDosLoadSegment, kPspBytes + kViewerEntryOffset);
        emulate(entry, viewer);
        if (get(UC_X86_REG_IP) == kPspBytes + kViewerEntryOffset) {
            check(unicorn().ctl(uc_.get(), UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), entry, viewer),
                  "dropping the entry jump");
        }
        do {
            emulate(resume_address(), kMemoryBytes);
            note_segment();
            if (options_.stop_requested && options_.stop_requested()) {
                throw EmulationStopped("the DOS program was stopped at " + where());
            }
        } while (std::exchange(slice_ended_, false));
        throw EmulationFault("the emulation stopped at " + where());
    }

  private:
    // Runs from `start` until `until`, a hook's stop or a fault; throws what stopped it, if
    // anything but reaching `until` did.
    void emulate(uint64_t start, uint64_t until) {
        uc_err err = unicorn().emu_start(uc_.get(), start, until, 0, 0);
        if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
        if (runaway_) {
            throw EmulationFault("the program ran more than " +
                                 std::to_string(options_.max_instructions_between_services) +
                                 " instructions without reading a key, at " + where(*held_at_));
        }
        if (err != UC_ERR_OK) throw EmulationFault(where() + ": " + unicorn().strerror(err));
    }

    uint16_t get(int reg) {
        uint16_t value = 0;
        unicorn().reg_read(uc_.get(), reg, &value);
        return value;
    }
    void set(int reg, uint16_t value) { unicorn().reg_write(uc_.get(), reg, &value); }
    uint8_t low(int reg) { return static_cast<uint8_t>(get(reg) & 0xFF); }
    uint8_t high(int reg) { return static_cast<uint8_t>(get(reg) >> 8); }
    void set_low(int reg, uint8_t value) {
        set(reg, static_cast<uint16_t>((get(reg) & 0xFF00) | value));
    }
    void set_carry(bool carry) {
        uint32_t flags = 0;
        unicorn().reg_read(uc_.get(), UC_X86_REG_EFLAGS, &flags);
        flags = carry ? flags | kCarryFlag : flags & ~kCarryFlag;
        unicorn().reg_write(uc_.get(), UC_X86_REG_EFLAGS, &flags);
    }
    void write(uint64_t address, const void* bytes, size_t count) {
        check(unicorn().mem_write(uc_.get(), address, bytes, count), "loading memory");
    }
    std::vector<uint8_t> read(uint16_t segment, uint16_t offset, size_t count) {
        std::vector<uint8_t> bytes(count);
        check(unicorn().mem_read(uc_.get(), linear(segment, offset), bytes.data(), count),
              "reading memory");
        return bytes;
    }
    std::string where() { return hex(get(UC_X86_REG_CS), 4) + ":" + hex(get(UC_X86_REG_IP), 4); }
    std::string where(uint64_t linear_address) {
        uint16_t cs = get(UC_X86_REG_CS);
        return hex(cs, 4) + ":" + hex(static_cast<uint32_t>(linear_address - linear(cs, 0)), 4);
    }
    // Where the next slice starts. After a stop asked in the instruction hook, Unicorn 2 in
    // 16-bit mode leaves IP holding the low 16 bits of the linear address, so the address
    // that the hook saw is used instead.
    uint64_t resume_address() {
        if (held_at_) return *std::exchange(held_at_, std::nullopt);
        return linear(get(UC_X86_REG_CS), get(UC_X86_REG_IP));
    }
    void stop() { unicorn().emu_stop(uc_.get()); }
    void note_segment() {
        if (options_.position != nullptr) options_.position->code_segment = get(UC_X86_REG_CS);
    }
    // The program took input, or waited for it: the runaway count starts again.
    void input_taken() { since_input_ = 0; }

    // --- Hooks -------------------------------------------------------------------------------

    template <typename Body>
    static void guarded(void* user_data, Body body) {
        auto* self = static_cast<Machine*>(user_data);
        if (self->pending_) return;
        try {
            body(*self);
        } catch (...) {
            self->pending_ = std::current_exception();
            self->stop();
        }
    }

    // Called before each instruction. A stop asked here keeps the instruction from running, so
    // the instruction that ends a slice is counted when the next slice runs it.
    static void count(uc_engine*, uint64_t address, uint32_t size, void* user_data) {
        auto* self = static_cast<Machine*>(user_data);
        if (self->runaway_ || self->slice_ended_) return;
        if (self->options_.position != nullptr) {
            self->options_.position->linear_address = static_cast<uint32_t>(address);
        }
        if (++self->since_input_ > self->options_.max_instructions_between_services) {
            self->runaway_ = true;
            self->held_at_ = address;
            self->stop();
            return;
        }
        if (++self->in_slice_ > kSliceInstructions) {
            self->in_slice_ = 0;
            --self->since_input_;
            self->slice_ended_ = true;
            self->held_at_ = address;
            self->stop();
            return;
        }
        ++self->report_.instructions;
        if (self->options_.trace != nullptr) self->trace_instruction(address, size);
    }

    void trace_instruction(uint64_t address, uint32_t size) {
        uint8_t bytes[16] = {};
        size = std::min<uint32_t>(size, sizeof bytes);
        unicorn().mem_read(uc_.get(), address, bytes, size);
        options_.trace->instruction(static_cast<uint32_t>(address), bytes, size,
                                    get(UC_X86_REG_CX));
    }

    static void memory_access(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                              void* user_data) {
        auto* self = static_cast<Machine*>(user_data);
        bool video = address >= kVideoBase && address < kVideoBase + kVideoBytes;
        self->options_.trace->memory(static_cast<uint32_t>(address), static_cast<unsigned>(size),
                                     type == UC_MEM_WRITE, video);
    }

    static void interrupt(uc_engine*, uint32_t number, void* user_data) {
        guarded(user_data, [number](Machine& m) {
            m.note_segment();
            m.serve(number);
        });
    }

    static uint32_t port_in(uc_engine*, uint32_t port, int, void* user_data) {
        uint32_t value = 0xFF;
        guarded(user_data, [&](Machine& m) { value = m.pc_.port_in(static_cast<uint16_t>(port)); });
        return value;
    }

    static void port_out(uc_engine*, uint32_t port, int size, uint32_t value, void* user_data) {
        guarded(user_data, [&](Machine& m) {
            for (int i = 0; i < size; ++i) {
                m.pc_.port_out(static_cast<uint16_t>(port + static_cast<uint32_t>(i)),
                               static_cast<uint8_t>(value >> (8 * i)));
            }
        });
    }

    static uint64_t video_read(uc_engine*, uint64_t offset, unsigned size, void* user_data) {
        auto* self = static_cast<Machine*>(user_data);
        uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) {
            uint8_t byte =
                self->pc_.video_read(kMonoVideoSegment, static_cast<uint16_t>(offset + i));
            value |= static_cast<uint64_t>(byte) << (8 * i);
        }
        return value;
    }

    static void video_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value,
                            void* user_data) {
        guarded(user_data, [&](Machine& m) {
            for (unsigned i = 0; i < size; ++i) {
                m.pc_.video_write(kMonoVideoSegment, static_cast<uint16_t>(offset + i),
                                  static_cast<uint8_t>(value >> (8 * i)));
            }
        });
    }

    // --- Services ----------------------------------------------------------------------------

    void serve(uint32_t number) {
        switch (number) {
            case 0x10:
                return video_service();
            case 0x11:
                return set(UC_X86_REG_AX, pc_.equipment_list());
            case 0x21:
                return dos_service();
            case 0x33:
                return mouse_service();
            default:
                unsupported("INT " + hex(number, 2) + "h");
        }
    }

    [[noreturn]] void unsupported(const std::string& what) {
        throw EmulationFault(what + " is not a service of the viewer's machine (before " + where() +
                             ")");
    }

    void video_service() {
        switch (high(UC_X86_REG_AX)) {
            case 0x01:
                return pc_.set_cursor_shape(high(UC_X86_REG_CX), low(UC_X86_REG_CX));
            case 0x02:
                return pc_.set_cursor_position(high(UC_X86_REG_DX), low(UC_X86_REG_DX));
            case 0x03: {
                CursorInfo cursor = pc_.read_cursor();
                set(UC_X86_REG_CX, static_cast<uint16_t>(cursor.start_line << 8 | cursor.end_line));
                set(UC_X86_REG_DX, static_cast<uint16_t>(cursor.row << 8 | cursor.col));
                return;
            }
            case 0x06:
                return pc_.scroll_up_window(low(UC_X86_REG_AX), high(UC_X86_REG_CX),
                                            low(UC_X86_REG_CX), high(UC_X86_REG_DX),
                                            low(UC_X86_REG_DX), high(UC_X86_REG_BX));
            case 0x09:
                return pc_.write_char_attr(low(UC_X86_REG_AX), low(UC_X86_REG_BX),
                                           get(UC_X86_REG_CX));
            case 0x0A:
                return pc_.write_char_only(low(UC_X86_REG_AX), get(UC_X86_REG_CX));
            case 0x0B:
                // Sub-function 0 sets the border; the palette choice (1) has no counterpart.
                if (high(UC_X86_REG_BX) == 0) pc_.set_border_colour(low(UC_X86_REG_BX));
                return;
            case 0x12:
                return set(UC_X86_REG_BX, pc_.ega_information(get(UC_X86_REG_BX)));
            default:
                unsupported("INT 10h function " + hex(high(UC_X86_REG_AX), 2) + "h");
        }
    }

    void dos_service() {
        switch (high(UC_X86_REG_AX)) {
            case 0x02: {
                uint8_t ch = low(UC_X86_REG_DX);
                pc_.display_output(ch);
                return set_low(UC_X86_REG_AX, ch);
            }
            case 0x07:
                set_low(UC_X86_REG_AX, pc_.direct_console_input());
                return input_taken();
            case 0x08:
                set_low(UC_X86_REG_AX, pc_.console_input());
                return input_taken();
            case 0x0B:
                return set_low(UC_X86_REG_AX, pc_.standard_input_status());
            case 0x3C:
                return create_file();
            case 0x5A:
            case 0x5B:
            case 0x6C:
                return refuse_other_create(high(UC_X86_REG_AX));
            case 0x3E: {
                bool closed = pc_.close_file(get(UC_X86_REG_BX));
                if (!closed) set(UC_X86_REG_AX, kInvalidHandle);
                return set_carry(!closed);
            }
            case 0x40:
                return write_handle();
            case 0x4C:
                return pc_.terminate(low(UC_X86_REG_AX));
            default:
                unsupported("INT 21h function " + hex(high(UC_X86_REG_AX), 2) + "h");
        }
    }

    // A name is an ASCIIZ string; DOS takes at most a path's length of it.
    std::string read_name(uint16_t segment, uint16_t offset) {
        std::vector<uint8_t> bytes = read(segment, offset, kMaxDosPath);
        std::string name;
        for (uint8_t byte : bytes) {
            if (byte == 0) break;
            name.push_back(static_cast<char>(byte));
        }
        return name;
    }

    // The file created takes the name as the build stores it.
    void create_file() {
        std::string name = read_name(get(UC_X86_REG_DS), get(UC_X86_REG_DX));
        if (!may_create(build_, name)) return refuse("create \"" + printable_name(name) + "\"");
        const std::string allowed = build_.source_name();
        std::optional<uint16_t> handle = pc_.create_file(allowed.c_str(), get(UC_X86_REG_CX));
        set(UC_X86_REG_AX, handle ? *handle : kAccessDenied);
        set_carry(!handle);
    }

    // The other ways DOS has of making a file: create new (5Bh), create unique (5Ah, a
    // directory at DS:DX) and extended open or create (6Ch, name at DS:SI).
    void refuse_other_create(uint8_t function) {
        const char* how = function == 0x5A ? "create a unique file in" : "create";
        int name_reg = function == 0x6C ? UC_X86_REG_SI : UC_X86_REG_DX;
        refuse(std::string(how) + " \"" +
               printable_name(read_name(get(UC_X86_REG_DS), get(name_reg))) + "\"");
    }

    void refuse(const std::string& what) {
        report_.refuse(what);
        if (options_.on_refusal) options_.on_refusal(what);
        set(UC_X86_REG_AX, kAccessDenied);
        set_carry(true);
    }

    void write_handle() {
        uint16_t count = get(UC_X86_REG_CX);
        std::vector<uint8_t> bytes = read(get(UC_X86_REG_DS), get(UC_X86_REG_DX), count);
        WriteResult result = pc_.write_handle(get(UC_X86_REG_BX), bytes.data(), count);
        set(UC_X86_REG_AX, result.ok ? result.written : kAccessDenied);
        set_carry(!result.ok);
    }

    void mouse_service() {
        switch (get(UC_X86_REG_AX)) {
            case 0x00: {
                MouseReset reset = pc_.mouse_reset();
                set(UC_X86_REG_AX, reset.status);
                return set(UC_X86_REG_BX, reset.buttons);
            }
            case 0x05: {
                ButtonPress press = pc_.mouse_button_press(get(UC_X86_REG_BX));
                set(UC_X86_REG_AX, press.button_state);
                set(UC_X86_REG_BX, press.press_count);
                set(UC_X86_REG_CX, press.x);
                set(UC_X86_REG_DX, press.y);
                if (press.press_count != 0) input_taken();
                return;
            }
            case 0x0B: {
                Motion motion = pc_.mouse_motion();
                set(UC_X86_REG_CX, static_cast<uint16_t>(motion.horizontal));
                set(UC_X86_REG_DX, static_cast<uint16_t>(motion.vertical));
                if (motion.horizontal != 0 || motion.vertical != 0) input_taken();
                return;
            }
            default:
                unsupported("INT 33h function " + hex(get(UC_X86_REG_AX), 4) + "h");
        }
    }

    Services& pc_;
    const DocumentImage& build_;
    const DosRunOptions& options_;
    DosRunReport& report_;
    UcHandle uc_;
    uint64_t since_input_ = 0;  // instructions since the program last took input
    uint64_t in_slice_ = 0;
    bool slice_ended_ = false;
    std::optional<uint64_t> held_at_;  // the instruction a stop in the hook kept from running
    bool runaway_ = false;
    std::exception_ptr pending_;
};

DosProgram::DosProgram(Services& pc, const DocumentImage& build, const DosRunOptions& options,
                       DosRunReport& report)
    : machine_(std::make_unique<Machine>(pc, build, options, report)) {}

DosProgram::~DosProgram() = default;

void DosProgram::run() {
    machine_->load();
    machine_->run();  // leaves only by throwing
    std::abort();     // not reached
}

void emulate_dos_program(Services& pc, const DocumentImage& build, const DosRunOptions& options,
                         DosRunReport* report) {
    DosRunReport own;
    DosProgram program(pc, build, options, report != nullptr ? *report : own);
    program.run();
}

void DosRunReport::refuse(const std::string& what) {
    if (std::find(refused.begin(), refused.end(), what) != refused.end()) return;
    if (refused.size() < kRefusalsKept) {
        refused.push_back(what);
    } else {
        ++refused_uncounted;
    }
}

bool may_create(const DocumentImage& build, std::string_view name) {
    const std::string allowed = build.source_name();
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return name.size() == allowed.size() &&
           std::equal(name.begin(), name.end(), allowed.begin(),
                      [&](char a, char b) { return upper(a) == upper(b); });
}

uint64_t most_viewer_output_bytes(const DocumentImage& build) {
    constexpr uint64_t kLineEndBytes = 2;  // CR LF
    constexpr uint64_t kHardCopyEnd = 2;   // two form feeds
    std::array<uint8_t, kLineScratchBytes> scratch{};
    uint64_t total = kHardCopyEnd;
    if (build.line_count() == 0) return total;
    LineRecord record = locate_line(build, 1);
    for (uint16_t n = 1;; ++n) {
        total += std::max<uint64_t>(expand_tabs(record, scratch), record.length) + kLineEndBytes;
        if (n == build.line_count()) return total;
        record = next_record(record);
    }
}

std::string describe(const DosPosition& position) {
    uint32_t address = position.linear_address;
    uint32_t segment = position.code_segment;
    if (address < linear(static_cast<uint16_t>(segment), 0) ||
        address - linear(static_cast<uint16_t>(segment), 0) > 0xFFFF) {
        segment = address >> 4;
    }
    return hex(segment, 4) + ":" + hex(address - segment * 16, 4);
}

RunOutcome run_dos_program(SimPc& pc, const DocumentImage& build, const DosRunOptions& options,
                           DosRunReport* report) {
    return pc.run([&] { emulate_dos_program(pc, build, options, report); });
}

RunOutcome run_dos_program(SimPc& pc, const DocumentImage& build,
                           uint64_t max_instructions_between_services, uint64_t* executed) {
    DosRunOptions options;
    options.max_instructions_between_services = max_instructions_between_services;
    DosRunReport report;
    try {
        RunOutcome outcome = run_dos_program(pc, build, options, &report);
        if (executed != nullptr) *executed = report.instructions;
        return outcome;
    } catch (...) {
        if (executed != nullptr) *executed = report.instructions;
        throw;
    }
}

std::string refusal_summary(const DosRunReport& report, const DocumentImage& build) {
    if (report.refused.empty()) return "";
    std::string line = "refused the DOS program's request to ";
    for (size_t i = 0; i < report.refused.size() && i < kRefusalsNamed; ++i) {
        if (i > 0) line += i + 1 == report.refused.size() ? " and " : ", ";
        line += report.refused[i];
    }
    uint64_t more = report.refused.size() + report.refused_uncounted;
    if (more > kRefusalsNamed) line += " and " + std::to_string(more - kRefusalsNamed) + " more";
    return line + " (it may create only " + build.source_name() + " in the current directory)";
}

}  // namespace docview
