// The whole viewer against the simulated PC: a build made from the fuzzer's bytes, a machine and
// switch chosen by them, and a script of keys and mouse actions handed over one at a time
// whenever the viewer waits. The viewer must write no video memory outside the adapter's
// buffer, keep its position within the document, and end or wait once the script has run out.
//
// Input: 1 byte machine and switch, 8 bytes header values (text_attr, status_attr, the three
// emphasis pairs), u16 length of the document text, that text (lines split at LF, stored as
// they are), then the script.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/core.h"
#include "fuzz_support.h"
#include "image/image.h"
#include "image/make_build.h"
#include "platform/sim_pc.h"

namespace {

using namespace docview;
using namespace docview_fuzz;

constexpr size_t kHeaderBytes = 11;

constexpr const char* kSwitches[] = {"", " /s", " /c", " /p", " /h", " /x", " /s /p", " "};
constexpr uint8_t kKnownScans[] = {
    scan::pg_dn, scan::pg_up, scan::up, scan::down,  scan::home,  scan::end,     scan::f1, scan::f2,
    scan::f3,    scan::f7,    scan::f8, scan::alt_f, scan::alt_h, 0x3F /* F5 */, 0x43 /* F9 */};
constexpr uint8_t kKnownChars[] = {kEscCode, '\r', '\b', 'f', 'F', 'r', 'R', 'y',
                                   'n',      '0',  '1',  '2', '9', ' ', 'a', 'Z'};

const std::filesystem::path& work_dir() {
    // The current directory of every run, where the clone command writes; removed at exit.
    static const WorkDir dir("docview-fuzz");
    return dir.path;
}

PcConfig machine(uint8_t bits) {
    PcConfig config;
    config.ega_mono = (bits & 0x01) != 0;
    config.mouse_installed = (bits & 0x02) == 0;
    config.command_tail = kSwitches[(bits >> 2) & 7];
    if ((bits & 0x20) != 0) config.disk_free_bytes = 100;
    config.printer_fails = (bits & 0x40) != 0;
    if ((bits & 0x80) != 0) {
        config.ega_present = false;
        config.equipment_video_bits = config.ega_mono ? 3 : 2;
    }
    config.work_dir = work_dir();
    return config;
}

std::vector<std::string> split_at_lf(const uint8_t* text, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(static_cast<char>(text[i]));
        }
    }
    return lines;
}

// Feeds the next action of the script; false once it has run out.
class Script {
  public:
    Script(SimPc& pc, const uint8_t* bytes, size_t size)
        : pc_(pc), at_(bytes), end_(bytes + size) {}

    bool feed() {
        if (at_ == end_) return false;
        uint8_t op = *at_++;
        uint8_t arg = at_ < end_ ? *at_++ : 0;
        switch (op & 7) {
            case 0:
            case 1:
            case 2:
                pc_.type_byte(arg);
                break;
            case 3:
                pc_.type_extended(kKnownScans[arg % std::size(kKnownScans)]);
                break;
            case 4:
                pc_.type_byte(kKnownChars[arg % std::size(kKnownChars)]);
                break;
            case 5:
                pc_.mouse_button_down(arg % 3);
                if ((arg & 4) != 0) pc_.mouse_button_up(arg % 3);
                break;
            case 6: {
                uint8_t vertical = at_ < end_ ? *at_++ : 0;
                pc_.mouse_move(static_cast<int8_t>(arg), static_cast<int8_t>(vertical));
                break;
            }
            default:
                pc_.type_extended(arg);
                break;
        }
        return true;
    }
    bool done() const { return at_ == end_; }

  private:
    SimPc& pc_;
    const uint8_t* at_;
    const uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) return 0;
    BuildContents contents;
    contents.source_name = "FUZZ.TXT";
    contents.text_attr = data[1];
    contents.status_attr = data[2];
    for (size_t i = 0; i < contents.emphasis.size(); ++i) {
        contents.emphasis[i] = {data[3 + 2 * i], data[4 + 2 * i]};
    }
    size_t text_bytes = static_cast<size_t>(data[9] | data[10] << 8);
    if (text_bytes > size - kHeaderBytes) text_bytes = size - kHeaderBytes;
    contents.lines = split_at_lf(data + kHeaderBytes, text_bytes);
    auto made = make_build(contents);
    if (!made.has_value()) return 0;
    auto opened = open_build(std::move(*made), "FUZZ.EXE");
    check(opened.has_value());
    const DocumentImage& doc = opened->document;

    SimPc pc(machine(data[0]));
    Script script(pc, data + kHeaderBytes + text_bytes, size - kHeaderBytes - text_bytes);
    Viewer viewer(doc, pc);
    // Each time the viewer waits for input its position must lie within the document.
    auto check_position = [&viewer, &doc] {
        check(viewer.view.page_top < doc.line_count());
        check(viewer.view.next_line <= doc.line_count());
    };
    pc.set_idle_handler([&script, &check_position] {
        check_position();
        return script.feed();
    });
    RunOutcome outcome = pc.run([&viewer] { viewer_main(viewer); });

    check(outcome == RunOutcome::ended || script.done());
    check(outcome == RunOutcome::input_exhausted || pc.ended());
    check(pc.video_writes_outside() == 0);
    check_position();
    return 0;
}
