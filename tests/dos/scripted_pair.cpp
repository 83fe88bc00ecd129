// Recording runs of either viewer against the simulated PC, comparing two recordings, and the
// random scripts and machines of the differential tests.
#include "dos/scripted_pair.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/core.h"
#include "platform/emulated_pc.h"
#include "support/harness.h"

namespace docview::testing {
namespace {

// Far above what any script needs (a few million), low enough that a runaway fails in seconds.
constexpr uint64_t kMaxInstructions = 400'000'000;
constexpr size_t kTextBufferBytes = 0x4000;

// The multiplication wraps modulo 2^64, as unsigned arithmetic does, and each step feeds the next,
// so byte order counts as well as content. Empty input returns the starting value, so two runs
// that print nothing agree.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// The screen at every wait; the whole 16 KB buffer, which only the screen resets fill beyond the
// screen, at the end.
Snapshot snapshot(const SimPc& pc, size_t video_bytes) {
    // Both runs must be snapped with the same video_bytes, because compare indexes the two buffers
    // in step. The largest size used is 0x4000, so the offset fits the 16-bit cast below.
    Snapshot s;
    s.video.resize(video_bytes);
    const uint16_t segment = pc.video_segment();
    for (size_t i = 0; i < video_bytes; ++i) {
        s.video[i] = pc.video_byte(segment, static_cast<uint16_t>(i));
    }
    s.cursor = pc.cursor();
    s.border = pc.border_colour();
    // The optional is flattened to an int, with -1 outside the range of a byte, so a port never
    // written stays distinct from one written with 0.
    s.mode_port = pc.mode_port_value() ? *pc.mode_port_value() : -1;
    s.console_bytes = pc.console_output().size();
    // Length and hash stand in for the output itself, so a long run does not copy the whole
    // console at every wait. The full bytes are kept once, in Recording::console.
    s.console_hash = fnv1a(pc.console_output());
    s.beeps = pc.beeps();
    s.printer_bytes = pc.printer_output().size();
    return s;
}

// Applies one script event, called from the idle handler in record_run. A click presses and
// releases within a single call, so no wait falls between the two, while left_down and left_up are
// separate events with a wait after the press.
void apply(SimPc& pc, const Event& event) {
    switch (event.kind) {
        case Event::Kind::key:
            return pc.type_byte(event.code);
        case Event::Kind::extended:
            return pc.type_extended(event.code);
        case Event::Kind::left_click:
            pc.mouse_button_down(0);
            return pc.mouse_button_up(0);
        case Event::Kind::left_down:
            return pc.mouse_button_down(0);
        case Event::Kind::left_up:
            return pc.mouse_button_up(0);
        case Event::Kind::right_click:
            pc.mouse_button_down(1);
            return pc.mouse_button_up(1);
        case Event::Kind::middle_click:
            pc.mouse_button_down(2);
            return pc.mouse_button_up(2);
        case Event::Kind::move:
            return pc.mouse_move(event.dx, event.dy);
    }
}

// The map sorts by file name, which hides the unspecified order of directory_iterator. Binary mode
// keeps every byte as written, so the contents can be compared exactly.
std::map<std::string, std::vector<uint8_t>> files_in(const std::string& dir) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Snapshot n is taken before event n goes in, so the last event it can show is n - 1: wait 3 is
// reported as "after event 2", counting events from 0. Wait may be at most script.size().
std::string where_after(const Script& script, size_t wait) {
    if (wait == 0) return "at the first wait, before any event";
    return "after event " + std::to_string(wait - 1) + " (" + describe(script[wait - 1]) + ")";
}

// Names the first difference only, with the screen before the scalar fields. The first argument is
// always reported as C++ and the second as DOS, and both video buffers must have the same length.
std::string compare(const Snapshot& a, const Snapshot& b) {
    for (size_t i = 0; i < a.video.size(); ++i) {
        if (a.video[i] == b.video[i]) continue;
        // Each cell is a character byte followed by an attribute byte, 80 cells to a row. Byte 165
        // is odd, so it is the attribute of cell 82, at row 1, column 2. In the final 16 KB
        // snapshot the row can go up to 102, well below the visible screen.
        size_t cell = i / 2;
        return std::string(i % 2 ? "attribute" : "character") + " of cell row " +
               std::to_string(cell / 80) + " col " + std::to_string(cell % 80) + " (byte " +
               std::to_string(i) + "): C++ " + hex2(a.video[i]) + ", DOS " + hex2(b.video[i]);
    }
    auto field = [](const char* name, long x, long y) {
        return x == y ? std::string()
                      : std::string(name) + ": C++ " + std::to_string(x) + ", DOS " +
                            std::to_string(y);
    };
    // All the texts are built first and the earliest non-empty one wins, so the order of this list
    // decides which of several differences is reported.
    for (const std::string& d : {
             field("cursor row", a.cursor.row, b.cursor.row),
             field("cursor column", a.cursor.col, b.cursor.col),
             field("cursor start line", a.cursor.start_line, b.cursor.start_line),
             field("cursor end line", a.cursor.end_line, b.cursor.end_line),
             field("border", a.border, b.border),
             field("mode port", a.mode_port, b.mode_port),
             field("console bytes", static_cast<long>(a.console_bytes),
                   static_cast<long>(b.console_bytes)),
             field("beeps", a.beeps, b.beeps),
             field("printer bytes", static_cast<long>(a.printer_bytes),
                   static_cast<long>(b.printer_bytes)),
         }) {
        if (!d.empty()) return d;
    }
    // Reached only when the byte counts agree, so this catches output of equal length but other
    // content. A hash cannot tell where the two part.
    if (a.console_hash != b.console_hash) return "console output differs in content";
    return "";
}

std::string first_byte_difference(const char* what, const std::vector<uint8_t>& a,
                                  const std::vector<uint8_t>& b) {
    if (a == b) return "";
    // When one vector is a prefix of the other, the scan stops at the shorter length and that side
    // is shown as "end". For 41 42 against 41 the text gives byte 1, 0x42 and end, with lengths 2
    // and 1.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    auto at = [i](const std::vector<uint8_t>& v) {
        return i < v.size() ? hex2(v[i]) : std::string("end");
    };
    return std::string(what) + " differs at byte " + std::to_string(i) + ": C++ " + at(a) +
           ", DOS " + at(b) + " (lengths " + std::to_string(a.size()) + ", " +
           std::to_string(b.size()) + ")";
}

// The list must not be empty, or the upper bound wraps round. Repeating a value raises its weight:
// 0x51 listed twice among seven choices comes up in 2 of 7 draws.
uint8_t pick(std::mt19937& rng, std::initializer_list<uint8_t> choices) {
    std::uniform_int_distribution<size_t> d(0, choices.size() - 1);
    return *(choices.begin() + d(rng));
}

// Both ends are included, and low must not exceed high; callers guard lengths of zero before
// subtracting one.
int uniform(std::mt19937& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

bool chance(std::mt19937& rng, double p) {
    return std::bernoulli_distribution(p)(rng);
}

Event key(uint8_t code) {
    return {Event::Kind::key, code, 0, 0};
}
Event ext(uint8_t code) {
    return {Event::Kind::extended, code, 0, 0};
}
// Leaves the motion at zero, so it suits the button kinds; add_action builds its move events
// directly.
Event mouse(Event::Kind kind) {
    return {kind, 0, 0, 0};
}

// Text from the document, so that searches find something, its letters in mixed case.
std::string document_text(std::mt19937& rng, const DocumentImage& doc) {
    // Lines are drawn from 1 to line_count inclusive, so the document needs at least one line.
    LineRecord record = locate_line(doc, static_cast<uint16_t>(uniform(rng, 1, doc.line_count())));
    // An empty line has no position to start from, and a range of 0 to -1 would be invalid, so a
    // single letter is searched for instead.
    if (record.length == 0) return "e";
    int start = uniform(rng, 0, record.length - 1);
    // The piece stays inside the line and within 12 characters. With a length of 20 and a start of
    // 15, it is 1 to 5 characters long.
    int length = uniform(rng, 1, std::min(12, record.length - start));
    std::string text(reinterpret_cast<const char*>(record.text) + start,
                     static_cast<size_t>(length));
    for (char& c : text) {
        if (chance(rng, 0.3) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    }
    return text;
}

// Keys typed into an input field: mostly accepted characters, now and then a refused one,
// Backspace or an extended key; then how the input ends.
void type_into_field(std::mt19937& rng, Script& s, const std::string& text, int max_len) {
    // Counts only the characters of text, not the stray keys and clicks mixed in. On reaching
    // max_len the function returns without an ending key, so the next action's events follow at
    // once: 14 letters with a limit of 12 stop after the twelfth.
    int typed = 0;
    for (char c : text) {
        if (chance(rng, 0.08)) s.push_back(key(0x08));
        if (chance(rng, 0.05)) s.push_back(ext(pick(rng, {0x3B, 0x48, 0x51, 0x03})));
        if (chance(rng, 0.05)) s.push_back(key(pick(rng, {0x09, 0x7F, 0x80, 0xE0, 0xFF, 'x'})));
        if (chance(rng, 0.03)) s.push_back(mouse(Event::Kind::right_click));
        s.push_back(key(static_cast<uint8_t>(c)));
        // Backspace may give room back; the count is only an estimate of a full field.
        if (++typed >= max_len) return;
    }
    // Of ten equal draws, seven end with 0x0D, two with 0x1B, and one sends a Backspace before
    // 0x0D. Empty text comes straight here, which gives the case of a field ended with nothing
    // typed.
    int end = uniform(rng, 0, 9);
    if (end < 7) {
        s.push_back(key(0x0D));
    } else if (end < 9) {
        s.push_back(key(0x1B));
    } else {
        s.push_back(key(0x08));
        s.push_back(key(0x0D));
    }
}

void add_action(std::mt19937& rng, const DocumentImage& doc, Script& s) {
    // The limits below are cumulative, so a branch's share is its limit minus the one before:
    // "roll < 40" after "roll < 30" is 10 in 100. Changing one limit also changes the share of the
    // branch after it. One action may add several events.
    int roll = uniform(rng, 0, 99);
    if (roll < 30) {
        s.push_back(ext(pick(rng, {0x51, 0x51, 0x49, 0x48, 0x50, 0x47, 0x4F})));
    } else if (roll < 40) {
        s.push_back(chance(rng, 0.5) ? key(pick(rng, {'F', 'f'})) : ext(0x41));
        std::string text = chance(rng, 0.8) ? document_text(rng, doc) : std::string("zq#");
        // The two overrides run in this order, so the long text can also replace a cleared one.
        // Its 14 letters exceed the limit of 12 passed below and so fill the field.
        if (chance(rng, 0.1)) text.clear();
        if (chance(rng, 0.05)) text = "abcdefghijklmn";
        type_into_field(rng, s, text, 12);
    } else if (roll < 47) {
        s.push_back(chance(rng, 0.5) ? key(pick(rng, {'R', 'r'})) : ext(0x42));
    } else if (roll < 52) {
        s.push_back(ext(chance(rng, 0.8) ? 0x3C : 0x3D));
    } else if (roll < 58) {
        // The first digit is the key that starts the action; up to four more follow as field text.
        // With the limit of 3, a fourth is never sent, and about one in ten is a letter instead of
        // a digit.
        s.push_back(key(static_cast<uint8_t>('0' + uniform(rng, 0, 9))));
        std::string digits;
        int count = uniform(rng, 0, 4);
        for (int i = 0; i < count; ++i) {
            digits.push_back(chance(rng, 0.9) ? static_cast<char>('0' + uniform(rng, 0, 9)) : 'a');
        }
        type_into_field(rng, s, digits, 3);
    } else if (roll < 61) {
        s.push_back(ext(0x3B));
        int inside = uniform(rng, 0, 2);
        for (int i = 0; i < inside; ++i) {
            s.push_back(chance(rng, 0.5) ? ext(0x51) : mouse(Event::Kind::left_click));
        }
        s.push_back(chance(rng, 0.7) ? key(0x1B) : mouse(Event::Kind::right_click));
    } else if (roll < 64) {
        s.push_back(ext(0x23));
        s.push_back(chance(rng, 0.2) ? mouse(Event::Kind::left_click)
                                     : key(pick(rng, {'y', 'Y', 'n', 0x1B, 'q'})));
    } else if (roll < 67) {
        s.push_back(ext(0x21));
        int answer = uniform(rng, 0, 9);
        if (answer < 6) {
            s.push_back(key(pick(rng, {'y', 'Y', 'y', 'n', 0x1B, '3'})));
        } else if (answer < 8) {
            s.push_back(ext(pick(rng, {0x51, 0x79, 0x3B, 0x47})));
        } else {
            s.push_back(mouse(Event::Kind::left_click));
        }
    } else if (roll < 73) {
        s.push_back(key(pick(rng, {' ', 0x0D, 'q', 'Z', 0x80, 0xB3, '/', ':', 0x00 + 0x01})));
    } else if (roll < 76) {
        s.push_back(ext(pick(rng, {0x3F, 0x43, 0x1B, 0x79, 0x59, 0x00, 0x4B})));
    } else if (roll < 92) {
        int kind = uniform(rng, 0, 7);
        if (kind < 3) {
            s.push_back(mouse(Event::Kind::left_click));
        } else if (kind == 3) {
            // Two events rather than one left_click, so the program gets a wait with the button
            // still down.
            s.push_back(mouse(Event::Kind::left_down));
            s.push_back(mouse(Event::Kind::left_up));
        } else if (kind == 4) {
            s.push_back(mouse(Event::Kind::middle_click));
        } else {
            // The vertical step is drawn for kinds 5 to 7, but kind 7 replaces it with 0 to make a
            // purely horizontal move. As dx may be 0 too, a move event without any motion can
            // occur.
            auto dy =
                static_cast<int16_t>(pick(rng, {5, 10, 11, 30}) * (chance(rng, 0.5) ? 1 : -1));
            s.push_back({Event::Kind::move, 0, static_cast<int16_t>(uniform(rng, -20, 20)),
                         kind == 7 ? int16_t{0} : dy});
        }
    } else if (roll < 98) {
        // Keys typed ahead: both reach the program before it waits again.
        s.push_back(ext(0x51));
    } else if (roll < 99) {
        s.push_back(chance(rng, 0.7) ? key(0x1B) : mouse(Event::Kind::right_click));
    } else {
        s.push_back(key(0x03));  // Ctrl-C: DOS ends the program
    }
}

}  // namespace

std::string describe(const Event& event) {
    switch (event.kind) {
        case Event::Kind::key:
            return "key " + hex2(event.code);
        case Event::Kind::extended:
            return "extended key " + hex2(event.code);
        case Event::Kind::left_click:
            return "left click";
        case Event::Kind::left_down:
            return "left button down";
        case Event::Kind::left_up:
            return "left button up";
        case Event::Kind::right_click:
            return "right click";
        case Event::Kind::middle_click:
            return "middle click";
        case Event::Kind::move:
            return "mouse move " + std::to_string(event.dx) + "," + std::to_string(event.dy);
    }
    // Reached only for a value outside the enumeration. Leaving out a default case lets the
    // compiler warn when a new kind is not handled above.
    return "?";
}

Recording record_run(Runner runner, const DocumentImage& doc, PcConfig config, const Script& script,
                     const Files& files) {
    // Declared before the PC, so it is destroyed after it, and the directory still exists when
    // files_in reads it at the end.
    TempDir dir;
    for (const auto& [name, bytes] : files) {
        // Each stream closes at the end of its loop pass, so the contents are on disk before the
        // run starts.
        std::ofstream out(std::filesystem::path(dir.path) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Has to be set before SimPc is built from the configuration. The parameter is a copy, so the
    // caller's configuration keeps its own directory.
    config.work_dir = dir.path;
    SimPc pc(config);
    Recording rec;
    size_t next = 0;
    // The snapshot comes before the event, so waits[i] shows the machine after i events. A script
    // of two events gives at most three snapshots, and the third call returns false because no
    // input is left. If the run ends sooner, the remaining events are never applied. The handler
    // captures locals by reference, so it must not be used after this function returns.
    pc.set_idle_handler([&] {
        rec.waits.push_back(snapshot(pc, kScreenBytes));
        if (next == script.size()) return false;
        apply(pc, script[next++]);
        return true;
    });
    try {
        if (runner == Runner::cpp_viewer) {
            Viewer viewer(doc, pc);
            rec.outcome = pc.run([&] { viewer_main(viewer); });
        } else {
            rec.outcome = run_dos_program(pc, doc, kMaxInstructions, &rec.instructions);
        }
    } catch (const std::exception& e) {
        // The outcome keeps its default of ended when a run throws, so a reader of the recording
        // must look at fault first, as first_difference does. The state reached so far is still
        // recorded below.
        rec.fault = e.what();
    }
    rec.last = snapshot(pc, kTextBufferBytes);
    rec.ended = pc.ended();
    rec.ended_by_break = pc.ended_by_break();
    rec.return_code = pc.return_code();
    rec.console = pc.console_output();
    rec.printer = pc.printer_output();
    // Includes the files placed before the run, so one that only one runner changed or deleted
    // shows up as a difference.
    rec.files = files_in(dir.path);
    return rec;
}

std::string first_difference(const Recording& cpp, const Recording& dos, const Script& script) {
    if (!cpp.fault.empty()) return "the C++ viewer failed: " + cpp.fault;
    if (!dos.fault.empty()) return "the DOS program failed: " + dos.fault;
    // Shared waits are compared before their number, so runs that drift apart are reported at the
    // first event that shows it, not merely as unequal counts.
    for (size_t i = 0; i < cpp.waits.size() && i < dos.waits.size(); ++i) {
        std::string d = compare(cpp.waits[i], dos.waits[i]);
        if (!d.empty()) return where_after(script, i) + ": " + d;
    }
    if (cpp.waits.size() != dos.waits.size()) {
        // With 4 waits against 6, the shorter run took events 0 to 3 and did not wait again, so
        // event 3 is named. The longer run has at most script.size() + 1 waits, which keeps this
        // index valid for where_after.
        size_t fewer = std::min(cpp.waits.size(), dos.waits.size());
        return where_after(script, fewer) + ": the C++ viewer waited " +
               std::to_string(cpp.waits.size()) + " times, the DOS program " +
               std::to_string(dos.waits.size());
    }
    if (std::string d = compare(cpp.last, dos.last); !d.empty()) return "at the end: " + d;
    if (cpp.outcome != dos.outcome || cpp.ended != dos.ended ||
        cpp.ended_by_break != dos.ended_by_break || cpp.return_code != dos.return_code) {
        auto state = [](const Recording& r) {
            return std::string(r.outcome == RunOutcome::ended ? "ended" : "waiting") +
                   (r.ended_by_break ? " by break" : "") + ", return code " +
                   (r.return_code ? std::to_string(*r.return_code) : std::string("none"));
        };
        return "at the end: C++ " + state(cpp) + "; DOS " + state(dos);
    }
    // Snapshots hold only the length of the printer output, so equal lengths with different
    // content are first noticed here.
    for (const std::string& d :
         {first_byte_difference("console output", cpp.console, dos.console),
          first_byte_difference("printer output", cpp.printer, dos.printer)}) {
        if (!d.empty()) return "at the end: " + d;
    }
    for (const auto& [name, bytes] : cpp.files) {
        auto it = dos.files.find(name);
        if (it == dos.files.end()) return "at the end: the DOS program left no file " + name;
        if (std::string d = first_byte_difference(("file " + name).c_str(), bytes, it->second);
            !d.empty()) {
            return "at the end: " + d;
        }
    }
    // Files present on both sides were compared in the loop above, so only names that the C++ run
    // lacks remain to be found.
    for (const auto& [name, bytes] : dos.files) {
        if (!cpp.files.contains(name)) return "at the end: the DOS program left a file " + name;
    }
    return "";
}

// The count is of actions, so the script may hold more events than that. The generator is the only
// source of chance, so the same generator state and document repeat the script with the same
// build. Zero actions give an empty script.
Script random_script(std::mt19937& rng, const DocumentImage& doc, int actions) {
    Script s;
    for (int i = 0; i < actions; ++i) add_action(rng, doc, s);
    return s;
}

PcConfig random_config(std::mt19937& rng) {
    PcConfig c;
    // The three special adapters get one draw in six each; the other half of the machines keep the
    // PcConfig defaults.
    switch (uniform(rng, 0, 5)) {
        case 0:  // colour without an EGA BIOS: the equipment list decides
            c.ega_present = false;
            c.equipment_video_bits = pick(rng, {0, 1, 2});
            break;
        case 1:  // mono EGA
            c.ega_mono = true;
            break;
        case 2:  // MDA: no EGA BIOS, equipment bits 3
            c.ega_present = false;
            c.equipment_video_bits = 3;
            break;
        default:
            break;
    }
    c.mouse_installed = chance(rng, 0.8);
    // Cumulative limits again: 36 in 100 have no switch, 12 each /s and /c, 14 /p, 8 /h, and the
    // remaining 18 share the odd spellings.
    int roll = uniform(rng, 0, 99);
    if (roll < 36) {
        c.command_tail = "";
    } else if (roll < 48) {
        c.command_tail = " /s";
    } else if (roll < 60) {
        c.command_tail = " /c";
    } else if (roll < 74) {
        c.command_tail = " /p";
    } else if (roll < 82) {
        c.command_tail = " /h";
    } else {
        // Variations in case, spacing, trailing letters and number of switches, to check that both
        // programs read unusual tails alike.
        static const char* const kOthers[] = {" /S",    "/s", "  ", " x",   "x/c", " /sx",
                                              " /s /c", " ",  " /", " /hx", "\t/p"};
        c.command_tail = kOthers[uniform(rng, 0, std::size(kOthers) - 1)];
    }
    // Start and end are drawn independently, so a start line below the end line on the screen,
    // such as 11 with 7, is among the cases.
    c.cursor_start_line = pick(rng, {6, 11, 0});
    c.cursor_end_line = pick(rng, {7, 12});
    c.cursor_row = static_cast<uint8_t>(uniform(rng, 0, 24));
    c.cursor_col = static_cast<uint8_t>(uniform(rng, 0, 79));
    c.retrace_period = static_cast<uint16_t>(uniform(rng, 1, 5));
    // One draw decides all three faults, so a machine has at most one of them, each in 1 of 20.
    // The byte limits include 0, which leaves no room from the very start.
    int device = uniform(rng, 0, 19);
    if (device == 0) c.printer_fails = true;
    if (device == 1) c.disk_free_bytes = uniform(rng, 0, 3000);
    if (device == 2) c.file_write_fail_after_bytes = uniform(rng, 0, 3000);
    return c;
}

}  // namespace docview::testing
