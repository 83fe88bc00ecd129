// The PC services the viewer calls, at the grain of the real machine: BIOS video on page 0
// (int 0x10), the equipment list (int 0x11), DOS (int 0x21), the mouse driver (int 0x33), the
// two adapter ports and text video memory. The viewer sees nothing of the machine but this.
#pragma once

#include <cstdint>
#include <optional>

namespace docview {

// Text video memory segments of the two adapter kinds.
inline constexpr uint16_t kColourVideoSegment = 0xB800;
inline constexpr uint16_t kMonoVideoSegment = 0xB000;

// The 20-bit address of segment:offset, as the 8086 forms it.
inline constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
    return static_cast<uint32_t>(segment) * 16 + offset;
}

// The video memory window of the PC: 64 KB from B000:0000, holding both adapters' text buffers.
inline constexpr uint32_t kVideoBase = linear(kMonoVideoSegment, 0);
inline constexpr uint32_t kVideoBytes = 0x10000;

// Adapter ports the viewer touches.
inline constexpr uint16_t kStatusPort = 0x3DA;  // read: bit 3 set during vertical retrace
inline constexpr uint16_t kModePort = 0x3D8;    // written 0x09: 80-column text, video on, no blink
inline constexpr uint8_t kRetraceBit = 0x08;

// DOS handles the viewer writes to.
inline constexpr uint16_t kStdoutHandle = 1;
inline constexpr uint16_t kPrinterHandle = 4;

// What int 0x10 function 0x03 reports: the cursor's scan lines and its position on page 0.
struct CursorInfo {
    uint8_t start_line = 0;
    uint8_t end_line = 0;
    uint8_t row = 0;
    uint8_t col = 0;
};

// Int 0x33 function 0x00.
struct MouseReset {
    uint16_t status = 0;  // 0xFFFF: driver and mouse present
    uint16_t buttons = 0;
};

// Int 0x33 function 0x05 for one button.
struct ButtonPress {
    uint16_t button_state = 0;  // bit 0 left down, bit 1 right down, at the time of the call
    uint16_t press_count = 0;   // presses of the asked button since its last query
    uint16_t x = 0;             // pointer position at the last press (never used by the viewer)
    uint16_t y = 0;
};

// Int 0x33 function 0x0B: motion since the last read, in mickeys, down and right positive.
struct Motion {
    int16_t horizontal = 0;
    int16_t vertical = 0;
};

// Int 0x21 function 0x40: carry clear (ok) with the count written, or carry set.
struct WriteResult {
    bool ok = false;
    uint16_t written = 0;
};

class Services {
  public:
    virtual ~Services() = default;

    // BIOS video, int 0x10, always display page 0.
    virtual void set_cursor_shape(uint8_t start_line, uint8_t end_line) = 0;  // fn 0x01
    virtual void set_cursor_position(uint8_t row, uint8_t col) = 0;           // fn 0x02
    virtual CursorInfo read_cursor() = 0;                                     // fn 0x03
    // fn 0x06; lines 0 blanks the window. The cursor does not move.
    virtual void scroll_up_window(uint8_t lines, uint8_t top_row, uint8_t left_col,
                                  uint8_t bottom_row, uint8_t right_col, uint8_t attr) = 0;
    // fn 0x09: character and attribute at the cursor; every code is a glyph, the cursor stays.
    virtual void write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) = 0;
    // fn 0x0A: character only; the cell keeps its attribute, the cursor stays.
    virtual void write_char_only(uint8_t ch, uint16_t count) = 0;
    virtual void set_border_colour(uint8_t colour) = 0;  // fn 0x0B, sub-function 0
    // fn 0x12 with the given BX; returns BX as the BIOS left it (unchanged: no EGA answered).
    virtual uint16_t ega_information(uint16_t bx) = 0;

    virtual uint16_t equipment_list() = 0;  // int 0x11

    // DOS, int 0x21.
    virtual void display_output(uint8_t ch) = 0;  // fn 0x02; 0x07 beeps
    virtual uint8_t direct_console_input() = 0;   // fn 0x07: waits, no echo, no break check
    virtual uint8_t console_input() = 0;          // fn 0x08: waits, no echo
    virtual uint8_t standard_input_status() = 0;  // fn 0x0B: 0xFF when a character waits
    // fn 0x3C; the handle, or nothing when DOS refused.
    virtual std::optional<uint16_t> create_file(const char* name, uint16_t attributes) = 0;
    virtual bool close_file(uint16_t handle) = 0;  // fn 0x3E
    virtual WriteResult write_handle(uint16_t handle, const uint8_t* bytes, uint16_t count) = 0;
    [[noreturn]] virtual void terminate(uint8_t return_code) = 0;  // fn 0x4C
    // The command tail of the program segment prefix, offsets 0x80 to 0xFF: count, text, CR.
    virtual uint8_t command_tail_byte(uint8_t index) = 0;

    // Mouse driver, int 0x33.
    virtual MouseReset mouse_reset() = 0;                         // fn 0x00
    virtual ButtonPress mouse_button_press(uint16_t button) = 0;  // fn 0x05; 0 left, 1 right
    virtual Motion mouse_motion() = 0;                            // fn 0x0B

    // Adapter ports (the status port is read, the mode port written) and text video memory,
    // which the viewer only writes.
    virtual uint8_t port_in(uint16_t port) = 0;
    virtual void port_out(uint16_t port, uint8_t value) = 0;
    virtual void video_write(uint16_t segment, uint16_t offset, uint8_t value) = 0;
    // A read of video memory, which only an emulated program makes.
    virtual uint8_t video_read(uint16_t segment, uint16_t offset) = 0;
    // A cell, character then attribute, as two byte writes at `offset` and the next offset of
    // the segment. One call, where a machine can store both at once.
    virtual void video_write_cell(uint16_t segment, uint16_t offset, uint8_t ch, uint8_t attr) {
        video_write(segment, offset, ch);
        video_write(segment, static_cast<uint16_t>(offset + 1), attr);
    }
    // `cells` cells from `offset` on, all the same, as a string store (REP STOSW) fills them.
    virtual void video_fill(uint16_t segment, uint16_t offset, uint16_t cells, uint8_t ch,
                            uint8_t attr) {
        for (uint16_t cell = 0; cell < cells; ++cell) {
            video_write_cell(segment, static_cast<uint16_t>(offset + cell * 2), ch, attr);
        }
    }
};

}  // namespace docview
