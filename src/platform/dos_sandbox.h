// A build's DOS program run in a child process that can do nothing but compute and talk to this
// one: the emulator and the program's machine run there, confined by a system-call filter and
// limits on memory and CPU time; this process keeps the PC's devices (screen, keys, mouse,
// files, printer) and serves the child's requests from them, under bounds that follow what the
// real viewer ever does.
#pragma once

#include <cstdint>
#include <stdexcept>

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

// The child's limits: memory beyond what it holds once the emulator is ready (its own machine's
// megabyte and the translated code take far less), and CPU time for the whole run (a program
// that waits for keys uses almost none).
inline constexpr uint64_t kSandboxMemoryBytes = uint64_t{256} << 20;
inline constexpr unsigned kSandboxCpuSeconds = 600;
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
// creates at most kCreatesPerKey files for each key read. Each refusal is in `report`.
void run_sandboxed_dos_program(SimPc& pc, const DocumentImage& build, const DosRunOptions& options,
                               DosRunReport* report = nullptr);

}  // namespace docview
