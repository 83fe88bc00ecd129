// The DOS program under emulation priced in the clocks of the machine it was written for, a
// 4.77 MHz 8088 with a CGA: start-up to the first page, a page redraw by each route, the last
// page and a search step. Every executed instruction (each step of a REP string instruction
// on its own) is priced from the 8088's clock table with its bus traffic; the range comes from
// the CGA's wait states, which depend on where the adapter's own memory cycle stands.
//
// Usage: docview_dos_bench [BUILD]   (default: a 377-line reading laid out as the shipped ones)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/build_file.h"
#include "image/image.h"
#include "image/make_build.h"
#include "platform/emulated_pc.h"

namespace {

using docview::DocumentImage;
using docview::PcConfig;
using docview::SimPc;

constexpr double kClockHz = 4'772'727.0;
constexpr double kFrameHz = 59.92;  // CGA vertical refresh
constexpr double kClocksPerFrame = kClockHz / kFrameHz;
constexpr uint64_t kBusClocksPerByte = 4;  // one 8088 bus cycle moves one byte
constexpr uint64_t kQueueBytes = 4;        // the 8088's prefetch queue
// Wait states the CGA adds to each CPU access of its memory: the fewest and the most assumed.
constexpr uint64_t kCgaWaitLeast = 1;
constexpr uint64_t kCgaWaitMost = 6;

// --- The 8088's clock table ------------------------------------------------------------------

// Clocks of the effective-address calculation of a ModRM byte with a memory operand.
uint32_t ea_clocks(uint8_t modrm) {
    const uint32_t mod = modrm >> 6;
    const uint32_t rm = modrm & 7;
    static constexpr uint32_t kBase[8] = {7, 8, 8, 7, 5, 5, 5, 5};  // [bx+si] .. [bx]
    if (mod == 0) return rm == 6 ? 6 : kBase[rm];                   // rm 6: a bare disp16
    return kBase[rm] + 4;                                           // with a displacement
}

struct Decoded {
    uint32_t clocks = 0;           // execution clocks of the 8086 table (16-bit bus)
    uint32_t taken_clocks = 0;     // a conditional transfer that is taken
    uint32_t rep_step_clocks = 0;  // a REP string instruction: each step after the setup
    bool rep = false;
    bool transfers = false;  // may leave the straight line (the queue is emptied when it does)
};

// The 8086's execution clocks for the instruction at `b`; `cl` for shifts by CL. The 8088
// takes 4 more for each word it moves over its 8-bit bus, added from the traced accesses.
Decoded decode(const uint8_t* b, size_t size, uint8_t cl) {
    Decoded d;
    size_t i = 0;
    uint32_t prefix = 0;
    bool rep = false;
    while (i < size && (b[i] == 0x26 || b[i] == 0x2E || b[i] == 0x36 || b[i] == 0x3E ||
                        b[i] == 0xF0 || b[i] == 0xF2 || b[i] == 0xF3)) {
        if (b[i] == 0xF2 || b[i] == 0xF3) {
            rep = true;
        } else {
            prefix += 2;
        }
        ++i;
    }
    if (i >= size) return d;
    const uint8_t op = b[i];
    const uint8_t modrm = i + 1 < size ? b[i + 1] : 0;
    const bool reg_form = (modrm >> 6) == 3;
    const uint32_t ea = reg_form ? 0 : ea_clocks(modrm) + prefix;
    const uint32_t sub = (modrm >> 3) & 7;
    auto rm = [&](uint32_t reg, uint32_t mem) { return reg_form ? reg : mem + ea; };
    auto jump = [&](uint32_t taken, uint32_t not_taken) {
        d.clocks = not_taken;
        d.taken_clocks = taken;
        d.transfers = true;
    };
    auto string_op = [&](uint32_t single, uint32_t step) {
        d.rep = rep;
        d.clocks = rep ? 9 : single;
        d.rep_step_clocks = step;
    };

    if (op < 0x40 && (op & 7) < 6) {  // ADD OR ADC SBB AND SUB XOR CMP
        const bool cmp = (op & 0x38) == 0x38;
        switch (op & 7) {
            case 0:
            case 1:
                d.clocks = rm(3, cmp ? 9 : 16);
                break;
            case 2:
            case 3:
                d.clocks = rm(3, 9);
                break;
            default:
                d.clocks = 4;
        }
        return d;
    }
    switch (op) {
        case 0x06:
        case 0x0E:
        case 0x16:
        case 0x1E:
            d.clocks = 10;
            return d;  // PUSH seg
        case 0x07:
        case 0x17:
        case 0x1F:
            d.clocks = 8;
            return d;  // POP seg
        case 0x27:
        case 0x2F:
        case 0x37:
        case 0x3F:
            d.clocks = 4;
            return d;  // decimal adjust
        case 0x84:
        case 0x85:
            d.clocks = rm(3, 9);
            return d;  // TEST
        case 0x86:
        case 0x87:
            d.clocks = rm(4, 17);
            return d;  // XCHG
        case 0x88:
        case 0x89:
        case 0x8C:
            d.clocks = rm(2, 9);
            return d;  // MOV to r/m
        case 0x8A:
        case 0x8B:
        case 0x8E:
            d.clocks = rm(2, 8);
            return d;  // MOV from r/m
        case 0x8D:
            d.clocks = 2 + ea;
            return d;  // LEA
        case 0x8F:
            d.clocks = rm(8, 17);
            return d;  // POP r/m
        case 0x90:
            d.clocks = 3;
            return d;
        case 0x98:
            d.clocks = 2;
            return d;  // CBW
        case 0x99:
            d.clocks = 5;
            return d;  // CWD
        case 0x9A:
            d.clocks = 28;
            d.transfers = true;
            return d;  // CALL far
        case 0x9B:
            d.clocks = 3;
            return d;
        case 0x9C:
            d.clocks = 10;
            return d;  // PUSHF
        case 0x9D:
            d.clocks = 8;
            return d;  // POPF
        case 0x9E:
        case 0x9F:
            d.clocks = 4;
            return d;
        case 0xA0:
        case 0xA1:
        case 0xA2:
        case 0xA3:
            d.clocks = 10 + prefix;
            return d;
        case 0xA4:
        case 0xA5:
            string_op(18, 17);
            return d;  // MOVS
        case 0xA6:
        case 0xA7:
            string_op(22, 22);
            return d;  // CMPS
        case 0xA8:
        case 0xA9:
            d.clocks = 4;
            return d;  // TEST acc, imm
        case 0xAA:
        case 0xAB:
            string_op(11, 10);
            return d;  // STOS
        case 0xAC:
        case 0xAD:
            string_op(12, 13);
            return d;  // LODS
        case 0xAE:
        case 0xAF:
            string_op(15, 15);
            return d;  // SCAS
        case 0xC2:
            d.clocks = 12;
            d.transfers = true;
            return d;  // RET imm
        case 0xC3:
            d.clocks = 8;
            d.transfers = true;
            return d;  // RET
        case 0xC4:
        case 0xC5:
            d.clocks = 16 + ea;
            return d;  // LES LDS
        case 0xC6:
        case 0xC7:
            d.clocks = rm(4, 10);
            return d;  // MOV r/m, imm
        case 0xCA:
            d.clocks = 17;
            d.transfers = true;
            return d;
        case 0xCB:
            d.clocks = 18;
            d.transfers = true;
            return d;
        case 0xCC:
            d.clocks = 52;
            d.transfers = true;
            return d;
        // INT: the vector's 51 clocks; a service answered by the simulated PC costs nothing
        // more here, so BIOS and DOS work is left out of every figure.
        case 0xCD:
            d.clocks = 51;
            d.transfers = true;
            return d;
        case 0xCE:
            jump(53, 4);
            return d;
        case 0xCF:
            d.clocks = 24;
            d.transfers = true;
            return d;  // IRET
        case 0xD0:
        case 0xD1:
            d.clocks = rm(2, 15);
            return d;  // shift by 1
        case 0xD2:
        case 0xD3:
            d.clocks = rm(8, 20) + 4u * cl;
            return d;
        case 0xD4:
            d.clocks = 83;
            return d;  // AAM
        case 0xD5:
            d.clocks = 60;
            return d;  // AAD
        case 0xD7:
            d.clocks = 11 + prefix;
            return d;  // XLAT
        case 0xE0:
            jump(19, 5);
            return d;  // LOOPNE
        case 0xE1:
            jump(18, 6);
            return d;  // LOOPE
        case 0xE2:
            jump(17, 5);
            return d;  // LOOP
        case 0xE3:
            jump(18, 6);
            return d;  // JCXZ
        case 0xE4:
        case 0xE5:
        case 0xE6:
        case 0xE7:
            d.clocks = 10;
            return d;  // IN OUT imm
        case 0xE8:
            d.clocks = 19;
            d.transfers = true;
            return d;  // CALL near
        case 0xE9:
        case 0xEA:
        case 0xEB:
            d.clocks = 15;
            d.transfers = true;
            return d;
        case 0xEC:
        case 0xED:
        case 0xEE:
        case 0xEF:
            d.clocks = 8;
            return d;  // IN OUT DX
        case 0xF4:
        case 0xF5:
        case 0xF8:
        case 0xF9:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFD:
            d.clocks = 2;
            return d;
        default:
            break;
    }
    if (op >= 0x40 && op <= 0x4F) return d.clocks = 2, d;   // INC DEC r16
    if (op >= 0x50 && op <= 0x57) return d.clocks = 11, d;  // PUSH r16
    if (op >= 0x58 && op <= 0x5F) return d.clocks = 8, d;   // POP r16
    if (op >= 0x70 && op <= 0x7F) return jump(16, 4), d;    // Jcc
    if (op >= 0x80 && op <= 0x83) return d.clocks = rm(4, sub == 7 ? 10 : 17), d;
    if (op >= 0x91 && op <= 0x97) return d.clocks = 3, d;       // XCHG AX, r16
    if (op >= 0xB0 && op <= 0xBF) return d.clocks = 4, d;       // MOV r, imm
    if (op >= 0xD8 && op <= 0xDF) return d.clocks = 8 + ea, d;  // ESC
    const bool word = (op & 1) != 0;
    if (op == 0xF6 || op == 0xF7) {
        static constexpr uint32_t kByte[8] = {5, 5, 3, 3, 74, 89, 85, 107};
        static constexpr uint32_t kWord[8] = {5, 5, 3, 3, 126, 141, 153, 175};
        const uint32_t reg = word ? kWord[sub] : kByte[sub];
        d.clocks = reg_form ? reg : reg + ea + (sub < 2 ? 6 : sub < 4 ? 13 : 6);
        return d;
    }
    if (op == 0xFE || (op == 0xFF && sub < 2)) return d.clocks = rm(word ? 2 : 3, 15), d;
    if (op == 0xFF) {
        static constexpr uint32_t kReg[8] = {2, 2, 16, 37, 11, 24, 11, 11};
        static constexpr uint32_t kMem[8] = {15, 15, 21, 37, 18, 24, 16, 16};
        d.clocks = reg_form ? kReg[sub] : kMem[sub] + ea;
        d.transfers = sub >= 2 && sub <= 5;
        return d;
    }
    d.clocks = 10;  // not an 8086 instruction; the program has none
    return d;
}

// --- Pricing a run -----------------------------------------------------------------------------

// Prices every instruction as it runs. The execution unit takes the clocks of the 8088's table
// (the 8086's, plus 4 for each word moved over the 8-bit bus). The bus moves one byte in 4
// clocks, the CGA's memory adding its wait states: the instruction's data bytes while it
// executes, and its code bytes ahead of it into the 4-byte prefetch queue whenever the bus is
// free. An instruction whose bytes are not yet in the queue waits 4 clocks for each missing
// byte; a jump, call, return or interrupt empties the queue.
class ClockPricer final : public docview::DosTrace {
  public:
    explicit ClockPricer(uint64_t cga_wait) : cga_wait_(cga_wait) {}

