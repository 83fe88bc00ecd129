// A build made from lines, a simulated PC and the viewer wired together: queue keys, run, then
// look at the cells, cursor, console output, printer and files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "image/image.h"
#include "image/make_build.h"
#include "platform/sim_pc.h"

namespace docview::testing {

// Lines "L0000", "L0001", ... so that a row shows which line it holds.
std::vector<std::string> numbered_lines(int count);
// A PC whose EGA-class adapter reports a monochrome display when `mono`, else a colour one.
inline PcConfig display_config(bool mono) {
    PcConfig config;
    config.ega_mono = mono;
    return config;
}
// A build of `lines` with the shipped header values, opened; fails the test on a refusal.
DocumentImage make_document(const std::vector<std::string>& lines, BuildContents contents = {});

struct Harness {
    explicit Harness(const std::vector<std::string>& lines, PcConfig config = {},
                     BuildContents contents = {});

    // Runs the viewer from its entry until it ends or waits for more input.
    RunOutcome run();
    // The line number shown in row `row` ("Lnnnn" at its start), or -1.
    int line_at_row(int row) const;
    int top_line() const { return line_at_row(0); }

    DocumentImage doc;
    SimPc pc;
    Viewer viewer;
};

// A fresh temporary directory, removed with the object.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
};

// A test name made from the bytes of a key or a text: letters and digits as they are, a blank
// as Blank, '/' as Slash, any other byte as X and its hex value, so that every case of a table
// reads in ctest's list instead of showing as a byte dump.
inline std::string readable_name(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= 'a' && byte <= 'z')) {
            name.push_back(c);
        } else if (byte == ' ') {
            name += "Blank";
        } else if (byte == '/') {
            name += "Slash";
        } else {
            name += {'X', kHex[byte >> 4], kHex[byte & 0x0F]};
        }
    }
    return name.empty() ? "Empty" : name;
}

}  // namespace docview::testing
