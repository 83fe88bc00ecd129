// replay: the native core's screens for a script of PC events, the reference that the web
// page's screens are checked against. Each line of the script is one step, events separated
// by spaces: "k HH" a byte, "x HH" 0 and a scan code, "d B" / "u B" a mouse button (0 left,
// 1 right) down / up, "m N" N mickeys of vertical motion. Prints, for the start and after
// each step, "S" with the 4,000 video bytes in hex and the cursor's row, column and
// visibility and the border colour; at the end "E" with whether the viewer ended and its return
// code, "P" with the printer's bytes in hex and "F NAME HEX" for each file it wrote.
//
// usage: replay BUILD SCRIPT WORK_DIR [mono]   (mono: the PC has a monochrome adapter)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "image/build_file.h"
#include "platform/sim_pc.h"

namespace {

using docview::SimPc;

std::string hex(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

void print_screen(const SimPc& pc) {
    docview::ScreenCells cells = pc.screen();
    docview::CursorInfo cursor = pc.cursor();
    std::printf("S %s %d %d %d %d\n", hex(cells.bytes.data(), cells.bytes.size()).c_str(),
                cursor.row, cursor.col, pc.cursor_hidden() ? 0 : 1, pc.border_colour());
}

// Feeds one step's events; false for a malformed step.
bool feed_step(const std::string& step, SimPc& pc) {
    std::istringstream words(step);
    std::string kind;
    std::string value;
    while (words >> kind >> value) {
        int number = std::stoi(value, nullptr, kind == "k" || kind == "x" ? 16 : 10);
        if (kind == "k")
            pc.type_byte(static_cast<uint8_t>(number));
        else if (kind == "x")
            pc.type_extended(static_cast<uint8_t>(number));
        else if (kind == "d")
            pc.mouse_button_down(number);
        else if (kind == "u")
            pc.mouse_button_up(number);
        else if (kind == "m")
            pc.mouse_move(0, number);
        else
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool mono = argc == 5 && std::string(argv[4]) == "mono";
    if (argc != 4 && !mono) {
        std::fputs("usage: replay BUILD SCRIPT WORK_DIR [mono]\n", stderr);
        return 2;
    }
    auto opened = docview::open_build_file(argv[1]);
    if (!opened.has_value()) {
        std::fprintf(stderr, "replay: %s\n", opened.error().c_str());
        return 1;
    }
    std::vector<std::string> steps;
    std::ifstream script(argv[2]);
    for (std::string line; std::getline(script, line);) steps.push_back(line);

    docview::PcConfig config;
    config.work_dir = argv[3];
    config.ega_mono = mono;
    SimPc pc(config);
    size_t next = 0;
    bool malformed = false;
    pc.set_idle_handler([&] {
        print_screen(pc);
        if (next == steps.size()) return false;
        if (!feed_step(steps[next++], pc)) {
            malformed = true;
            return false;
        }
        return true;
    });
    docview::RunOutcome outcome = pc.run([&] {
        docview::Viewer viewer(opened->document, pc);
        docview::viewer_main(viewer);
    });
    if (malformed) {
        std::fprintf(stderr, "replay: malformed step %zu: %s\n", next, steps[next - 1].c_str());
        return 1;
    }
    if (outcome == docview::RunOutcome::ended) print_screen(pc);
    std::printf("E %d %d %d\n", outcome == docview::RunOutcome::ended ? 1 : 0,
                pc.return_code().value_or(0), pc.beeps());
    std::printf("P %s\n", hex(pc.printer_output().data(), pc.printer_output().size()).c_str());
    for (const auto& entry : std::filesystem::directory_iterator(argv[3])) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
        std::printf("F %s %s\n", entry.path().filename().c_str(),
                    hex(bytes.data(), bytes.size()).c_str());
    }
    return 0;
}