    void instruction(uint32_t address, const uint8_t* bytes, size_t size, uint16_t cx) override {
        const bool continued_rep = have_pending_ && address == pending_address_ && pending_.rep;
        finish(address);
        const Decoded decoded = decode(bytes, size, static_cast<uint8_t>(cx));
        pending_ = decoded;
        pending_address_ = address;
        pending_size_ = static_cast<uint32_t>(size);
        pending_fetch_ = continued_rep ? 0 : static_cast<uint32_t>(size);
        pending_step_ = decoded.rep && (continued_rep || cx != 0);
        pending_setup_ = decoded.rep && !continued_rep;
        data_bytes_ = 0;
        word_moves_ = 0;
        video_bytes_ = 0;
        have_pending_ = true;
    }

    void memory(uint32_t, unsigned size, bool, bool video) override {
        data_bytes_ += size;
        if (size == 2) ++word_moves_;
        if (video) video_bytes_ += size;
    }

    // Prices the last instruction; `next` is where the run went on (0: it ended there).
    void finish(uint32_t next) {
        if (!have_pending_) return;
        have_pending_ = false;
        const bool taken = pending_.transfers && next != pending_address_ + pending_size_;
        uint64_t execute = 0;
        if (pending_.rep) {
            execute = (pending_setup_ ? pending_.clocks : 0) +
                      (pending_step_ ? pending_.rep_step_clocks : 0);
        } else {
            execute = taken && pending_.taken_clocks != 0 ? pending_.taken_clocks : pending_.clocks;
        }
        execute += 4 * word_moves_;
        const uint64_t waits = video_bytes_ * cga_wait_;
        // Bytes already fetched ahead count as clocks of fetching already done.
        const uint64_t fetch = kBusClocksPerByte * pending_fetch_;
        const uint64_t stall = fetch > prefetched_ ? fetch - prefetched_ : 0;
        prefetched_ -= std::min(prefetched_, fetch);
        clocks_ += stall + execute + waits;
        // Bus clocks left free while it executes go to fetching ahead, up to a full queue.
        const uint64_t data_bus = kBusClocksPerByte * data_bytes_;
        const uint64_t idle = execute > data_bus ? execute - data_bus : 0;
        prefetched_ = std::min(kBusClocksPerByte * kQueueBytes, prefetched_ + idle);
        if (taken || (pending_.transfers && pending_.taken_clocks == 0)) prefetched_ = 0;
        ++instructions_;
    }

