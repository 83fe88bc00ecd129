// Making a set: each day of a plan laid out as the set's documents are, converted and built as a
// single text is, and written with its web document and native build, PLAN.txt and index.html
// into one folder; and the listing of a set folder that `docpack info` gives.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/make_build.h"
#include "text_lines.h"

namespace docpack {

struct SetOptions {
    std::string out_dir = ".";
    bool html = false;    // each day's web document too
    bool native = false;  // each day's native build too
    std::string viewer;   // for native builds
    bool allow_gaps = false;
    std::string title;                  // replaces the plan's title when given
    std::optional<std::string> source;  // read in place of the plan's one source
    bool help_box = false;  // contents.help_text given with --help-box; else the box of the keys
    // How every day is converted and built; the chapter pattern is the plan's.
    ConvertOptions convert;
    bool wrap_asked = false;  // --wrap or --reflow given, rather than the default wrapping
    docview::BuildContents contents;
};

// A plan for the author: the source's chapters (lines that `chapters` matches) over `days` days.
struct MadePlanRequest {
    std::string source;
    std::string chapters;
    size_t days = 0;
    std::chrono::year_month_day start;
};

// Makes the set of the plan at `plan_path`, or, given `made`, of the plan docpack makes for it,
// written as PLAN.txt beside the builds. Every fault is listed (as a Failure) before anything is
// written.
void make_set(const std::optional<std::string>& plan_path,
              const std::optional<MadePlanRequest>& made, const SetOptions& options);

// True when `path` is a folder; `docpack info` of a folder lists its days.
bool is_set_folder(const std::string& path);
// Prints each day of the set in `folder`: file name, date heading, chapters and fill.
void print_set_info(const std::string& folder);

}  // namespace docpack
