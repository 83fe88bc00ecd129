// The line docpack prints after each build: where it went, how full it is, how it pages, its
// chapters, and what each option changed in the text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "text_lines.h"

namespace docpack {

// What one option changed: "--translit" and "3 characters transliterated".
struct OptionChange {
    std::string option;
    std::string what;
};

struct BuildSummary {
    std::string output;     // the file written; "-" is standard output
    size_t text_bytes = 0;  // the line records: each line's bytes plus one
    size_t lines = 0;
    size_t chapters = 0;                          // lines that carry the chapter mark F2 jumps to
    std::optional<std::string> chapters_pattern;  // --chapters as given
    std::vector<OptionChange> changes;            // only those that changed something
};

// The figures of a build's lines (code page 437, as the build stores them).
BuildSummary summarize_lines(const std::vector<std::string>& lines);
BuildSummary summarize_lines(const LineRecords& lines);
// The summary as one line, without "docpack: " or a line end:
// "NOTES.EXE: 1,234 of 60,205 bytes, 52 lines, 3 pages of 24, 2 chapters marked;
// --translit: 3 characters transliterated".
std::string summary_line(const BuildSummary& summary);
// What the conversion changed in the text, each kind of change with its count, named by the
// option that asked for it or by what it made the text fit; `wrap_asked` when --wrap or
// --reflow was given, else wrapping says that --no-wrap keeps the lines.
std::vector<OptionChange> text_changes(const Converted& converted, const ConvertOptions& options,
                                       bool wrap_asked);
// What options changed, as the summary ends: "; --translit: 3 characters transliterated, ...",
// or nothing when none changed anything.
std::string changes_text(const std::vector<OptionChange>& changes);
// "1 line", "3 lines".
std::string counted(size_t n, std::string_view one, std::string_view many);

}  // namespace docpack
