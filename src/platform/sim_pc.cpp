// The simulated PC: text video memory, BIOS video and equipment answers, the DOS console,
// keyboard, files and printer, the mouse driver and the adapter ports, all held in this object.
#include "platform/sim_pc.h"

#include <algorithm>
#include <limits>

#include "image/image.h"

namespace docview {

namespace {

// Unwinds the program out to run(). Deliberately not a std::exception, so that no handler in
// the program can catch it by accident.
struct ProgramEnded {};
struct InputExhausted {};

constexpr uint32_t kTextBufferBytes = 0x4000;  // 16 KB of text cells per adapter
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kInitialAttr = 0x07;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kCtrlC = 0x03;
constexpr int kMouseButtons = 3;
constexpr uint16_t kMouseReady = 0xFFFF;
constexpr uint16_t kEgaSelector = 0x10;
constexpr uint16_t kEga256K = 0x03;  // BL of fn 0x12: 256 KB of adapter memory
// Int 0x11 apart from the video bits: one diskette drive, one serial port, one printer.
constexpr uint16_t kEquipmentBase = 0x0001 | (1 << 9) | (1 << 14);
// What port 0x3DA reads during vertical retrace: the retrace bit, and bit 0 (display disabled).
constexpr uint8_t kStatusInRetrace = kRetraceBit | 0x01;
constexpr uint8_t kOpenBus = 0xFF;
constexpr size_t kMaxTail = 126;

// Offsets from kVideoBase of the two text buffers: B000:0000 and B800:0000, 16 KB each. Bit 15
// tells the two adapters apart; every other bit above the buffer's size must be clear.
constexpr uint32_t kAdapterBit = linear(kColourVideoSegment, 0) - kVideoBase;
static_assert(linear(kMonoVideoSegment, 0) == kVideoBase && kAdapterBit == 0x8000);

bool in_text_buffer(uint32_t video_offset) {
    return (video_offset & ~kAdapterBit) < kTextBufferBytes;
}

int16_t clamp_to_int16(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

int32_t add_saturating(int32_t total, int delta) {
    int64_t sum = static_cast<int64_t>(total) + delta;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

SimPc::SimPc(PcConfig config)
    : config_(std::move(config)),
      video_(kVideoBytes),
      files_(static_cast<const DiskConfig&>(config_)) {
    // Blank cells in attribute 7, the pattern doubled until it fills the memory.
    video_[0] = kBlank;
    video_[1] = kInitialAttr;
    for (size_t filled = 2; filled < video_.size(); filled *= 2) {
        std::copy_n(video_.begin(), std::min(filled, video_.size() - filled),
                    video_.begin() + static_cast<std::ptrdiff_t>(filled));
    }
    cursor_ = {config_.cursor_start_line, config_.cursor_end_line, config_.cursor_row,
               config_.cursor_col};
}

SimPc::~SimPc() = default;

RunOutcome SimPc::run(const std::function<void()>& program) {
    RunOutcome outcome = RunOutcome::ended;
    try {
        program();
        // A program that simply returns ends as a DOS program returning to its PSP does:
        // terminated with return code 0.
        ended_ = true;
        return_code_ = 0;
    } catch (const ProgramEnded&) {
        outcome = RunOutcome::ended;
    } catch (const InputExhausted&) {
        outcome = RunOutcome::input_exhausted;
    } catch (...) {
        // A program that fails (an emulated one faults, or is stopped) leaves no temporary
        // file behind either: the process may end by a signal before this PC is destroyed.
        files_.discard_open();
        throw;
    }
    files_.discard_open();
    return outcome;
}

// --- Events ------------------------------------------------------------------------------------

void SimPc::type_byte(uint8_t byte) {
    keys_.push_back(byte);
}

void SimPc::type_bytes(std::span<const uint8_t> bytes) {
    keys_.insert(keys_.end(), bytes.begin(), bytes.end());
}

void SimPc::type_text(std::string_view text) {
    for (char c : text) keys_.push_back(static_cast<uint8_t>(c));
}

void SimPc::type_extended(uint8_t scan_code) {
    keys_.push_back(0);
    keys_.push_back(scan_code);
}

void SimPc::mouse_button_down(int button) {
    if (!config_.mouse_installed || button < 0 || button >= kMouseButtons) return;
    Button& b = buttons_[button];
    if (b.down) return;
    b.down = true;
    if (b.presses < std::numeric_limits<uint16_t>::max()) ++b.presses;
}

void SimPc::mouse_button_up(int button) {
    if (!config_.mouse_installed || button < 0 || button >= kMouseButtons) return;
    buttons_[button].down = false;
}

void SimPc::mouse_move(int horizontal_mickeys, int vertical_mickeys) {
    if (!config_.mouse_installed) return;
    motion_x_ = add_saturating(motion_x_, horizontal_mickeys);
    motion_y_ = add_saturating(motion_y_, vertical_mickeys);
}

bool SimPc::input_pending() const {
    return !keys_.empty() || mouse_pending();
}

// A count the program's next mouse poll will consume. Only a program that has reset the driver
// polls it, and it asks for the left and right buttons alone, so a middle press waits for no
// one: counting it would keep a wait spinning without ever reaching the idle handler.
bool SimPc::mouse_pending() const {
    if (!config_.mouse_installed || !mouse_reset_done_) return false;
    return buttons_[0].presses > 0 || buttons_[1].presses > 0 || motion_x_ != 0 || motion_y_ != 0;
}

void SimPc::set_idle_handler(std::function<bool()> handler) {
    idle_handler_ = std::move(handler);
}

void SimPc::set_screen_prepare_handler(std::function<void()> handler) {
    screen_prepare_handler_ = std::move(handler);
}

void SimPc::redirect_stdout(std::function<void(const uint8_t*, size_t)> sink) {
    stdout_sink_ = std::move(sink);
}

void SimPc::set_printer_sink(std::function<bool(const uint8_t*, size_t)> sink) {
    printer_sink_ = std::move(sink);
}

// --- Observers ---------------------------------------------------------------------------------

uint16_t SimPc::video_segment() const {
    bool mono = config_.ega_present ? config_.ega_mono : config_.equipment_video_bits == 3;
    return mono ? kMonoVideoSegment : kColourVideoSegment;
}

ScreenCells SimPc::screen() const {
    return screen_at(video_segment());
}

ScreenCells SimPc::screen_at(uint16_t segment) const {
    ScreenCells cells;
    uint32_t start = linear(segment, 0);
    if (start >= kVideoBase && start + cells.bytes.size() <= kVideoBase + kVideoBytes) {
        std::copy_n(&video_[start - kVideoBase], cells.bytes.size(), cells.bytes.begin());
        return cells;
    }
    for (size_t i = 0; i < cells.bytes.size(); ++i) {
        cells.bytes[i] = video_byte(segment, static_cast<uint16_t>(i));
    }
    return cells;
}

// Reads outside the 64 KB of adapter memory answer 0.
uint8_t SimPc::video_byte(uint16_t segment, uint16_t offset) const {
    uint32_t address = linear(segment, offset);
    if (address < kVideoBase || address >= kVideoBase + kVideoBytes) return 0;
    return video_[address - kVideoBase];
}

CursorInfo SimPc::cursor() const {
    return cursor_;
}
bool SimPc::cursor_hidden() const {
    return (cursor_.start_line & 0x20) != 0;
}
uint8_t SimPc::border_colour() const {
    return border_;
}
std::optional<uint8_t> SimPc::mode_port_value() const {
    return mode_port_;
}
const std::vector<uint8_t>& SimPc::console_output() const {
    return console_output_;
}
const std::vector<uint8_t>& SimPc::printer_output() const {
    return printer_output_;
}
int SimPc::beeps() const {
    return beeps_;
}
uint64_t SimPc::retrace_hits() const {
    return retrace_hits_;
}
uint64_t SimPc::video_writes() const {
    return video_writes_;
}
uint64_t SimPc::video_writes_outside() const {
    return video_writes_outside_;
}
bool SimPc::ended() const {
    return ended_;
}
bool SimPc::ended_by_break() const {
    return ended_by_break_;
}
std::optional<uint8_t> SimPc::return_code() const {
    return return_code_;
}
const PcConfig& SimPc::config() const {
    return config_;
}

// --- BIOS video and equipment ------------------------------------------------------------------

void SimPc::set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    cursor_.start_line = start_line;
    cursor_.end_line = end_line;
}

void SimPc::set_cursor_position(uint8_t row, uint8_t col) {
    if (row > kLastRow || col > kLastCol) return;
    cursor_.row = row;
    cursor_.col = col;
}

CursorInfo SimPc::read_cursor() {
    return cursor_;
}

void SimPc::scroll_up_window(uint8_t lines, uint8_t top_row, uint8_t left_col, uint8_t bottom_row,
                             uint8_t right_col, uint8_t attr) {
    touch_screen();
    int bottom = std::min<int>(bottom_row, kLastRow);
    int right = std::min<int>(right_col, kLastCol);
    if (top_row > bottom || left_col > right) return;
    int height = bottom - top_row + 1;
    int shift = (lines == 0 || lines >= height) ? height : lines;
    size_t width_bytes = static_cast<size_t>(right - left_col + 1) * 2;
    for (int row = top_row; row + shift <= bottom; ++row) {
        std::copy_n(cell_at(row + shift, left_col), width_bytes, cell_at(row, left_col));
    }
    for (int row = bottom - shift + 1; row <= bottom; ++row) {
        for (int col = left_col; col <= right; ++col) {
            uint8_t* cell = cell_at(row, col);
            cell[0] = kBlank;
            cell[1] = attr;
        }
    }
}

// Fn 0x09 and 0x0A write `count` cells on from the cursor, as the BIOS does, running on into
// the next rows; they stop at the end of the screen.
void SimPc::write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) {
    touch_screen();
    int first = cursor_.row * kScreenCols + cursor_.col;
    int end = std::min(first + count, kScreenRows * kScreenCols);
    for (int cell = first; cell < end; ++cell) {
        uint8_t* at = cell_at(cell / kScreenCols, cell % kScreenCols);
        at[0] = ch;
        at[1] = attr;
    }
}

void SimPc::write_char_only(uint8_t ch, uint16_t count) {
    touch_screen();
    int first = cursor_.row * kScreenCols + cursor_.col;
    int end = std::min(first + count, kScreenRows * kScreenCols);
    for (int cell = first; cell < end; ++cell)
        *cell_at(cell / kScreenCols, cell % kScreenCols) = ch;
}

void SimPc::set_border_colour(uint8_t colour) {
    touch_screen();
    border_ = colour & 0x0F;
}

uint16_t SimPc::ega_information(uint16_t bx) {
    if (!config_.ega_present || (bx & 0xFF) != kEgaSelector) return bx;
    uint16_t mono = config_.ega_mono ? 1 : 0;
    return static_cast<uint16_t>(mono << 8 | kEga256K);
}

uint16_t SimPc::equipment_list() {
    return static_cast<uint16_t>(kEquipmentBase | (config_.equipment_video_bits & 0x03) << 4);
}

// --- DOS console -------------------------------------------------------------------------------

// DOS checks the keyboard for Ctrl-C in fn 0x02 too, before the character goes out.
void SimPc::display_output(uint8_t ch) {
    check_break();
    console_output_.push_back(ch);
    if (stdout_sink_) {
        stdout_sink_(&ch, 1);
    } else {
        console_put(ch);
    }
}

uint8_t SimPc::direct_console_input() {
    wait_for_key();
    return take_key();
}

uint8_t SimPc::console_input() {
    wait_for_key();
    check_break();
    return take_key();
}

// With nothing typed and a mouse count still waiting, answer 0 at once: the program's mouse
// poll that follows consumes it. Only when nothing at all is pending is the idle handler asked,
// so a front end can block there instead of spinning.
uint8_t SimPc::standard_input_status() {
    for (;;) {
        if (!keys_.empty()) {
            check_break();
            return 0xFF;
        }
        if (mouse_pending()) return 0;
        if (!idle_handler_ || !idle_handler_()) throw InputExhausted{};
    }
}

void SimPc::console_put(uint8_t ch) {
    switch (ch) {
        case kBell:
            ++beeps_;
            return;
        case kBackspace:
            if (cursor_.col > 0) --cursor_.col;
            return;
        case kCarriageReturn:
            cursor_.col = 0;
            return;
        case kLineFeed:
            break;
        default:
            *cell_at(cursor_.row, cursor_.col) = ch;
            if (++cursor_.col <= kLastCol) return;
            cursor_.col = 0;
            break;
    }
    if (cursor_.row < kLastRow) {
        ++cursor_.row;
    } else {
        scroll_screen_up();
    }
}

// The BIOS teletype scroll: the new bottom row blanks in the attribute under the cursor.
void SimPc::scroll_screen_up() {
    uint8_t attr = cell_at(cursor_.row, cursor_.col)[1];
    uint8_t* first = cell_at(0, 0);
    std::copy(cell_at(1, 0), cell_at(0, 0) + kScreenBytes, first);
    for (int col = 0; col < kScreenCols; ++col) {
        uint8_t* cell = cell_at(kLastRow, col);
        cell[0] = kBlank;
        cell[1] = attr;
    }
}

void SimPc::prepare_screen() {
    screen_prepared_ = true;
    if (screen_prepare_handler_) screen_prepare_handler_();
}

uint8_t* SimPc::cell_at(int row, int col) {
    return &video_[linear(video_segment(), static_cast<uint16_t>(row * 160 + col * 2)) -
                   kVideoBase];
}

void SimPc::wait_for_key() {
    while (keys_.empty()) {
        if (!idle_handler_ || !idle_handler_()) throw InputExhausted{};
    }
}

uint8_t SimPc::take_key() {
    uint8_t ch = keys_.front();
    keys_.pop_front();
    scan_code_next_ = ch == 0 && !scan_code_next_;
    return ch;
}

// With no break handler installed, DOS ends the program at once: no cleanup of its own runs.
// The scan code of an extended key is never a break, even when it is 3 (Ctrl-2).
void SimPc::check_break() {
    if (keys_.empty() || keys_.front() != kCtrlC || scan_code_next_) return;
    keys_.pop_front();
    end_run(0, true);
}

void SimPc::break_program() {
    end_run(0, true);
}

// --- DOS files, devices and process ------------------------------------------------------------

// The files of a program are the file service's (dos_files.h). Attributes have no counterpart
// there: every file is created as an ordinary one.
std::optional<uint16_t> SimPc::create_file(const char* name, uint16_t /*attributes*/) {
    return files_.create(name);
}

bool SimPc::close_file(uint16_t handle) {
    return files_.close(handle);
}

const std::vector<FileOutcome>& SimPc::file_outcomes() const {
    return files_.outcomes();
}

WriteResult SimPc::write_handle(uint16_t handle, const uint8_t* bytes, uint16_t count) {
    if (handle == kStdoutHandle) {
        console_output_.insert(console_output_.end(), bytes, bytes + count);
        if (stdout_sink_) {
            stdout_sink_(bytes, count);
        } else {
            for (uint16_t i = 0; i < count; ++i) console_put(bytes[i]);
        }
        return {true, count};
    }
    if (handle == kPrinterHandle) {
        // A printer that is not ready takes nothing.
        if (config_.printer_fails) return {false, 0};
        printer_output_.insert(printer_output_.end(), bytes, bytes + count);
        if (printer_sink_ && !printer_sink_(bytes, count)) return {false, 0};
        return {true, count};
    }
    return files_.write(handle, bytes, count);
}

void SimPc::terminate(uint8_t return_code) {
    end_run(return_code, false);
}

uint8_t SimPc::command_tail_byte(uint8_t index) {
    size_t length = std::min(config_.command_tail.size(), kMaxTail);
    if (index == 0) return static_cast<uint8_t>(length);
    if (index <= length) return static_cast<uint8_t>(config_.command_tail[index - 1]);
    if (index == length + 1) return kCarriageReturn;
    return 0;
}

void SimPc::end_run(uint8_t return_code, bool by_break) {
    ended_ = true;
    ended_by_break_ = by_break;
    return_code_ = return_code;
    throw ProgramEnded{};
}

// --- Mouse driver ------------------------------------------------------------------------------

MouseReset SimPc::mouse_reset() {
    if (!config_.mouse_installed) return {};
    for (Button& b : buttons_) b.presses = 0;
    motion_x_ = 0;
    motion_y_ = 0;
    mouse_reset_done_ = true;
    return {kMouseReady, 2};
}

ButtonPress SimPc::mouse_button_press(uint16_t button) {
    if (!config_.mouse_installed) return {};
    ButtonPress press;
    for (int b = 0; b < kMouseButtons; ++b) {
        if (buttons_[b].down)
            press.button_state = static_cast<uint16_t>(press.button_state | 1 << b);
    }
    if (button < kMouseButtons) {
        press.press_count = buttons_[button].presses;
        buttons_[button].presses = 0;
    }
    return press;
}

Motion SimPc::mouse_motion() {
    if (!config_.mouse_installed) return {};
    Motion motion{clamp_to_int16(motion_x_), clamp_to_int16(motion_y_)};
    motion_x_ = 0;
    motion_y_ = 0;
    return motion;
}

// --- Adapter ports and video memory ------------------------------------------------------------

uint8_t SimPc::port_in(uint16_t port) {
    if (port != kStatusPort) return kOpenBus;
    ++retrace_reads_;
    uint16_t period = std::max<uint16_t>(config_.retrace_period, 1);
    if (retrace_reads_ % period != 0) return 0;
    ++retrace_hits_;
    return kStatusInRetrace;
}

void SimPc::port_out(uint16_t port, uint8_t value) {
    if (port != kModePort) return;
    touch_screen();
    mode_port_ = value;
}

void SimPc::video_write(uint16_t segment, uint16_t offset, uint8_t value) {
    touch_screen();
    ++video_writes_;
    // Below kVideoBase the unsigned difference wraps to a large value, outside either buffer.
    uint32_t video_offset = linear(segment, offset) - kVideoBase;
    if (!in_text_buffer(video_offset)) {
        ++video_writes_outside_;
        return;
    }
    video_[video_offset] = value;
}

// Both bytes inside one text buffer (its size is even, so an even offset's pair always is):
// stored at once; anything else goes byte by byte.
void SimPc::video_write_cell(uint16_t segment, uint16_t offset, uint8_t ch, uint8_t attr) {
    uint32_t video_offset = linear(segment, offset) - kVideoBase;
    if (offset == UINT16_MAX || !in_text_buffer(video_offset) ||
        !in_text_buffer(video_offset + 1)) {
        video_write(segment, offset, ch);
        video_write(segment, static_cast<uint16_t>(offset + 1), attr);
        return;
    }
    touch_screen();
    video_writes_ += 2;
    video_[video_offset] = ch;
    video_[video_offset + 1] = attr;
}

// A fill inside one text buffer, with no wrap at the end of the segment, is stored at once.
void SimPc::video_fill(uint16_t segment, uint16_t offset, uint16_t cells, uint8_t ch,
                       uint8_t attr) {
    uint32_t bytes = static_cast<uint32_t>(cells) * 2;
    uint32_t first = linear(segment, offset) - kVideoBase;
    if (cells == 0 || offset + bytes > 0x10000 || !in_text_buffer(first) ||
        !in_text_buffer(first + bytes - 1) ||
        (first & kAdapterBit) != ((first + bytes - 1) & kAdapterBit)) {
        Services::video_fill(segment, offset, cells, ch, attr);
        return;
    }
    touch_screen();
    video_writes_ += bytes;
    for (uint32_t at = first; at < first + bytes; at += 2) {
        video_[at] = ch;
        video_[at + 1] = attr;
    }
}

}  // namespace docview