    uint64_t clocks() const { return clocks_; }
    uint64_t instructions() const { return instructions_; }

  private:
    uint64_t cga_wait_;
    Decoded pending_;
    uint32_t pending_address_ = 0;
    uint32_t pending_size_ = 0;
    uint32_t pending_fetch_ = 0;
    bool pending_step_ = false;
    bool pending_setup_ = false;
    bool have_pending_ = false;
    uint64_t data_bytes_ = 0;
    uint64_t word_moves_ = 0;
    uint64_t video_bytes_ = 0;
    uint64_t prefetched_ = 0;  // clocks of code fetching done ahead, at most a full queue
    uint64_t clocks_ = 0;
    uint64_t instructions_ = 0;
};

// A document of the shipped shape and the largest shipped size: 377 lines, its verse lines a TAB
// and 64 or 65 characters, longer than the shipped ones on average.
DocumentImage reading_document() {
    docview::BuildContents contents;
    contents.source_name = "NOV22.TXT";
    contents.lines = {"\t\t\t\t  November 22", " ", " ", " "};
    int verse = 0;
    while (contents.lines.size() < 376) {
        if (verse == 0) contents.lines.push_back(std::string("\t \0Matthew  11", 14));
        std::string line = "\t";
        line += std::to_string(++verse);
        line += " And he said unto them, Go ye into the village over against you";
        contents.lines.push_back(line);
        if (verse == 60) verse = 0;
    }
    contents.lines.push_back(" ");
    auto made = docview::make_build(contents);
    auto opened = made.has_value() ? docview::open_build(*made, "bench.exe")
                                   : docview::Unexpected(made.error());
    if (!opened.has_value()) {
        std::fprintf(stderr, "bench build refused: %s\n", opened.error().c_str());
        std::exit(1);
    }
    return opened->document;
}

struct Price {
    uint64_t least = 0;  // clocks with the fewest CGA wait states
    uint64_t most = 0;
    uint64_t instructions = 0;
};

// The price of the run until the program waits for input with `keys` (bytes as typed; 0 and a
// scan code for an extended key) all taken; each key goes in at a wait.
Price price_until_wait(const DocumentImage& doc, const std::string& tail,
                       const std::vector<uint8_t>& keys) {
    Price price;
    for (uint64_t wait : {kCgaWaitLeast, kCgaWaitMost}) {
        PcConfig config;
        config.command_tail = tail;
        config.retrace_period = 1;  // always in retrace: the price is the program's work alone
        config.mouse_installed = false;
        SimPc pc(config);
        size_t next = 0;
        pc.set_idle_handler([&] {
            if (next == keys.size()) return false;
            pc.type_byte(keys[next++]);
            if (keys[next - 1] == 0 && next < keys.size()) pc.type_byte(keys[next++]);
            return true;
        });
        ClockPricer pricer(wait);
        docview::DosRunOptions options;
        options.trace = &pricer;
        docview::run_dos_program(pc, doc, options);
        pricer.finish(0);
        (wait == kCgaWaitLeast ? price.least : price.most) = pricer.clocks();
        price.instructions = pricer.instructions();
    }
    return price;
}

Price operator-(const Price& a, const Price& b) {
    return {a.least - b.least, a.most - b.most, a.instructions - b.instructions};
}

void report(const char* what, const Price& p) {
    auto frames = [](uint64_t clocks) { return static_cast<double>(clocks) / kClocksPerFrame; };
    std::printf("%-44s %8llu instr  %7llu-%7llu clocks  %5.2f-%5.2f frames\n", what,
                static_cast<unsigned long long>(p.instructions),
                static_cast<unsigned long long>(p.least), static_cast<unsigned long long>(p.most),
                frames(p.least), frames(p.most));
}

}  // namespace

