// The PC's screen on a real terminal through ncursesw: the 80x25 cells centred on the
// alternate screen, the surround in the border colour, the cursor where the PC has it, and
// only the cells that changed sent again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "host/cell_style.h"
#include "platform/screen_cells.h"
#include "platform/sim_pc.h"

struct screen;  // ncurses' SCREEN, kept out of every header

namespace docview::host {

inline constexpr char kTooSmallNotice[] = "docview needs an 80x25 terminal";

class TerminalScreen {
  public:
    // Starts curses on the terminal `fd` (which the caller keeps open). `keys_here`: keys are
    // read from this terminal, so Ctrl-C must arrive as a byte rather than a signal. Nothing,
    // with `error` saying why, when the terminal cannot be used.
    static std::unique_ptr<TerminalScreen> take_over(int fd, bool keys_here, std::string& error);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Leaves curses: the alternate screen is left, the cursor shown, the modes restored.
    void give_back();
    // The terminal changed size: everything is drawn anew at the next draw.
    void resized();
    void draw(const SimPc& pc);
    void bell();
    ColourDepth depth() const { return depth_; }

  private:
    TerminalScreen() = default;
    void setup_colours();
    short pair_for(int fg, int bg);
    void put_cell(int row, int col, uint8_t ch, const CellLook& look);
    void fill_surround(int top, int left, uint8_t border);
    void show_notice();

    int fd_ = -1;
    ::screen* screen_ = nullptr;
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    ColourDepth depth_ = ColourDepth::none;
    bool unicode_ = true;
    std::map<std::pair<int, int>, short> pairs_;
    short next_pair_ = 1;
    // What the terminal shows now, so that only changes are drawn.
    ScreenCells shown_{};
    bool shown_valid_ = false;
    bool shown_mono_ = false;
    uint8_t shown_border_ = 0;
    int cursor_visibility_ = -1;
    bool notice_shown_ = false;
};

}  // namespace docview::host
