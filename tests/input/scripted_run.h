// Scripted viewer runs: steps fed one at a time whenever the viewer waits for input, so that a
// step can look at the screen, scribble on it, use the mouse (the driver reset at start-up drops
// anything done before the run) and then queue what comes next; and the checks these runs share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"

namespace docview::testing {

// The bytes the console delivers for an extended key: 0, then the scan code.
inline std::string ext(uint8_t scan_code) {
    return {'\0', static_cast<char>(scan_code)};
}

inline std::string repeated(const std::string& keys, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += keys;
    return out;
}

// Test names from the `name` of each case of a table.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

using Step = std::function<void()>;

// Runs `steps` in order, one each time the viewer waits with nothing pending; once they are
// used up the run ends as input_exhausted.
inline void feed_steps(SimPc& pc, std::vector<Step> steps) {
    auto left = std::make_shared<std::deque<Step>>(steps.begin(), steps.end());
    pc.set_idle_handler([left] {
        if (left->empty()) return false;
        Step step = std::move(left->front());
        left->pop_front();
        step();
        return true;
    });
}

inline void click(SimPc& pc, int button) {
    pc.mouse_button_down(button);
    pc.mouse_button_up(button);
}

// Puts 'X' into a cell straight through video memory, to see later whether it was drawn over.
inline void scribble(SimPc& pc, int row, int col) {
    pc.video_write(pc.video_segment(), static_cast<uint16_t>(row * 160 + col * 2), 'X');
}

// A page drawn from `top` of a numbered document: row r shows line top + r, and the rows below
// a short last page keep the clear (code 0).
inline ::testing::AssertionResult shows_page(const Harness& h, int top) {
    const int count = h.doc.line_count();
    const ScreenCells cells = h.pc.screen();
    for (int row = 0; row < 24; ++row) {
        if (top + row < count ? h.line_at_row(row) != top + row : cells.ch(row, 0) != 0x00) {
            return ::testing::AssertionFailure()
                   << "page from " << top << " expected; row " << row << " shows \""
                   << cells.text_at(row, 0, 5) << "\"\n"
                   << cells.text_dump();
        }
    }
    return ::testing::AssertionSuccess();
}

// The screen that every exit through the screen reset leaves: the whole 16 KB buffer blank in
// attribute 7, border 0, cursor in the shape the PC started with, return code 0.
inline ::testing::AssertionResult shows_exit_screen(const SimPc& pc) {
    for (uint16_t offset = 0; offset < 0x4000; offset += 2) {
        if (pc.video_byte(pc.video_segment(), offset) != 0x20 ||
            pc.video_byte(pc.video_segment(), static_cast<uint16_t>(offset + 1)) != 0x07) {
            return ::testing::AssertionFailure() << "cell at byte " << offset << " not 0x0720";
        }
    }
    const CursorInfo cursor = pc.cursor();
    if (pc.border_colour() != 0 || pc.return_code() != 0 ||
        cursor.start_line != pc.config().cursor_start_line ||
        cursor.end_line != pc.config().cursor_end_line) {
        return ::testing::AssertionFailure() << "border, return code or cursor shape not reset";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace docview::testing
