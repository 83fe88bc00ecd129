// The screen writer. Every frame is built in one buffer from tables made once: the pen of each
// attribute byte and the glyph bytes of each character byte. Cells are compared with what the
// terminal shows; a changed cell is reached by a cursor move, or by writing the few unchanged
// cells before it when that is shorter, and a row that ends in blanks is finished by erasing
// the rest of the line where the terminal fills the erase with the current background.
#include "host/terminal_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "image/cp437.h"
#include "image/image.h"
#include "platform/posix_io.h"

namespace docview::host {
namespace {

constexpr int kDirectColours = 0x1000000;
constexpr int kPaletteColours = 256;
constexpr int kAnsiBrightColours = 16;
constexpr int kAnsiColours = 8;
constexpr int kPaletteScale = 1000;  // initc takes each channel from 0 to 1000
constexpr uint8_t kBold = 1;
constexpr uint8_t kUnderline = 2;
constexpr uint8_t kReverse = 4;
// Unchanged cells written instead of a cursor move: a move costs about as many bytes.
constexpr int kMaxCellsWrittenThrough = 6;
constexpr size_t kFrameReserve = 16384;
// The xterm window operation that asks for a text area of 25 rows by 80 columns.
constexpr char kAskForPcSize[] = "\x1b[8;25;80t";
// The cursor_address of every ANSI terminal, formatted here without terminfo's interpreter.
constexpr std::string_view kAnsiCursorAddress = "\x1b[%i%p1%d;%p2%dH";

void append_number(std::string& out, int value) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) out.push_back(digits[--n]);
}

bool blank_byte(uint8_t ch) {
    return ch == 0x00 || ch == 0x20;
}

}  // namespace

ColourDepth colour_depth(const TerminalCaps& caps) {
    if (caps.colours >= kDirectColours) return ColourDepth::direct;
    if (caps.colours >= kPaletteColours) return ColourDepth::palette256;
    if (caps.colours >= kAnsiBrightColours) return ColourDepth::sixteen;
    if (caps.colours >= kAnsiColours) return ColourDepth::eight;
    return ColourDepth::none;
}

TerminalScreen::TerminalScreen(int fd, const TerminalCaps& caps, bool keys_here)
    : fd_(fd),
      caps_(caps),
      keys_here_(keys_here),
      unicode_(user_locale_is_utf8()),
      depth_(colour_depth(caps)) {
    out_.reserve(kFrameReserve);
    for (int byte = 0; byte < 256; ++byte) {
        char32_t code = cell_glyph(static_cast<uint8_t>(byte), unicode_);
        Glyph& glyph = glyphs_[static_cast<size_t>(byte)];
        std::string bytes = utf8_encode(code);
        std::copy(bytes.begin(), bytes.end(), glyph.bytes.begin());
        glyph.length = static_cast<uint8_t>(bytes.size());
    }
}

std::unique_ptr<TerminalScreen> TerminalScreen::take_over(int fd, const TerminalCaps& caps,
                                                          bool keys_here) {
    std::unique_ptr<TerminalScreen> screen(new TerminalScreen(fd, caps, keys_here));
    screen->enter();
    return screen;
}

TerminalScreen::~TerminalScreen() {
    give_back();
}

void TerminalScreen::enter() {
    if (entered_) return;
    entered_ = true;
    // Keys typed on a terminal that only shows the screen must not be echoed over it.
    termios modes{};
    if (!keys_here_ && ::tcgetattr(fd_, &modes) == 0) {
        saved_modes_ = modes;
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        ::tcsetattr(fd_, TCSADRAIN, &modes);
    }
    out_.clear();
    out_ += caps_.enter_ca;
    // Where the terminal can redefine its palette, the cube entries take the exact CGA values.
    if (depth_ == ColourDepth::palette256 && caps_.can_change_palette &&
        !caps_.set_palette.empty()) {
        for (uint8_t cga = 0; cga < kCgaRgb.size(); ++cga) {
            auto scale = [](uint32_t channel) {
                // Rounded up: the terminal's string scales back down with truncation.
                return static_cast<int>(((channel & 0xFF) * kPaletteScale + 0xFE) / 0xFF);
            };
            uint32_t rgb = kCgaRgb[cga];
            out_ += format_cap(caps_.set_palette, terminal_colour(cga, depth_), scale(rgb >> 16),
                               scale(rgb >> 8), scale(rgb));
        }
        palette_set_ = true;
    }
    // Sent with the first frame, in its write.
    resized();
}

