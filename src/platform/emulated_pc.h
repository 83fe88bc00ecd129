// A build's own DOS program run on an emulated 8086-class CPU (Unicorn), its interrupts, port
// accesses and video memory served by a simulated PC at the grain of the real machine.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "image/image.h"
#include "platform/sim_pc.h"

namespace docview {

// The program did something no DOS machine of the system's kind would survive or serve: an
// interrupt that is not one of the viewer's, an invalid instruction, more instructions than
// allowed (a runaway), or an emulator failure.
class EmulationFault : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Segment at which the program segment prefix is placed; the image runs at offset 0x100. Chosen
// so that a 4 KB page boundary falls at offset 0x600, between the viewer's working storage and
// its code: the emulator then never takes a write to the storage for a change to translated code,
// which would slow every such write down.
inline constexpr uint16_t kDosLoadSegment = 0x0FA0;

// For an interactive run: waiting for a key executes nothing, so no bound is needed.
inline constexpr uint64_t kNoInstructionBound = UINT64_MAX;

struct DosRunStats {
    uint64_t instructions = 0;  // instructions executed
};

// Loads the program segment prefix (its command tail from the PC) and the image, and runs the
// program from its first byte until it ends. Meant to be called inside SimPc::run: it leaves only
// by the PC's unwinding (terminate, input exhausted) or by EmulationFault. `stats`, when given,
// holds the count of executed instructions however the run left.
void emulate_dos_program(SimPc& pc, const DocumentImage& build, uint64_t max_instructions,
                         DosRunStats* stats = nullptr);

// SimPc::run around emulate_dos_program; `executed`, when given, receives the instruction count.
RunOutcome run_dos_program(SimPc& pc, const DocumentImage& build, uint64_t max_instructions,
                           uint64_t* executed = nullptr);

}  // namespace docview
