// Instruction counts of the DOS program under emulation, against the budget of the machines it
// was written for: start-up to the first page, one page redraw by each route, and one search
// step through a whole shipped-size document. Counts are exact and repeatable; the time on a
// 4.77 MHz 8088 is an estimate from an assumed cycles-per-instruction figure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/make_build.h"
#include "platform/emulated_pc.h"

namespace {

using docview::DocumentImage;
using docview::PcConfig;
using docview::SimPc;

// An 8088 is bound by its 8-bit bus: about 4 clocks for every instruction byte fetched, plus the
// data it moves. This program's hot loops are short register compares, branches and string
// steps of 2 to 3 bytes with a byte or word of data, so about 10 clocks an instruction is
// assumed (a REP STOSW step, which the emulator counts as one instruction, takes about 14).
constexpr double kCyclesPerInstruction = 10.0;
constexpr double kClockHz = 4'772'727.0;
constexpr double kFrameHz = 59.92;  // CGA vertical refresh
constexpr uint64_t kBound = 1'000'000'000;

// A document of the shipped shape and the largest shipped size: 377 lines.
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
    docview::MakeResult made = docview::make_build(contents);
    docview::OpenResult opened = docview::open_build(made.file, "bench.exe");
    if (!made.ok || !opened.ok) {
        std::fprintf(stderr, "bench build refused: %s%s\n", made.error.c_str(),
                     opened.error.c_str());
        std::exit(1);
    }
    return opened.document;
}

// Instructions executed until the program waits for input with `keys` (bytes as typed; 0 and a
// scan code for an extended key) all taken; each key goes in at a wait.
uint64_t instructions_until_wait(const DocumentImage& doc, const std::string& tail,
                                 const std::vector<uint8_t>& keys) {
    PcConfig config;
    config.command_tail = tail;
    config.retrace_period = 1;  // always in retrace: the count is the program's work alone
    config.mouse_installed = false;
    SimPc pc(config);
    size_t next = 0;
    pc.set_idle_handler([&] {
        if (next == keys.size()) return false;
        pc.type_byte(keys[next++]);
        if (keys[next - 1] == 0 && next < keys.size()) pc.type_byte(keys[next++]);
        return true;
    });
    uint64_t executed = 0;
    docview::run_dos_program(pc, doc, kBound, &executed);
    return executed;
}

void report(const char* what, uint64_t instructions) {
    double ms = static_cast<double>(instructions) * kCyclesPerInstruction / kClockHz * 1000.0;
    double frames = ms / (1000.0 / kFrameHz);
    std::printf("%-52s %9llu instructions  ~%7.1f ms  %5.2f frames%s\n", what,
                static_cast<unsigned long long>(instructions), ms, frames,
                frames <= 1.0 ? "" : "  (over one frame)");
}

}  // namespace

int main() {
    const DocumentImage doc = reading_document();
    const std::vector<uint8_t> pg_dn = {0, 0x51};
    std::printf("8088 at 4.77 MHz, %.0f cycles per instruction assumed; one frame is %.1f ms\n",
                kCyclesPerInstruction, 1000.0 / kFrameHz);

    const uint64_t start = instructions_until_wait(doc, "", {});
    report("start-up to the first page (colour, direct)", start);
    for (const char* tail : {"", " /s", " /c"}) {
        uint64_t before = instructions_until_wait(doc, tail, {});
        uint64_t after = instructions_until_wait(doc, tail, pg_dn);
        std::string what =
            std::string("one page redraw, PgDn") + (*tail ? " with" : " direct") + tail;
        report(what.c_str(), after - before);
    }
    // End walks the records furthest before drawing.
    uint64_t before_end = instructions_until_wait(doc, "", {});
    uint64_t after_end = instructions_until_wait(doc, "", {0, 0x4F});
    report("one page redraw, End (last page, direct)", after_end - before_end);

    // Find for text that occurs nowhere: the step scans lines 1 to 376 and beeps.
    const std::vector<uint8_t> typed = {'F', 'z', 'q', '#'};
    std::vector<uint8_t> entered = typed;
    entered.push_back(0x0D);
    uint64_t search =
        instructions_until_wait(doc, "", entered) - instructions_until_wait(doc, "", typed);
    report("one search step through all 377 lines (Enter)", search);
    std::printf(
        "BIOS and DOS services count as one instruction each (they run in the simulated\n"
        "PC), so the /s figure leaves out the console's own work.\n");
    return 0;
}
