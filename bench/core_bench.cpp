// Costs of the work every redraw and search does: reaching a record by walking from the first
// one, expanding TABs, drawing a full page into video memory and a search pass over the whole
// document. Each runs on a build of the shipped size (377 lines) and on the largest build the
// 64 KB segment holds, where the walk from the first record is longest.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "image/image.h"
#include "image/make_build.h"
#include "platform/sim_pc.h"
#include "screen/screen.h"
#include "search/search.h"

namespace docview {
namespace {

constexpr uint16_t kShippedLines = 377;
constexpr uint16_t kPageLines = 24;
// Absent from both documents, while its first letter occurs often enough to start comparisons.
constexpr char kAbsentPattern[] = "lamplight";

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "core_bench: %s\n", what.c_str());
    std::exit(1);
}

// A document laid out as a shipped reading: date heading, three blanks, five chapters of text
// lines (a TAB and up to 62 characters), a blank between chapters and one at the end.
std::vector<std::string> shipped_size_lines() {
    static const char* const kWords[] = {"and",  "the",   "unto",   "them",  "which", "were",
                                         "with", "grace", "spirit", "faith", "hope",  "peace"};
    std::vector<std::string> lines = {"\t\t\t\t  November 30", " ", " ", " "};
    size_t word = 0;
    int verse = 1;
    const size_t text_lines = kShippedLines - lines.size() - 5 - 4 - 1;
    const size_t per_chapter = text_lines / 5;
    for (int chapter = 1; chapter <= 5; ++chapter) {
        if (chapter > 1) lines.emplace_back(" ");
        lines.push_back(std::string("\t \0Revelation  ", 15) + std::to_string(17 + chapter));
        size_t count = chapter < 5 ? per_chapter : text_lines - 4 * per_chapter;
        for (size_t i = 0; i < count; ++i) {
            std::string text = i % 3 == 0 ? std::to_string(verse++) : std::string();
            while (text.size() + 1 + 6 <= 62) {
                if (!text.empty()) text += ' ';
                text += kWords[word++ % std::size(kWords)];
            }
            lines.push_back("\t" + text);
        }
    }
    lines.emplace_back(" ");
    return lines;
}

Expected<std::vector<uint8_t>> build_of(std::vector<std::string> lines) {
    BuildContents contents;
    contents.lines = std::move(lines);
    contents.source_name = "BENCH.TXT";
    return make_build(contents);
}

// As many one-byte lines as fit: one more line and make_build refuses.
std::vector<std::string> largest_lines() {
    const size_t fit =
        (kSegmentBytes - kImageLoadOffset - kStackReserveBytes - kFirstRecordOffset) / 2;
    std::vector<std::string> lines;
    for (size_t i = 0; i <= fit; ++i) lines.emplace_back(1, static_cast<char>('a' + i % 26));
    if (build_of(lines).has_value()) fail("the segment holds more than the lines computed");
    lines.pop_back();
    return lines;
}

DocumentImage open_document(std::vector<std::string> lines) {
    auto made = build_of(std::move(lines));
    if (!made.has_value()) fail("make_build: " + made.error());
    auto opened = open_build(std::move(*made), "bench.exe");
    if (!opened.has_value()) fail("open_build: " + opened.error());
    return opened->document;
}

const DocumentImage& document(int which) {
    static const DocumentImage shipped = open_document(shipped_size_lines());
    static const DocumentImage largest = open_document(largest_lines());
    return which == 0 ? shipped : largest;
}

void name_document(benchmark::State& state) {
    const DocumentImage& doc = document(static_cast<int>(state.range(0)));
    state.SetLabel((state.range(0) == 0 ? "shipped size, " : "largest, ") +
                   std::to_string(doc.line_count()) + " lines");
}

// The viewer after start-up against a simulated PC, its first page drawn, waiting for a key.
struct StartedViewer {
    explicit StartedViewer(const DocumentImage& doc, const std::string& keys = "")
        : viewer(doc, pc) {
        pc.type_text(keys);
        if (pc.run([this] { viewer_main(viewer); }) != RunOutcome::input_exhausted) {
            fail("the viewer did not wait for a key");
        }
    }
    SimPc pc;
    Viewer viewer;
};

void BM_locate_line_last(benchmark::State& state) {
    const DocumentImage& doc = document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LineRecord record = locate_line(doc, doc.line_count());
        benchmark::DoNotOptimize(record);
    }
    name_document(state);
    state.SetItemsProcessed(state.iterations() * doc.line_count());
}

// The widest line of the document: the most bytes expand_tabs writes.
void BM_expand_tabs_widest(benchmark::State& state) {
    const DocumentImage& doc = document(static_cast<int>(state.range(0)));
    std::array<uint8_t, kLineScratchBytes> scratch{};
    LineRecord widest = locate_line(doc, 1);
    LineRecord record = widest;
    uint8_t widest_cols = 0;
    for (uint16_t n = 1; n <= doc.line_count(); ++n, record = next_record(record)) {
        uint8_t cols = expand_tabs(record, scratch);
        if (cols > widest_cols) widest = record, widest_cols = cols;
        if (n == doc.line_count()) break;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(expand_tabs(widest, scratch));
        benchmark::ClobberMemory();
    }
    name_document(state);
    state.SetBytesProcessed(state.iterations() * widest_cols);
}

// The last full page: the longest walk to its first record, then 24 rows of cells.
void BM_render_page_direct_last(benchmark::State& state) {
    const DocumentImage& doc = document(static_cast<int>(state.range(0)));
    StartedViewer run(doc);
    const auto top = static_cast<uint16_t>(doc.line_count() - kPageLines);
    for (auto _ : state) {
        run.viewer.view.next_line = top;
        render_page_direct(run.viewer);
    }
    if (run.viewer.view.next_line != doc.line_count() || run.pc.video_writes_outside() != 0) {
        fail("render_page_direct did not draw the last page inside the screen");
    }
    name_document(state);
}

// Find with a pattern that occurs nowhere, from the first page: every line after the first is
// compared, then the beep. Each iteration is one Repeat of that search.
void BM_search_next_absent(benchmark::State& state) {
    const DocumentImage& doc = document(static_cast<int>(state.range(0)));
    StartedViewer run(doc, std::string("f") + kAbsentPattern + "\r");
    const int beeps_before = run.pc.beeps();
    if (beeps_before != 1) fail("the Find of an absent pattern did not beep once");
    for (auto _ : state) {
        uint16_t top = search_next(run.viewer);
        benchmark::DoNotOptimize(top);
    }
    if (run.pc.beeps() != beeps_before + static_cast<int>(state.iterations()) ||
        run.viewer.search.highlight_on) {
        fail("search_next found the absent pattern");
    }
    name_document(state);
    state.SetItemsProcessed(state.iterations() * (doc.line_count() - 1));
}

BENCHMARK(BM_locate_line_last)->Arg(0)->Arg(1);
BENCHMARK(BM_expand_tabs_widest)->Arg(0)->Arg(1);
BENCHMARK(BM_render_page_direct_last)->Arg(0)->Arg(1);
BENCHMARK(BM_search_next_absent)->Arg(0)->Arg(1);

}  // namespace
}  // namespace docview

BENCHMARK_MAIN();