int main(int argc, char** argv) {
    DocumentImage doc;
    if (argc > 1) {
        auto opened = docview::open_build_file(argv[1]);
        if (!opened.has_value()) {
            std::fprintf(stderr, "docview_dos_bench: %s\n", opened.error().c_str());
            return 1;
        }
        doc = opened->document;
    } else {
        doc = reading_document();
    }
    std::printf(
        "%s: %u lines. 8088 at 4.77 MHz, one frame (%.2f Hz) = %.0f clocks;\n"
        "CGA wait states %llu to %llu clocks a byte of video memory\n",
        argc > 1 ? argv[1] : "377-line reading", doc.line_count(), kFrameHz, kClocksPerFrame,
        static_cast<unsigned long long>(kCgaWaitLeast),
        static_cast<unsigned long long>(kCgaWaitMost));

    const std::vector<uint8_t> pg_dn = {0, 0x51};
    const Price start = price_until_wait(doc, "", {});
    report("start-up to the first page (colour, direct)", start);
    for (const char* tail : {"", " /s", " /c"}) {
        Price before = price_until_wait(doc, tail, {});
        Price after = price_until_wait(doc, tail, pg_dn);
        std::string what = std::string("page redraw, PgDn") + (*tail ? " with" : " direct") + tail;
        report(what.c_str(), after - before);
    }
    // End walks the records furthest before drawing.
    report("page redraw, End (last page, direct)",
           price_until_wait(doc, "", {0, 0x4F}) - price_until_wait(doc, "", {}));
    // Find for text that occurs nowhere: the step scans every line and beeps.
    const std::vector<uint8_t> typed = {'F', 'z', 'q', '#'};
    std::vector<uint8_t> entered = typed;
    entered.push_back(0x0D);
    report("search step through every line (Enter)",
           price_until_wait(doc, "", entered) - price_until_wait(doc, "", typed));
    std::printf(
        "BIOS and DOS services are priced as their INT instruction alone (they run in the\n"
        "simulated PC), so /s and the status line leave out the console's own work.\n");
    return 0;
}
