// A build's DOS program made of the fuzzer's bytes, run under emulation as `docview --dos` runs
// it, the emulator in its confined child process: whatever the code asks for, the run must end
// (the program ends, fails, waits for a key that never comes, is stopped from outside between
// slices, or crashes the emulator's process), and the current directory must hold nothing
// afterwards but the one file the program may create, the build's clone file.
//
// Input: the program, put at the viewer's entry point of a one-line build whose viewer area is
// otherwise zero (at most to the end of the area).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "image/image.h"
#include "image/make_build.h"
#include "platform/dos_sandbox.h"
#include "platform/emulated_pc.h"
#include "platform/sim_pc.h"

// Unicorn 2.0.1 keeps a small code bitmap per translated page that it never frees; it is the
// library's, not the viewer's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libunicorn.so\n";
}

namespace {

using namespace docview;
using namespace docview_fuzz;

// A program that keeps calling services is no runaway; it is stopped once it has run this many
// instructions in all (checked between slices of emulation).
constexpr uint64_t kMostInstructions = 1'000'000;
constexpr uint64_t kRunawayBound = 20'000;

const DocumentImage& plain_build() {
    static const DocumentImage doc = [] {
        BuildContents contents;
        contents.lines = {"x"};
        contents.source_name = "X.TXT";
        auto made = make_build(contents);
        check(made.has_value());
        auto opened = open_build(*made, "fuzz.exe");
        check(opened.has_value());
        return opened->document;
    }();
    return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const WorkDir dir("docview-dos-fuzz");
    // The viewer area holds nothing but the program, from the entry point on.
    std::vector<uint8_t> file = plain_build().file_bytes();
    auto area = file.begin() + static_cast<std::ptrdiff_t>(kExeHeaderBytes + kViewerAreaOffset);
    std::fill_n(area, kViewerAreaBytes, 0);
    const size_t room = kViewerAreaOffset + kViewerAreaBytes - kViewerEntryOffset;
    std::copy_n(data, std::min(size, room),
                file.begin() + static_cast<std::ptrdiff_t>(kExeHeaderBytes + kViewerEntryOffset));
    auto opened = open_build(file, "fuzz.exe");
    check(opened.has_value());  // the viewer area is never checked: any code is a build

    PcConfig config;
    config.work_dir = dir.path;
    SimPc pc(config);
    DosRunReport report;
    DosRunOptions options;
    options.max_instructions_between_services = kRunawayBound;
    options.stop_requested = [&] { return report.instructions > kMostInstructions; };
    try {
        pc.run([&] { run_sandboxed_dos_program(pc, opened->document, options, &report); });
    } catch (const EmulationFault&) {
    } catch (const EmulationStopped&) {
    } catch (const SandboxEnded&) {
    }
    check(report.instructions <= kMostInstructions + (uint64_t{1} << 21));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        check(entry.path().filename() == "X.TXT");
        std::filesystem::remove(entry.path());
    }
    return 0;
}