void TerminalScreen::leave() {
    if (!entered_) return;
    out_ += leaving_bytes();
    entered_ = false;
    palette_set_ = false;
    flush();
    if (saved_modes_) ::tcsetattr(fd_, TCSADRAIN, &*saved_modes_);
    saved_modes_.reset();
}

std::string TerminalScreen::leaving_bytes() const {
    if (!entered_) return {};
    std::string out;
    // Without an alternate screen the shell goes on below the viewer's last row.
    if (lines_ > 0) out += format_cap(caps_.cursor_address, lines_ - 1, 0);
    out += caps_.plain;
    out += caps_.default_colours;
    if (palette_set_) out += caps_.reset_palette;
    out += caps_.cursor_on;
    out += caps_.exit_ca;
    return out;
}

const termios* TerminalScreen::saved_modes() const {
    return saved_modes_ ? &*saved_modes_ : nullptr;
}

void TerminalScreen::give_back() {
    leave();
}

void TerminalScreen::resume() {
    enter();
}

void TerminalScreen::resized() {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0) {
        lines_ = size.ws_row;
        cols_ = size.ws_col;
    }
    top_ = (lines_ - kScreenRows) / 2;
    left_ = (cols_ - kScreenCols) / 2;
    shown_valid_ = false;
    notice_shown_ = false;
    cursor_visibility_ = -1;
    at_row_ = at_col_ = -1;
    pen_.reset();
}

int16_t TerminalScreen::colour_code(const std::string& cap, int colour) {
    if (colour < 0) return -1;
    int key = colour * 2 + (&cap == &caps_.background ? 1 : 0);
    for (size_t i = 0; i < colour_code_count_; ++i) {
        if (colour_code_keys_[i] == key) return static_cast<int16_t>(i);
    }
    if (colour_code_count_ == colour_codes_.size()) return -1;
    colour_code_keys_[colour_code_count_] = key;
    colour_codes_[colour_code_count_] = format_cap(cap, colour);
    return static_cast<int16_t>(colour_code_count_++);
}

TerminalScreen::Pen TerminalScreen::pen_of(const CellLook& look) {
    Pen pen;
    if (look.bold) pen.modes |= kBold;
    if (look.underline) pen.modes |= kUnderline;
    if (look.reverse) pen.modes |= kReverse;
    pen.fg = colour_code(caps_.foreground, look.fg);
    pen.bg = colour_code(caps_.background, look.bg);
    return pen;
}

// The tables are filled in as attributes turn up: a screen uses a handful of the 256, and the
// start-up need not format the colour strings of the others.
void TerminalScreen::reset_tables(bool mono) {
    known_.fill(false);
    tables_mono_ = mono;
    tables_valid_ = true;
}

// An invisible cell is drawn as a blank, in its pen: it has no character of its own.
void TerminalScreen::learn_attr(uint8_t attr) {
    CellLook look = tables_mono_ ? mono_look(attr, depth_) : colour_look(attr, depth_);
    if (look.invisible) look.underline = false;
    invisible_[attr] = look.invisible;
    pens_[attr] = pen_of(look);
    // Erasing fills with the background only; a reversed or underlined blank is not that.
    erasable_[attr] = !caps_.erase_line.empty() && !look.reverse && !look.underline &&
                      (caps_.back_colour_erase || look.bg < 0);
    known_[attr] = true;
}

void TerminalScreen::move_to(int row, int col) {
    if (row == at_row_ && col == at_col_) return;
    if (caps_.cursor_address == kAnsiCursorAddress) {
        out_ += "\x1b[";
        append_number(out_, row + 1);
        out_ += ';';
        append_number(out_, col + 1);
        out_ += 'H';
    } else {
        out_ += format_cap(caps_.cursor_address, row, col);
    }
    at_row_ = row;
    at_col_ = col;
}

