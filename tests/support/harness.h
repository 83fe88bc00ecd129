// A build made from lines, a simulated PC and the viewer wired together: queue keys, run, then
// look at the cells, cursor, console output, printer and files.
#pragma once

#include <string>
#include <vector>

#include "core/core.h"
#include "image/image.h"
#include "image/make_build.h"
#include "platform/sim_pc.h"

namespace docview::testing {

// Lines "L0000", "L0001", ... so that a row shows which line it holds.
std::vector<std::string> numbered_lines(int count);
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

}  // namespace docview::testing
