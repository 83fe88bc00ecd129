// The simulated PC: the services of a DOS machine with a text adapter, a keyboard, a mouse
// driver, a printer and a current directory, all in memory. The viewer runs against it in the
// tests; the terminal front end feeds it events and draws its cells; an emulated CPU can serve
// its interrupt calls from it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/screen_cells.h"
#include "platform/services.h"

namespace docview {

// The machine, and (as DiskConfig) the directory and disk of its files.
struct PcConfig : DiskConfig {
    // The adapter. With an EGA-class BIOS, int 0x10 fn 0x12 answers and reports colour or mono;
    // without one, the equipment list's video bits decide (3: 80x25 mono, else colour).
    bool ega_present = true;
    bool ega_mono = false;
    uint8_t equipment_video_bits = 2;
    bool mouse_installed = true;
    // The cursor as DOS left it when the program starts.
    uint8_t cursor_start_line = 6;
    uint8_t cursor_end_line = 7;
    uint8_t cursor_row = 0;
    uint8_t cursor_col = 0;
    // The command tail as DOS builds it: the text after the program name, e.g. " /s".
    std::string command_tail;
    // Writes to the printer fail (carry set): printer not ready.
    bool printer_fails = false;
    // Reads of port 0x3DA per retrace cycle; bit 3 reads 1 on the last read of each cycle.
    uint16_t retrace_period = 4;
};

// How a run of a program against the PC stopped.
enum class RunOutcome {
    ended,            // the program terminated (int 0x21 fn 0x4C, or a break key)
    input_exhausted,  // the program waits for input and the idle handler has none
};

class SimPc final : public Services {
  public:
    explicit SimPc(PcConfig config = {});
    ~SimPc() override;
    SimPc(const SimPc&) = delete;
    SimPc& operator=(const SimPc&) = delete;

    // Runs a program (the viewer's entry) until it terminates or waits for input that will
    // never come. Termination and exhaustion unwind out of the program to here.
    RunOutcome run(const std::function<void()>& program);

    // --- Events the outside world feeds in ---------------------------------------------------
    void type_byte(uint8_t byte);  // one byte as DOS would deliver it
    void type_bytes(std::span<const uint8_t> bytes);
    void type_text(std::string_view text);  // each byte as a character key
    void type_extended(uint8_t scan_code);  // 0, then the scan code
    void mouse_button_down(int button);     // 0 left, 1 right, 2 middle
    void mouse_button_up(int button);
    void mouse_move(int horizontal_mickeys, int vertical_mickeys);
    bool input_pending() const;  // a key byte or a mouse count waits
    // The break key acted on while a device write waits, as DOS checks for it during character
    // output: the program ends at once. Only from inside the program's run (a sink or handler).
    [[noreturn]] void break_program();

    // Called when the program waits and nothing is pending. It may feed events and return
    // true to have the wait look again, or return false: no more input will ever come.
    // The default returns false.
    void set_idle_handler(std::function<bool()> handler);
    // Called once, at the first write that prepares the screen (video memory, a BIOS window or
    // character write, the border, the mode port).
    void set_screen_prepare_handler(std::function<void()> handler);
    // Handle 1 and fn 0x02 output goes to this sink instead of the screen (DOS redirection).
    void redirect_stdout(std::function<void(const uint8_t*, size_t)> sink);
    // Printer bytes are also passed to this sink; it returns false when the device failed.
    void set_printer_sink(std::function<bool(const uint8_t*, size_t)> sink);

    // --- What can be observed ----------------------------------------------------------------
    uint16_t video_segment() const;  // the installed adapter's
    ScreenCells screen() const;      // the installed adapter's first 4,000 bytes
    ScreenCells screen_at(uint16_t segment) const;
    uint8_t video_byte(uint16_t segment, uint16_t offset) const;
    CursorInfo cursor() const;
    bool cursor_hidden() const;  // start scan line with bit 5 set
    uint8_t border_colour() const;
    std::optional<uint8_t> mode_port_value() const;
    const std::vector<uint8_t>& console_output() const;  // every byte sent to standard output
    const std::vector<uint8_t>& printer_output() const;
    int beeps() const;
    uint64_t retrace_hits() const;  // reads of 0x3DA that answered bit 3 set
    uint64_t video_writes() const;
    uint64_t video_writes_outside() const;  // writes outside the 16 KB text buffer of B000/B800
    bool ended() const;
    bool ended_by_break() const;
    std::optional<uint8_t> return_code() const;
    const PcConfig& config() const;
    // Every file the program created, in the order of the creates, each with its outcome.
    const std::vector<FileOutcome>& file_outcomes() const;