void TerminalScreen::set_pen(const Pen& pen) {
    if (pen_ && *pen_ == pen) return;
    if (!pen_ || pen_->modes != pen.modes || (pen.fg < 0 && pen_->fg >= 0) ||
        (pen.bg < 0 && pen_->bg >= 0)) {
        // Modes are switched off only all together, and the default colours come back with them.
        out_ += caps_.plain;
        if (pen.modes & kBold) out_ += caps_.bold;
        if (pen.modes & kUnderline) out_ += caps_.underline;
        if (pen.modes & kReverse) out_ += caps_.reverse;
        pen_ = Pen{pen.modes, -1, -1};
    }
    if (pen.fg != pen_->fg) out_ += colour_codes_[static_cast<size_t>(pen.fg)];
    if (pen.bg != pen_->bg) out_ += colour_codes_[static_cast<size_t>(pen.bg)];
    pen_ = pen;
}

void TerminalScreen::put(int row, int col, const Glyph& glyph, const Pen& pen) {
    // Without a late wrap, a character in the last cell of the screen would scroll it.
    if (caps_.auto_margins && !caps_.late_wrap && row == lines_ - 1 && col == cols_ - 1) return;
    move_to(row, col);
    set_pen(pen);
    out_.append(glyph.bytes.data(), glyph.length);
    // After the last column the cursor is wherever the terminal's wrap rules leave it.
    at_col_ = col + 1 < cols_ ? col + 1 : -1;
    if (at_col_ < 0) at_row_ = -1;
}

void TerminalScreen::draw_row(int row, const ScreenCells& cells, bool all) {
    const uint8_t* now = &cells.bytes[static_cast<size_t>(row * kScreenCols * 2)];
    const uint8_t* before = &shown_.bytes[static_cast<size_t>(row * kScreenCols * 2)];
    // The first column from which the row is blank in one attribute to its end.
    int blank_from = kScreenCols;
    uint8_t tail_attr = now[(kScreenCols - 1) * 2 + 1];
    while (blank_from > 0 && now[(blank_from - 1) * 2 + 1] == tail_attr &&
           (invisible_[tail_attr] || blank_byte(now[(blank_from - 1) * 2]))) {
        --blank_from;
    }
    bool erase_tail = erasable_[tail_attr] && left_ + kScreenCols == cols_;
    int screen_row = top_ + row;
    for (int col = 0; col < kScreenCols; ++col) {
        uint8_t ch = now[col * 2];
        uint8_t attr = now[col * 2 + 1];
        if (!all && ch == before[col * 2] && attr == before[col * 2 + 1]) continue;
        int screen_col = left_ + col;
        if (erase_tail && col >= blank_from && col + 2 < kScreenCols) {
            move_to(screen_row, screen_col);
            set_pen(pens_[tail_attr]);
            out_ += caps_.erase_line;
            return;
        }
        // A short run of unchanged cells in the current pen is cheaper written than skipped.
        if (at_row_ == screen_row && at_col_ >= left_ && at_col_ < screen_col &&
            screen_col - at_col_ <= kMaxCellsWrittenThrough) {
            bool through = true;
            for (int c = at_col_ - left_; c < col && through; ++c) {
                through = pen_ && pens_[now[c * 2 + 1]] == *pen_ &&
                          glyph_of(now[c * 2], now[c * 2 + 1]).length == 1;
            }
            for (int c = at_col_ - left_; c < col && through; ++c) {
                out_.push_back(glyph_of(now[c * 2], now[c * 2 + 1]).bytes[0]);
            }
            if (through) at_col_ = screen_col;
        }
        put(screen_row, screen_col, glyph_of(ch, attr), pens_[attr]);
    }
}

// Everything outside the PC's 80x25 cells shows the border colour, as the overscan does.
void TerminalScreen::fill_surround(const Pen& border) {
    const Glyph& blank = glyphs_[0x20];
    bool erase = !caps_.erase_line.empty() && (caps_.back_colour_erase || border.bg < 0);
    for (int row = 0; row < lines_; ++row) {
        bool inside = row >= top_ && row < top_ + kScreenRows;
        int first = 0;
        for (int col = 0; col < cols_; ++col) {
            if (inside && col == left_) {
                col += kScreenCols - 1;
                first = col + 1;
                continue;
            }
            if (erase && col == first && cols_ - col > kMaxCellsWrittenThrough) {
                move_to(row, col);
                set_pen(border);
                out_ += caps_.erase_line;
                break;
            }
            put(row, col, blank, border);
        }
    }
}

