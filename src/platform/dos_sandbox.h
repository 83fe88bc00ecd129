// A build's DOS program run in a child process that can do nothing but compute and talk to this
// one: the emulator and the program's machine run there, confined by a system-call filter and
// limits on memory and CPU time; this process keeps the PC's devices (screen, keys, mouse,
// files, printer) and serves the child's requests from them, under bounds that follow what the
// real viewer ever does.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "image/expected.h"
#include "image/image.h"
#include "platform/emulated_pc.h"
#include "platform/sim_pc.h"

namespace docview {

// The child ended without the program ending: the emulator crashed, or the child hit one of its
// limits. what() is one line for a person: "the build's DOS program crashed the emulator at
// 0FA0:061B (Segmentation fault)".
class SandboxEnded : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The child's limits: memory beyond what it holds once the emulator is ready, in address space
// and in RAM (the viewer's machine and translated code take far less; code that makes the
// emulator translate it anew at every step reaches it within seconds), and CPU time for the
// whole run (a program that waits for keys uses almost none).
inline constexpr uint64_t kSandboxMemoryBytes = uint64_t{256} << 20;
inline constexpr unsigned kSandboxCpuSeconds = 600;
// CPU time that the child may use without the program reading a key or the mouse. Instructions
// alone do not bound it: code that rewrites itself as it runs makes the emulator translate it
// anew at almost every step, each instruction then costing many times the usual, and 100
// million of them far longer than anyone waits. The viewer's longest stretch takes a fraction
// of a second; 100 million plain instructions take a few seconds.
inline constexpr unsigned kSandboxCpuSecondsPerKey = 20;

// The bounds of one run, the constants above unless made stricter.
struct SandboxLimits {
    uint64_t memory_bytes = kSandboxMemoryBytes;
    unsigned cpu_seconds = kSandboxCpuSeconds;
    unsigned cpu_seconds_per_key = kSandboxCpuSecondsPerKey;
};
// Limits from a text such as "memory-mib=1,cpu-seconds=2,key-cpu-seconds=1" (docview takes it
// from DOCVIEW_DOS_LIMITS, so that tests can reach each limit in a second or two). A limit can
// only be lowered: a value above its constant is an error, and so is 0 seconds.
Expected<SandboxLimits> parse_sandbox_limits(std::string_view text);
// Files a program may create for each key it reads: the viewer creates its clone once per
// answer to the clone question.
inline constexpr unsigned kCreatesPerKey = 3;

// Runs the program as emulate_dos_program does, the emulator in a child process, every service
// served here from `pc`. Leaves by the PC's unwinding (terminate, input exhausted),
// EmulationFault (what the emulator reports, as in this process), EmulationStopped (between
// slices, `options.stop_requested`) or SandboxEnded. The child is gone by the time it leaves.
//
// Bounds beyond emulate_dos_program's: a file it creates takes at most
// most_viewer_output_bytes(build), and so does the printer for each key the program reads; it
// creates at most kCreatesPerKey files for each key read. Each refusal is in `report`. `limits`
// above the constants are taken as the constants.
void run_sandboxed_dos_program(SimPc& pc, const DocumentImage& build, const DosRunOptions& options,
                               DosRunReport* report = nullptr, const SandboxLimits& limits = {});

}  // namespace docview
