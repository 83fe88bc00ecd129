// Helpers of the search and highlight tests: documents with text planted in numbered lines, the
// Find keys, a run that looks at the screen each time the viewer waits, and the painted cells.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/harness.h"

namespace docview::testing {

// numbered_lines(count) with `planted[i]` appended to line i.
inline std::vector<std::string> numbered_with(int count,
                                              const std::map<int, std::string>& planted) {
    std::vector<std::string> lines = numbered_lines(count);
    for (const auto& [line, text] : planted) lines[static_cast<size_t>(line)] += text;
    return lines;
}

// F, the text, Enter.
inline void type_find(SimPc& pc, std::string_view text) {
    pc.type_text("F");
    pc.type_text(text);
    pc.type_byte(0x0D);
}

// Keys that bring the page from line `top` up from the first page (PgDn, then Down).
inline void type_page_top(SimPc& pc, int top) {
    for (int i = 0; i < top / 24; ++i) pc.type_extended(scan::pg_dn);
    for (int i = 0; i < top % 24; ++i) pc.type_extended(scan::down);
}

// What the PC showed while the viewer waited for input.
struct WaitSnapshot {
    ScreenCells screen;
    int beeps = 0;
    CursorInfo cursor;
    bool cursor_hidden = false;
    std::string console;
};

using Step = std::function<void(SimPc&)>;

// Feeds the steps one at a time: the first before the run, each later one when the viewer has
// used up the keys before it. One snapshot per wait, plus one at the end if the program ended.
inline std::vector<WaitSnapshot> run_steps(Harness& h, const std::vector<Step>& steps) {
    std::vector<WaitSnapshot> shots;
    size_t next = 0;
    auto snap = [&] {
        const std::vector<uint8_t>& out = h.pc.console_output();
        shots.push_back({h.pc.screen(), h.pc.beeps(), h.pc.cursor(), h.pc.cursor_hidden(),
                         std::string(out.begin(), out.end())});
    };
    if (next < steps.size()) steps[next++](h.pc);
    h.pc.set_idle_handler([&] {
        snap();
        if (next == steps.size()) return false;
        steps[next++](h.pc);
        return true;
    });
    if (h.run() == RunOutcome::ended) snap();
    h.pc.set_idle_handler({});
    return shots;
}

struct Cell {
    int row = 0;
    int col = 0;
    bool operator==(const Cell&) const = default;
};

inline void PrintTo(const Cell& cell, std::ostream* out) {
    *out << "(" << cell.row << "," << cell.col << ")";
}

// The cells of rows 0-23 whose attribute is `attr`, row by row.
inline std::vector<Cell> cells_in(const ScreenCells& s, uint8_t attr) {
    std::vector<Cell> cells;
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < kScreenCols; ++c) {
            if (s.attr(r, c) == attr) cells.push_back({r, c});
        }
    }
    return cells;
}

// `n` cells from (row, col) on, in the order of video memory.
inline std::vector<Cell> run_of(int row, int col, int n) {
    std::vector<Cell> cells;
    for (int k = 0; k < n; ++k) cells.push_back({row + (col + k) / 80, (col + k) % 80});
    return cells;
}

// The line that the page shown starts with, from the first row that shows a numbered line.
inline int top_of(const ScreenCells& s) {
    for (int row = 0; row < 24; ++row) {
        std::string text = s.text_at(row, 0, 5);
        if (text[0] != 'L') continue;
        bool digits = true;
        for (int c = 1; c < 5; ++c) digits = digits && text[c] >= '0' && text[c] <= '9';
        if (digits) return std::stoi(text.substr(1)) - row;
    }
    return -1;
}

inline constexpr uint8_t kHighlight = 0x4E;  // the shipped status colours, bit 3 already set

}  // namespace docview::testing