    // --- Services ----------------------------------------------------------------------------
    void set_cursor_shape(uint8_t start_line, uint8_t end_line) override;
    void set_cursor_position(uint8_t row, uint8_t col) override;
    CursorInfo read_cursor() override;
    void scroll_up_window(uint8_t lines, uint8_t top_row, uint8_t left_col, uint8_t bottom_row,
                          uint8_t right_col, uint8_t attr) override;
    void write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) override;
    void write_char_only(uint8_t ch, uint16_t count) override;
    void set_border_colour(uint8_t colour) override;
    uint16_t ega_information(uint16_t bx) override;
    uint16_t equipment_list() override;
    void display_output(uint8_t ch) override;
    uint8_t direct_console_input() override;
    uint8_t console_input() override;
    uint8_t standard_input_status() override;
    std::optional<uint16_t> create_file(const char* name, uint16_t attributes) override;
    bool close_file(uint16_t handle) override;
    WriteResult write_handle(uint16_t handle, const uint8_t* bytes, uint16_t count) override;
    [[noreturn]] void terminate(uint8_t return_code) override;
    uint8_t command_tail_byte(uint8_t index) override;
    MouseReset mouse_reset() override;
    ButtonPress mouse_button_press(uint16_t button) override;
    Motion mouse_motion() override;
    uint8_t port_in(uint16_t port) override;
    void port_out(uint16_t port, uint8_t value) override;
    void video_write(uint16_t segment, uint16_t offset, uint8_t value) override;
    uint8_t video_read(uint16_t segment, uint16_t offset) override {
        return video_byte(segment, offset);
    }
    void video_write_cell(uint16_t segment, uint16_t offset, uint8_t ch, uint8_t attr) override;
    void video_fill(uint16_t segment, uint16_t offset, uint16_t cells, uint8_t ch,
                    uint8_t attr) override;

  private:
    struct Button {
        bool down = false;
        uint16_t presses = 0;
    };

    void console_put(uint8_t ch);  // DOS console output at the cursor
    void scroll_screen_up();
    void touch_screen() {
        if (!screen_prepared_) prepare_screen();
    }
    void prepare_screen();
    uint8_t* cell_at(int row, int col);
    void wait_for_key();  // blocks (through the idle handler) until a key byte waits
    uint8_t take_key();   // the next key byte, noting whether a scan code follows it
    void check_break();   // a Ctrl-C waiting ends the program, as DOS does
    bool mouse_pending() const;
    [[noreturn]] void end_run(uint8_t return_code, bool by_break);

    PcConfig config_;
    std::vector<uint8_t> video_;  // 64 KB from B000:0000 to BFFF:000F
    CursorInfo cursor_{};
    uint8_t border_ = 0;
    std::optional<uint8_t> mode_port_;
    std::deque<uint8_t> keys_;
    bool scan_code_next_ = false;  // the last byte taken was the 0 of an extended key
    Button buttons_[3];
    int32_t motion_x_ = 0;
    int32_t motion_y_ = 0;
    bool mouse_reset_done_ = false;
    std::vector<uint8_t> console_output_;
    std::vector<uint8_t> printer_output_;
    int beeps_ = 0;
    uint64_t retrace_reads_ = 0;
    uint64_t retrace_hits_ = 0;
    uint64_t video_writes_ = 0;
    uint64_t video_writes_outside_ = 0;
    DosFiles files_;
    bool ended_ = false;
    bool ended_by_break_ = false;
    std::optional<uint8_t> return_code_;
    bool screen_prepared_ = false;
    std::function<bool()> idle_handler_;
    std::function<void()> screen_prepare_handler_;
    std::function<void(const uint8_t*, size_t)> stdout_sink_;
    std::function<bool(const uint8_t*, size_t)> printer_sink_;
};

}  // namespace docview
