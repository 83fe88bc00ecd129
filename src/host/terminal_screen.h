// The PC's screen on a real terminal: the 80x25 cells centred on the alternate screen, the
// surround in the border colour, the cursor where the PC has it. Each frame compares the PC's
// cells with what the terminal shows and sends the difference, written through terminfo's
// strings, in one write.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/cell_style.h"
#include "host/terminal_info.h"
#include "platform/screen_cells.h"
#include "platform/sim_pc.h"

namespace docview::host {

inline constexpr char kTooSmallNotice[] = "docview needs an 80x25 terminal";

// The colours a terminal with these capabilities shows.
ColourDepth colour_depth(const TerminalCaps& caps);

class TerminalScreen {
  public:
    // Takes the terminal `fd` over (the caller keeps it open). `keys_here`: keys are read from
    // this terminal, whose modes the caller sets; otherwise its echo is switched off here.
    static std::unique_ptr<TerminalScreen> take_over(int fd, const TerminalCaps& caps,
                                                     bool keys_here);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Leaves the alternate screen, shows the cursor, resets attributes, palette and modes.
    void give_back();
    // What give_back would send now, and the modes it would set back on the terminal (its echo,
    // switched off when the keys are read elsewhere): for a rescue prepared in advance.
    std::string leaving_bytes() const;
    const termios* saved_modes() const;
    int fd() const { return fd_; }
    // Takes the terminal again after give_back (a stopped job continued): all drawn anew.
    void resume();
    // The terminal changed size: everything is drawn anew at the next draw.
    void resized();
    // Sends what changed since the last frame; nothing at all when nothing did.
    void draw(const SimPc& pc);
    void bell();
    // The terminal is smaller than the PC's screen: only the notice shows.
    bool too_small() const { return lines_ < kScreenRows || cols_ < kScreenCols; }
    ColourDepth depth() const { return depth_; }

  private:
    // How the terminal's pen draws a cell: attribute modes, then colour strings by index.
    struct Pen {
        uint8_t modes = 0;  // kBold | kUnderline | kReverse
        int16_t fg = -1;    // index into colour_codes_, -1 for the terminal's default
        int16_t bg = -1;
        bool operator==(const Pen&) const = default;
    };
    struct Glyph {
        std::array<char, 4> bytes{};
        uint8_t length = 0;
    };

    TerminalScreen(int fd, const TerminalCaps& caps, bool keys_here);
    void enter();
    void leave();
    void reset_tables(bool mono);
    void learn_attr(uint8_t attr);
    int16_t colour_code(const std::string& cap, int colour);
    Pen pen_of(const CellLook& look);
    void move_to(int row, int col);
    void set_pen(const Pen& pen);
    void put(int row, int col, const Glyph& glyph, const Pen& pen);
    const Glyph& glyph_of(uint8_t ch, uint8_t attr) const {
        return glyphs_[invisible_[attr] ? 0x20 : ch];
    }
    void draw_row(int row, const ScreenCells& cells, bool all);
    void fill_surround(const Pen& border);
    void show_notice();
    void flush();

    int fd_;
    const TerminalCaps& caps_;
    bool keys_here_;
    bool unicode_;
    ColourDepth depth_;
    bool palette_set_ = false;
    bool entered_ = false;
    std::optional<termios> saved_modes_;
    int lines_ = 0;
    int cols_ = 0;
    int top_ = 0;
    int left_ = 0;

    // Per attribute byte: the pen of the adapter drawn (colour or mono), and whether a blank in
    // it may be drawn by erasing the rest of the line.
    std::array<Pen, 256> pens_{};
    std::array<bool, 256> erasable_{};
    std::array<bool, 256> invisible_{};
    std::array<bool, 256> known_{};  // the three entries above are filled in
    bool tables_mono_ = false;
    bool tables_valid_ = false;
    std::array<Glyph, 256> glyphs_{};
    std::array<std::string, 34> colour_codes_{};  // setaf and setab strings met so far
    std::array<int, 34> colour_code_keys_{};
    size_t colour_code_count_ = 0;

    // What the terminal shows now, so that only changes are drawn.
    ScreenCells shown_{};
    bool shown_valid_ = false;
    uint8_t shown_border_ = 0;
    int shown_cursor_row_ = -1;
    int shown_cursor_col_ = -1;
    int cursor_visibility_ = -1;
    bool notice_shown_ = false;
    bool resize_asked_ = false;

    // The frame being written, and where the terminal's cursor and pen stand (-1: unknown).
    std::string out_;
    int at_row_ = -1;
    int at_col_ = -1;
    std::optional<Pen> pen_;
};

}  // namespace docview::host
