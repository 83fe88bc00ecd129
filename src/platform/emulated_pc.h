// A build's own DOS program run on an emulated 8086-class CPU (Unicorn), its interrupts, port
// accesses and video memory served by a simulated PC at the grain of the real machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "platform/sim_pc.h"

namespace docview {

// The program did something no DOS machine of the system's kind would survive or serve: an
// interrupt that is not one of the viewer's, an invalid instruction, a runaway (too many
// instructions without reading a key), or an emulator failure.
class EmulationFault : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The run was ended from outside (a signal to the process), between two slices of emulation.
class EmulationStopped : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Segment at which the program segment prefix is placed; the image runs at offset 0x100. Chosen
// so that a 4 KB page boundary falls at offset 0x600, between the viewer's working storage and
// its code: the emulator then never takes a write to the storage for a change to translated code,
// which would slow every such write down.
inline constexpr uint16_t kDosLoadSegment = 0x0FA0;

// A program that runs this many instructions without reading a key or the mouse, services
// included, is a runaway: the viewer's longest stretch, a search through the largest build, is a
// few million.
inline constexpr uint64_t kRunawayInstructions = 100'000'000;

// Where the program is: the linear address of the instruction about to run, and the code segment
// as last seen at a service (or at the start). Written as the program runs, so that whoever
// shares it can name the place after the emulator itself has died.
struct DosPosition {
    volatile uint32_t linear_address = 0;
    volatile uint16_t code_segment = 0;
};
// "0FA0:061B": the position as segment:offset, in the code segment where the address lies in it.
std::string describe(const DosPosition& position);

// Sees each instruction before it executes and each memory access, for pricing a run in the
// clocks of a real CPU. `cx` is CX as the instruction finds it (the count of a REP step).
class DosTrace {
  public:
    virtual ~DosTrace() = default;
    virtual void instruction(uint32_t linear_address, const uint8_t* bytes, size_t size,
                             uint16_t cx) = 0;
    // `video`: the access fell in the adapter's memory (B000-BFFF).
    virtual void memory(uint32_t linear_address, unsigned size, bool write, bool video) = 0;
};

struct DosRunOptions {
    uint64_t max_instructions_between_services = kRunawayInstructions;
    // Asked between slices of emulation; true ends the run with EmulationStopped.
    std::function<bool()> stop_requested;
    DosTrace* trace = nullptr;
    // Kept up to date as the program runs, when given.
    DosPosition* position = nullptr;
    // Told each request refused, as the report notes it.
    std::function<void(const std::string&)> on_refusal;
};

// What a run did that the program cannot see: the instructions it executed, and what it asked
// for and was refused (each a phrase such as `create ".bashrc"`), in order, without repeats;
// past kRefusalsKept of them only counted.
struct DosRunReport {
    uint64_t instructions = 0;
    std::vector<std::string> refused;
    uint64_t refused_uncounted = 0;
    void refuse(const std::string& what);
};
inline constexpr size_t kRefusalsKept = 64;

// The one file a build's DOS program may create is the one the viewer's clone writes: the
// build's source name, in any case (DOS names know none).
bool may_create(const DocumentImage& build, std::string_view name);
// The most bytes the viewer itself ever writes of this build to a file or the printer: every
// line, TABs expanded or not, with its line end, and the form feeds that end a hard copy.
uint64_t most_viewer_output_bytes(const DocumentImage& build);

// A program loaded into an emulated machine that serves its interrupts from `pc`, ready to run.
// Made apart from the run, so that everything the emulator needs from the system (its library,
// its memory) is in hand before the run starts.
class DosProgram {
  public:
    DosProgram(Services& pc, const DocumentImage& build, const DosRunOptions& options,
               DosRunReport& report);
    ~DosProgram();
    DosProgram(const DosProgram&) = delete;
    DosProgram& operator=(const DosProgram&) = delete;
    // Runs the program from its first byte; leaves as emulate_dos_program does.
    [[noreturn]] void run();

  private:
    class Machine;
    std::unique_ptr<Machine> machine_;
};

// Loads the program segment prefix (its command tail from the PC) and the image, and runs the
// program from its first byte until it ends. Meant to be called inside SimPc::run: it leaves only
// by the PC's unwinding (terminate, input exhausted), by EmulationFault or by EmulationStopped.
// `report`, when given, holds what the run did however it left.
//
// The program is confined to what the viewer itself does with files: of all creates it may make
// only the one of the build's own source name in the PC's current directory (by the PC's safe
// path: a temporary file renamed over the name when closed); every other is refused as DOS
// refuses one, carry set and error 5 (access denied). It writes only to the handles it created,
// standard output and the printer.
void emulate_dos_program(Services& pc, const DocumentImage& build, const DosRunOptions& options,
                         DosRunReport* report = nullptr);

// SimPc::run around emulate_dos_program.
RunOutcome run_dos_program(SimPc& pc, const DocumentImage& build, const DosRunOptions& options,
                           DosRunReport* report = nullptr);
// The same with only the runaway bound set; `executed`, when given, receives the instruction
// count.
RunOutcome run_dos_program(SimPc& pc, const DocumentImage& build,
                           uint64_t max_instructions_between_services,
                           uint64_t* executed = nullptr);

// One line on what the program was refused, naming what it may create; "" when nothing was.
std::string refusal_summary(const DosRunReport& report, const DocumentImage& build);

}  // namespace docview
