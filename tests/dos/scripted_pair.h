// Side-by-side runs of the C++ viewer and a build's own DOS program, each on its own simulated PC,
// fed the same script of keys and mouse actions one event per wait, with the whole observable
// machine recorded at every wait and at the end, and the first difference between two
// recordings named.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "image/image.h"
#include "platform/sim_pc.h"

namespace docview::testing {

struct Event {
    enum class Kind : uint8_t {
        key,
        extended,
        left_click,
        left_down,
        left_up,
        right_click,
        middle_click,
        move
    };
    Kind kind = Kind::key;
    uint8_t code = 0;  // the byte typed, or the scan code
    int16_t dx = 0;    // mouse motion in mickeys
    int16_t dy = 0;
};
using Script = std::vector<Event>;

std::string describe(const Event& event);

// The machine as a reader and the outside world see it.
struct Snapshot {
    std::vector<uint8_t> video;  // the adapter's text buffer: the screen, or all 16 KB
    CursorInfo cursor{};
    uint8_t border = 0;
    int mode_port = -1;  // -1: never written
    size_t console_bytes = 0;
    uint64_t console_hash = 0;
    int beeps = 0;
    size_t printer_bytes = 0;
};

struct Recording {
    std::vector<Snapshot> waits;  // one at each wait for input, before the next event goes in
    Snapshot last;
    std::string fault;  // the run did not end as a DOS program may (emulation fault, exception)
    RunOutcome outcome = RunOutcome::ended;
    bool ended = false;
    bool ended_by_break = false;
    std::optional<uint8_t> return_code;
    std::vector<uint8_t> console;
    std::vector<uint8_t> printer;
    std::map<std::string, std::vector<uint8_t>> files;  // the work directory afterwards
    uint64_t instructions = 0;                          // DOS runs only
};

enum class Runner { cpp_viewer, dos_program };

// Files placed in the work directory before the run, as a reader's disk might hold them.
using Files = std::map<std::string, std::vector<uint8_t>>;

// Runs the script on a fresh PC of `config` (its work_dir replaced by a temporary directory).
Recording record_run(Runner runner, const DocumentImage& doc, PcConfig config, const Script& script,
                     const Files& files = {});

// "" when the recordings agree; else the event after which they part, where and both values.
std::string first_difference(const Recording& cpp, const Recording& dos, const Script& script);

// A random script of commands, prompts and answers, mouse actions included, over `doc`.
Script random_script(std::mt19937& rng, const DocumentImage& doc, int actions);
// A random machine: adapter, mouse, switch, cursor, retrace timing, failing devices.
PcConfig random_config(std::mt19937& rng);

}  // namespace docview::testing
