// Curses output of the PC screen. Input never goes through curses: the front end reads and
// decodes the terminal's bytes itself, so curses is told not to look at them (typeahead off).
#include "host/terminal_screen.h"

#include "host/terminal_type.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace docview::host {
namespace {

constexpr int kDirectColours = 0x1000000;
constexpr int kCursesColourScale = 1000;

std::FILE* reopen(int fd, const char* mode) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return nullptr;
    std::FILE* stream = ::fdopen(copy, mode);
    if (stream == nullptr) ::close(copy);
    return stream;
}

}  // namespace

std::unique_ptr<TerminalScreen> TerminalScreen::take_over(int fd, bool keys_here,
                                                          std::string& error) {
    std::unique_ptr<TerminalScreen> tty(new TerminalScreen);
    tty->fd_ = fd;
    tty->out_ = reopen(fd, "w");
    tty->in_ = reopen(fd, "r");
    if (tty->out_ == nullptr || tty->in_ == nullptr) {
        error = std::string("cannot use the terminal: ") + std::strerror(errno);
        return nullptr;
    }
    // The terminal type is looked up first: newterm itself would not free what it had set up
    // for a type that it cannot find.
    if (!terminal_type_known(fd)) {
        const char* term = std::getenv("TERM");
        error = std::string("cannot use the terminal type '") + (term != nullptr ? term : "") + "'";
        return nullptr;
    }
    // The size comes from the terminal itself, not from LINES and COLUMNS of the environment.
    use_tioctl(TRUE);
    tty->screen_ = newterm(nullptr, tty->out_, tty->in_);
    if (tty->screen_ == nullptr) {
        error = "cannot start curses on the terminal";
        return nullptr;
    }
    set_term(tty->screen_);
    // Ctrl-C is a key when keys come from here; otherwise it stays the terminal's interrupt.
    if (keys_here) {
        raw();
    } else {
        cbreak();
    }
    noecho();
    nonl();
    typeahead(-1);
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    tty->unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    tty->setup_colours();
    return tty;
}

TerminalScreen::~TerminalScreen() {
    give_back();
    if (out_ != nullptr) std::fclose(out_);
    if (in_ != nullptr) std::fclose(in_);
}

void TerminalScreen::give_back() {
    if (screen_ == nullptr) return;
    set_term(screen_);
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
}

// The exact CGA colours where the terminal takes colour values; otherwise the palette entries
// nearest to them.
void TerminalScreen::setup_colours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= kDirectColours) {
        depth_ = ColourDepth::direct;
    } else if (COLORS >= 256) {
        depth_ = ColourDepth::palette256;
        if (can_change_color()) {
            for (uint8_t cga = 0; cga < kCgaRgb.size(); ++cga) {
                auto scale = [](uint32_t channel) {
                    // Rounded up: curses scales back down with truncation.
                    return static_cast<int>(((channel & 0xFF) * kCursesColourScale + 0xFE) / 0xFF);
                };
                uint32_t rgb = kCgaRgb[cga];
                init_extended_color(terminal_colour(cga, depth_), scale(rgb >> 16), scale(rgb >> 8),
                                    scale(rgb));
            }
        }
    } else if (COLORS >= 16) {
        depth_ = ColourDepth::sixteen;
    } else {
        depth_ = ColourDepth::eight;
    }
}

// Colour pairs are made when first needed; when the terminal has no more, the default pair
// serves.
short TerminalScreen::pair_for(int fg, int bg) {
    if (depth_ == ColourDepth::none) return 0;
    auto [it, added] = pairs_.try_emplace({fg, bg}, 0);
    if (added && next_pair_ < COLOR_PAIRS && init_extended_pair(next_pair_, fg, bg) == OK) {
        it->second = next_pair_++;
    }
    return it->second;
}

void TerminalScreen::put_cell(int row, int col, uint8_t ch, const CellLook& look) {
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.underline) attrs |= A_UNDERLINE;
    if (look.reverse) attrs |= A_REVERSE;
    wchar_t text[2] = {static_cast<wchar_t>(look.invisible ? U' ' : cell_glyph(ch, unicode_)),
                       L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair_for(look.fg, look.bg), nullptr);
    mvadd_wch(row, col, &cell);
}

// Everything outside the PC's 80x25 cells shows the border colour, as the overscan does.
void TerminalScreen::fill_surround(int top, int left, uint8_t border) {
    CellLook look;
    look.fg = look.bg = terminal_colour(border, depth_);
    for (int row = 0; row < LINES; ++row) {
        bool inside = row >= top && row < top + kScreenRows;
        for (int col = 0; col < COLS; ++col) {
            if (inside && col == left) col += kScreenCols;
            if (col < COLS) put_cell(row, col, ' ', look);
        }
    }
}

void TerminalScreen::show_notice() {
    if (!notice_shown_) {
        erase();
        mvaddnstr(0, 0, kTooSmallNotice, COLS);
        notice_shown_ = true;
        shown_valid_ = false;
    }
    curs_set(0);
    cursor_visibility_ = 0;
    refresh();
}

void TerminalScreen::resized() {
    set_term(screen_);
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resize_term(size.ws_row, size.ws_col);
    }
    clearok(curscr, TRUE);
    notice_shown_ = false;
    shown_valid_ = false;
}

void TerminalScreen::draw(const SimPc& pc) {
    set_term(screen_);
    if (LINES < kScreenRows || COLS < kScreenCols) {
        show_notice();
        return;
    }
    if (notice_shown_) erase();
    notice_shown_ = false;
    bool mono = pc.video_segment() == kMonoVideoSegment;
    uint8_t border = mono ? 0 : pc.border_colour();
    int top = (LINES - kScreenRows) / 2;
    int left = (COLS - kScreenCols) / 2;
    bool all = !shown_valid_ || mono != shown_mono_;
    if (all || border != shown_border_) fill_surround(top, left, border);

    ScreenCells cells = pc.screen();
    for (int row = 0; row < kScreenRows; ++row) {
        for (int col = 0; col < kScreenCols; ++col) {
            uint8_t ch = cells.ch(row, col);
            uint8_t attr = cells.attr(row, col);
            if (!all && ch == shown_.ch(row, col) && attr == shown_.attr(row, col)) continue;
            put_cell(top + row, left + col, ch,
                     mono ? mono_look(attr, depth_) : colour_look(attr, depth_));
        }
    }
    shown_ = cells;
    shown_valid_ = true;
    shown_mono_ = mono;
    shown_border_ = border;

    CursorInfo cursor = pc.cursor();
    int visibility = pc.cursor_hidden() ? 0 : 1;
    if (visibility != cursor_visibility_) {
        curs_set(visibility);
        cursor_visibility_ = visibility;
    }
    move(top + cursor.row, left + cursor.col);
    refresh();
}

void TerminalScreen::bell() {
    set_term(screen_);
    beep();
}

}  // namespace docview::host