void TerminalScreen::show_notice() {
    if (!notice_shown_) {
        out_ += caps_.plain;
        out_ += caps_.clear;
        pen_ = Pen{};
        at_row_ = at_col_ = 0;
        std::string notice = std::string(kTooSmallNotice) + "; this one is " +
                             std::to_string(cols_) + "x" + std::to_string(lines_) +
                             ". Press Esc to quit, or enlarge it.";
        // Word by word over as many rows as it takes, each row written in one piece.
        int row = 0;
        std::string line;
        size_t start = 0;
        auto put_line = [&] {
            move_to(row, 0);
            out_ += line.substr(0, static_cast<size_t>(cols_));
            at_row_ = at_col_ = -1;
            line.clear();
            ++row;
        };
        while (start < notice.size() && row < lines_) {
            size_t end = std::min(notice.find(' ', start), notice.size());
            std::string word = notice.substr(start, end - start);
            if (!line.empty() && line.size() + 1 + word.size() > static_cast<size_t>(cols_)) {
                put_line();
            }
            line += (line.empty() ? "" : " ") + word;
            start = end + 1;
        }
        if (!line.empty() && row < lines_) put_line();
        notice_shown_ = true;
        shown_valid_ = false;
        // Once per run the terminal is asked to take the PC's size; many refuse, harmlessly.
        if (!resize_asked_) out_ += kAskForPcSize;
        resize_asked_ = true;
    }
    if (cursor_visibility_ != 0) out_ += caps_.cursor_off;
    cursor_visibility_ = 0;
}

void TerminalScreen::draw(const SimPc& pc) {
    if (too_small()) {
        show_notice();
        flush();
        return;
    }
    bool mono = pc.video_segment() == kMonoVideoSegment;
    if (!tables_valid_ || mono != tables_mono_) {
        reset_tables(mono);
        shown_valid_ = false;
    }
    uint8_t border_colour = mono ? 0 : pc.border_colour();
    bool all = !shown_valid_;
    if (all) {
        out_ += caps_.plain;
        out_ += caps_.clear;
        pen_ = Pen{};
        at_row_ = at_col_ = 0;
        notice_shown_ = false;
    }
    if (all || border_colour != shown_border_) {
        CellLook look;
        look.fg = look.bg = terminal_colour(border_colour, depth_);
        fill_surround(pen_of(look));
    }

    ScreenCells cells = pc.screen();
    for (size_t i = 1; i < cells.bytes.size(); i += 2) {
        if (!known_[cells.bytes[i]]) learn_attr(cells.bytes[i]);
    }
    for (int row = 0; row < kScreenRows; ++row) draw_row(row, cells, all);
    shown_ = cells;
    shown_valid_ = true;
    shown_border_ = border_colour;

    CursorInfo cursor = pc.cursor();
    int visibility = pc.cursor_hidden() ? 0 : 1;
    if (visibility == 1 && (!out_.empty() || cursor.row != shown_cursor_row_ ||
                            cursor.col != shown_cursor_col_ || visibility != cursor_visibility_)) {
        move_to(top_ + cursor.row, left_ + cursor.col);
    }
    shown_cursor_row_ = cursor.row;
    shown_cursor_col_ = cursor.col;
    if (visibility != cursor_visibility_) {
        out_ += visibility != 0 ? caps_.cursor_on : caps_.cursor_off;
        cursor_visibility_ = visibility;
    }
    flush();
}

void TerminalScreen::bell() {
    out_ += caps_.bell.empty() ? std::string("\a") : caps_.bell;
    flush();
}

void TerminalScreen::flush() {
    // A terminal that takes nothing more has gone away: there is no one left to tell.
    if (!out_.empty()) write_all(fd_, out_.data(), out_.size());
    out_.clear();
}

}  // namespace docview::host
