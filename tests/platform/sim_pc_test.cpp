// The simulated PC against what the viewer relies on from DOS, the BIOS, the mouse driver and
// the adapter: console output, windows, keyboard and break, mouse counts, ports, files, printer.
#include "platform/sim_pc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "support/harness.h"

namespace docview {
namespace {

namespace fs = std::filesystem;

// Calls the simulated PC directly, without the viewer, and checks what each service returns and
// what it leaves in the screen, the cursor, the queues and the files. Those are state that one
// SimPc carries from call to call, so most table tests build a new one for each case, with
// configured() changing just the settings that matter. Calls that may end the program or wait for
// input that does not come are made inside run(), which turns both into an outcome. The file tests
// share a fixture with a temporary work directory.
WriteResult put(SimPc& pc, std::string_view text, uint16_t handle = kStdoutHandle) {
    // The count is 16 bits wide, so a text must stay below 65536 bytes.
    return pc.write_handle(handle, reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<uint16_t>(text.size()));
}

// Writes `text` with `attr` from (row, col) through BIOS fn 0x09, as the status line does.
void bios_text(SimPc& pc, int row, int col, std::string_view text, uint8_t attr) {
    // The character write does not move the cursor, so it is set before each one and ends on the
    // last character, not after it. The text must fit in the row: a position past column 79 is
    // ignored, and the rest would overwrite column 79.
    for (char c : text) {
        pc.set_cursor_position(static_cast<uint8_t>(row), static_cast<uint8_t>(col++));
        pc.write_char_attr(static_cast<uint8_t>(c), attr, 1);
    }
}

// A configuration with the defaults but for what `set` changes.
template <typename Set>
PcConfig configured(Set set) {
    PcConfig config;
    set(config);
    return config;
}

// Builds the expected dumps: "07" 80 times and a line feed, 25 times over, is a screen in
// attribute 7.
std::string repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

std::string read_text(const fs::path& path) {
    // Binary mode keeps CR LF as it is. A missing file reads as an empty string, so tests that
    // care whether it exists look at the directory too.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    // The directory is read in no fixed order, so the names are sorted before a list is compared.
    // The comparison is exact, which also reveals a temporary file left behind.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SimPcVideo, StartsWithBlankCellsInAttributeSeven) {
    SimPc pc;
    ScreenCells cells = pc.screen();
    EXPECT_EQ(cells.row_text(0), std::string(80, ' '));
    EXPECT_EQ(cells.attr_dump(), repeat(repeat("07", 80) + "\n", 25));
    // The last byte of the 16 KB buffer, far beyond the 4000 bytes of the visible page; its offset
    // is odd, so it holds an attribute.
    EXPECT_EQ(pc.video_byte(kMonoVideoSegment, 0x3FFF), 0x07);
}

struct VideoWriteCase {
    uint16_t segment;
    uint16_t offset;
    bool stored;
};

// The linear address decides, not the segment: BB00:0FFF is 0xBBFFF, the same byte as B800:3FFF,
// while BC00:0000 is 0xBC000, the first one past the buffer.
TEST(SimPcVideo, StoresOnlyWritesInsideEitherTextBuffer) {
    const VideoWriteCase cases[] = {
        {0xB800, 0x0000, true}, {0xB800, 0x3FFF, true},  {0xB800, 0x4000, false},
        {0xB000, 0x3FFF, true}, {0xB000, 0x4000, false}, {0xB400, 0x0000, false},
        {0xBB00, 0x0FFF, true}, {0xA000, 0x0000, false}, {0xBC00, 0x0000, false},
    };
    SimPc pc;
    uint64_t outside = 0;
    for (const auto& c : cases) {
        pc.video_write(c.segment, c.offset, 0xAB);
        if (!c.stored) ++outside;
        EXPECT_EQ(pc.video_byte(c.segment, c.offset) == 0xAB, c.stored)
            << std::hex << c.segment << ":" << c.offset;
    }
    // Dropped writes are counted as well: nine writes in all, five of them outside.
    EXPECT_EQ(pc.video_writes(), std::size(cases));
    EXPECT_EQ(pc.video_writes_outside(), outside);
}

struct AdapterCase {
    bool ega_present;
    bool ega_mono;
    // Bits 4 and 5 of the equipment list; the value 3 stands for a monochrome adapter.
    uint8_t video_bits;
    uint16_t ega_answer;  // to selector 0x0010
    uint16_t segment;
};

// With an EGA its own answer picks the segment. Without one the selector comes back unchanged as
// 0x0010, ega_mono has no effect, and the video bits decide: 3 gives the mono segment, 0 and 2 the
// colour one.
TEST(SimPcVideo, AdapterAnswersAndSegmentFollowTheConfiguration) {
    const AdapterCase cases[] = {
        {true, false, 2, 0x0003, kColourVideoSegment},
        {true, true, 3, 0x0103, kMonoVideoSegment},
        {true, false, 3, 0x0003, kColourVideoSegment},  // the EGA answer wins over the bits
        {false, false, 3, 0x0010, kMonoVideoSegment},
        {false, true, 2, 0x0010, kColourVideoSegment},
        {false, false, 0, 0x0010, kColourVideoSegment},
    };
    for (const auto& c : cases) {
        SimPc pc(configured([&](PcConfig& p) {
            p.ega_present = c.ega_present;
            p.ega_mono = c.ega_mono;
            p.equipment_video_bits = c.video_bits;
        }));
        SCOPED_TRACE(::testing::Message() << c.ega_present << c.ega_mono << int(c.video_bits));
        EXPECT_EQ(pc.ega_information(0x0010), c.ega_answer);
        EXPECT_EQ(pc.ega_information(0x1234), 0x1234);  // not the EGA information selector
        EXPECT_EQ((pc.equipment_list() >> 4) & 3, c.video_bits);
        EXPECT_EQ(pc.video_segment(), c.segment);
        // BIOS writes land in the installed adapter's memory.
        pc.write_char_attr('M', 0x70, 1);
        // Read at offset 0 of the expected segment and again through screen(), so both must refer
        // to the same adapter memory.
        EXPECT_EQ(pc.video_byte(c.segment, 0), 'M');
        EXPECT_EQ(pc.screen().attr(0, 0), 0x70);
    }
}

struct ConsoleMoveCase {
    uint8_t row, col;
    std::string bytes;
    uint8_t end_row, end_col;
    int beeps;
};

// In the case from column 79, x fills the last cell and the cursor goes to row 4, column 0 at
// once; y then lands there and leaves it at column 1.
TEST(SimPcConsole, CursorMovesLikeTheDosConsole) {
    const ConsoleMoveCase cases[] = {
        {0, 0, "ab", 0, 2, 0},
        {3, 5, "x\r\n", 4, 0, 0},
        {3, 79, "xy", 4, 1, 0},     // wraps at column 80 at once
        {3, 78, "xy", 4, 0, 0},     // the wrap happens after the 80th column is written
        {6, 2, "\b\b\b", 6, 0, 0},  // backspace stops at column 0
        {6, 2, "\a\a", 6, 2, 2},    // BEL beeps and moves nothing
        {7, 0, std::string("\0\t", 2), 7, 2, 0},  // NUL and TAB are glyphs
        {24, 10, "\n", 24, 10, 0},                // LF on row 24 scrolls, the cursor stays
    };
    for (const auto& c : cases) {
        SimPc pc;
        pc.set_cursor_position(c.row, c.col);
        WriteResult r = put(pc, c.bytes);
        // The casts to int make the numbers print as digits; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(::testing::Message() << int(c.row) << "," << int(c.col));
        EXPECT_TRUE(r.ok);
        // Control bytes count as written and are recorded too, although they put no glyph on the
        // screen.
        EXPECT_EQ(r.written, c.bytes.size());
        EXPECT_EQ(pc.cursor().row, c.end_row);
        EXPECT_EQ(pc.cursor().col, c.end_col);
        EXPECT_EQ(pc.beeps(), c.beeps);
        EXPECT_EQ(pc.console_output(), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    }
}

TEST(SimPcConsole, GlyphsKeepTheCellAttributeAndControlBytesWriteNothing) {
    SimPc pc;
    bios_text(pc, 7, 0, "......", 0x1F);
    pc.set_cursor_position(7, 0);
    // A goes to column 0, BEL does nothing, the backspace returns to column 0 and B replaces A;
    // NUL and TAB then take columns 1 and 2, and the dot in column 3 stays. The explicit length 6
    // keeps the string from ending at the NUL.
    put(pc, std::string("A\a\bB\0\t", 6));
    EXPECT_EQ(pc.screen().text_at(7, 0, 4), std::string("B\0\t.", 4));
    for (int col = 0; col < 4; ++col) EXPECT_EQ(pc.screen().attr(7, col), 0x1F);

    pc.set_cursor_position(2, 79);
    // Function 0x02 wraps at column 80 in the same way as a write to the handle.
    pc.display_output('z');
    pc.display_output('w');
    EXPECT_EQ(pc.screen().ch(2, 79), 'z');
    EXPECT_EQ(pc.screen().ch(3, 0), 'w');
}

// The console knows no reserved status row: a line feed on row 24 moves all 25 rows, so text that
// ends there carries the status line up into the page.
TEST(SimPcConsole, ScrollPastRow24MovesTheStatusRowUp) {
    SimPc pc;
    bios_text(pc, 0, 0, "TOP", 0x1F);
    bios_text(pc, 24, 0, "STATUS", 0x4E);
    pc.set_cursor_position(24, 0);
    put(pc, "\n");
    ScreenCells cells = pc.screen();
    EXPECT_EQ(cells.text_at(0, 0, 3), "   ");  // row 1's blanks moved up over row 0
    EXPECT_EQ(cells.text_at(23, 0, 6), "STATUS");
    EXPECT_EQ(cells.attr(23, 0), 0x4E);
    EXPECT_EQ(cells.row_text(24), std::string(80, ' '));
    // The new row takes the attribute of the cell under the cursor.
    for (int col = 0; col < kScreenCols; ++col) EXPECT_EQ(cells.attr(24, col), 0x4E);

    // Wrapping past the last cell of row 24 scrolls too.
    pc.set_cursor_position(24, 79);
    // The first character fills the last cell and scrolls at once, so it ends up on row 23, and
    // the second one opens the new row 24. The status text has now moved twice, to row 22.
    put(pc, "!?");
    cells = pc.screen();
    EXPECT_EQ(cells.text_at(22, 0, 6), "STATUS");
    EXPECT_EQ(cells.ch(23, 79), '!');
    EXPECT_EQ(cells.ch(24, 0), '?');
    EXPECT_EQ(pc.cursor().row, 24);
    EXPECT_EQ(pc.cursor().col, 1);
}

// A redirected BEL is a byte like the others: it reaches the sink and does not beep. The console
// record still takes all seven bytes, six from the write and one from function 0x02.
TEST(SimPcConsole, RedirectedStdoutGoesToTheSinkNotTheScreen) {
    SimPc pc;
    std::string sunk;
    pc.redirect_stdout([&](const uint8_t* b, size_t n) { sunk.append(b, b + n); });
    ScreenCells before = pc.screen();
    put(pc, "page\r\n");
    pc.display_output(0x07);
    EXPECT_EQ(sunk, "page\r\n\a");
    EXPECT_EQ(pc.console_output().size(), 7u);
    EXPECT_EQ(pc.screen(), before);
    EXPECT_EQ(pc.beeps(), 0);
    EXPECT_EQ(pc.cursor().row, 0);
    EXPECT_EQ(pc.cursor().col, 0);
}

TEST(SimPcBios, CursorShapeAndPosition) {
    SimPc pc(configured([](PcConfig& p) {
        p.cursor_start_line = 6;
        p.cursor_end_line = 7;
        p.cursor_row = 3;
        p.cursor_col = 9;
    }));
    CursorInfo start = pc.read_cursor();
    EXPECT_EQ(start.start_line, 6);
    EXPECT_EQ(start.end_line, 7);
    EXPECT_EQ(start.row, 3);
    EXPECT_EQ(start.col, 9);
    EXPECT_FALSE(pc.cursor_hidden());
    // Bit 5 of the start line hides the cursor whatever the lower bits say, and the value is read
    // back whole, with that bit.
    const std::pair<uint8_t, bool> shapes[] = {
        {0x20, true}, {0x26, true}, {0x06, false}, {0x00, false}};
    for (auto [line, hidden] : shapes) {
        pc.set_cursor_shape(line, 0);
        EXPECT_EQ(pc.cursor_hidden(), hidden) << int(line);
        EXPECT_EQ(pc.read_cursor().start_line, line);
    }
    // A valid position comes first, so that the two ignored ones can be seen to leave it alone.
    pc.set_cursor_position(24, 79);
    pc.set_cursor_position(25, 0);  // off the screen: ignored
    pc.set_cursor_position(0, 80);
    EXPECT_EQ(pc.read_cursor().row, 24);
    EXPECT_EQ(pc.read_cursor().col, 79);
}

TEST(SimPcBios, ScrollUpWindowBlanksOrScrollsOnlyTheWindow) {
    SimPc pc;
    for (int row = 0; row < kScreenRows; ++row) {
        // Fills each row with its own letter, A for row 0 to Y for row 24, so that any moved cell
        // shows where it came from.
        bios_text(pc, row, 0, std::string(80, static_cast<char>('A' + row)), 0x07);
    }
    // The fill left the cursor on row 24, and the scrolls must not move it from here.
    pc.set_cursor_position(10, 10);
    pc.scroll_up_window(1, 2, 3, 4, 6, 0x30);        // rows 2-4, columns 3-6 up by one
    // A count of 0 blanks the whole window instead of scrolling it.
    pc.scroll_up_window(0, 20, 70, 200, 200, 0x1F);  // clamped to rows 20-24, columns 70-79
    ScreenCells cells = pc.screen();
    EXPECT_EQ(cells.text_at(2, 0, 8), "CCCDDDDC");
    EXPECT_EQ(cells.text_at(3, 0, 8), "DDDEEEED");
    EXPECT_EQ(cells.text_at(4, 0, 8), "EEE    E");
    // Two hex digits for each cell: columns 3 to 6 of the freed row take the attribute 0x30, while
    // columns 0 to 2 and 7 keep 0x07.
    EXPECT_EQ(cells.row_attrs(4).substr(0, 16), "0707073030303007");
    EXPECT_EQ(cells.text_at(1, 0, 8), "BBBBBBBB");
    EXPECT_EQ(cells.text_at(5, 0, 8), "FFFFFFFF");
    for (int row = 20; row < kScreenRows; ++row) {
        EXPECT_EQ(cells.text_at(row, 68, 12),
                  std::string(2, static_cast<char>('A' + row)) + std::string(10, ' '));
        EXPECT_EQ(cells.attr(row, 70), 0x1F);
        EXPECT_EQ(cells.attr(row, 69), 0x07);
    }
    EXPECT_EQ(pc.cursor().row, 10);
    EXPECT_EQ(pc.cursor().col, 10);

    pc.scroll_up_window(0, 0, 0, 24, 79, 0x07);
    EXPECT_EQ(pc.screen().text_dump(), repeat(std::string(80, ' ') + "\n", 25));
    EXPECT_EQ(pc.screen().attr_dump(), repeat(repeat("07", 80) + "\n", 25));
}

TEST(SimPcBios, CharacterWritesLeaveTheCursorAndAttributeAsDocumented) {
    SimPc pc;
    pc.set_cursor_position(24, 68);
    pc.write_char_attr(0x18, 0x4E, 1);  // a control code is a glyph
    EXPECT_EQ(pc.screen().ch(24, 68), 0x18);
    EXPECT_EQ(pc.screen().attr(24, 68), 0x4E);
    pc.write_char_only(0x20, 1);
    EXPECT_EQ(pc.screen().ch(24, 68), 0x20);
    EXPECT_EQ(pc.screen().attr(24, 68), 0x4E);
    pc.set_cursor_position(1, 78);
    // The count of 3 fills (1,78), (1,79) and (2,0), yet the cursor stays where it was.
    pc.write_char_attr('x', 0x70, 3);  // runs on into the next row
    EXPECT_EQ(pc.screen().text_at(1, 78, 2), "xx");
    EXPECT_EQ(pc.screen().ch(2, 0), 'x');
    EXPECT_EQ(pc.screen().ch(2, 1), ' ');
    EXPECT_EQ(pc.cursor().row, 1);
    EXPECT_EQ(pc.cursor().col, 78);
    // Only the low four bits are kept, so 0x1F becomes 0x0F.
    pc.set_border_colour(0x1F);
    EXPECT_EQ(pc.border_colour(), 0x0F);
}

// The handler fires on direct video writes, BIOS scrolls and character writes, the border colour
// and the mode port. Console text, cursor calls and other ports do not set it off, so a program
// can ask something through DOS before the screen is prepared.
TEST(SimPcBios, ScreenPrepareHandlerRunsOnceAtTheFirstPreparingWrite) {
    const std::function<void(SimPc&)> preparing[] = {
        [](SimPc& pc) { pc.video_write(0xB800, 0, 1); },
        [](SimPc& pc) { pc.scroll_up_window(0, 0, 0, 24, 79, 7); },
        [](SimPc& pc) { pc.write_char_attr('a', 7, 1); },
        [](SimPc& pc) { pc.write_char_only('a', 1); },
        [](SimPc& pc) { pc.set_border_colour(1); },
        [](SimPc& pc) { pc.port_out(kModePort, 0x09); },
    };
    for (const auto& action : preparing) {
        SimPc pc;
        int calls = 0;
        pc.set_screen_prepare_handler([&] { ++calls; });
        put(pc, "text");
        pc.set_cursor_position(1, 1);
        pc.set_cursor_shape(0x20, 0);
        pc.port_out(0x3D9, 1);
        EXPECT_EQ(calls, 0);
        // The action runs twice and a video write follows, so a handler that fired again would
        // raise the count above 1.
        action(pc);
        action(pc);
        pc.video_write(0xB800, 2, 2);
        EXPECT_EQ(calls, 1);
    }
}

TEST(SimPcKeyboard, DeliversBytesInOrderWithExtendedKeysAsZeroAndScanCode) {
    SimPc pc;
    pc.type_text("a");
    pc.type_extended(0x51);
    const uint8_t more[] = {0x1B, 0x0D};
    pc.type_bytes(more);
    EXPECT_TRUE(pc.input_pending());
    EXPECT_EQ(pc.standard_input_status(), 0xFF);
    // The two input functions take turns on purpose: they read from one queue, and either may
    // fetch the second byte of an extended key that the other began.
    EXPECT_EQ(pc.direct_console_input(), 'a');
    EXPECT_EQ(pc.console_input(), 0);
    EXPECT_EQ(pc.console_input(), 0x51);
    EXPECT_EQ(pc.direct_console_input(), 0x1B);
    EXPECT_EQ(pc.console_input(), 0x0D);
    EXPECT_FALSE(pc.input_pending());
    // Waiting with an empty queue and no idle handler stops the program, so the call needs run()
    // around it. That is not an ending: ended() stays false.
    EXPECT_EQ(pc.run([&] { pc.standard_input_status(); }), RunOutcome::input_exhausted);
    EXPECT_FALSE(pc.ended());
}

// All three functions wait when nothing is there, the status call included. The handler is called
// again as long as it returns true and no key has come; the key typed in its third call ends the
// wait.
TEST(SimPcKeyboard, WaitsCallTheIdleHandlerUntilItFeedsAKey) {
    const std::pair<std::function<uint8_t(SimPc&)>, uint8_t> waits[] = {
        {[](SimPc& pc) { return pc.standard_input_status(); }, 0xFF},
        {[](SimPc& pc) { return pc.console_input(); }, 'k'},
        {[](SimPc& pc) { return pc.direct_console_input(); }, 'k'},
    };
    for (const auto& [wait, answer] : waits) {
        // Without a mouse driver a key is the only thing that can end the wait.
        SimPc pc(configured([](PcConfig& p) { p.mouse_installed = false; }));
        int calls = 0;
        pc.set_idle_handler([&] {
            if (++calls == 3) pc.type_text("k");
            return true;
        });
        EXPECT_EQ(wait(pc), answer);
        EXPECT_EQ(calls, 3);
    }
}

// Mouse counts that have not been read make the status call return 0 at once, so a program that
// polls keyboard and mouse in turn gets to its mouse queries instead of blocking on the keyboard.
TEST(SimPcKeyboard, PendingMouseCountsAnswerTheStatusWithoutTheIdleHandler) {
    SimPc pc;
    int calls = 0;
    pc.set_idle_handler([&] {
        ++calls;
        return false;
    });
    pc.mouse_move(0, 4);  // before the reset: cleared by it, so nothing waits
    pc.mouse_reset();
    pc.mouse_move(3, 5);
    EXPECT_TRUE(pc.input_pending());
    EXPECT_EQ(pc.standard_input_status(), 0);
    EXPECT_EQ(calls, 0);
    // Reading the motion clears it, so from here on it is the press of the right button that keeps
    // the status call from waiting.
    pc.mouse_motion();
    pc.mouse_button_down(1);
    EXPECT_EQ(pc.standard_input_status(), 0);
    EXPECT_EQ(calls, 0);
    pc.mouse_button_press(1);
    pc.mouse_button_down(2);  // the middle button is never asked for: it keeps no one waiting
    EXPECT_FALSE(pc.input_pending());
    // Nothing is left to report, so the handler is asked once; its false gives up the wait.
    EXPECT_EQ(pc.run([&] { pc.standard_input_status(); }), RunOutcome::input_exhausted);
    EXPECT_EQ(calls, 1);
}

// The same movement would answer the status call after a reset, so a program has to reset the
// driver before it can rely on the mouse to wake it.
TEST(SimPcKeyboard, MouseCountsKeepNoOneWaitingBeforeTheDriverIsReset) {
    SimPc pc;
    pc.mouse_move(0, 20);
    EXPECT_FALSE(pc.input_pending());
    EXPECT_EQ(pc.run([&] { pc.standard_input_status(); }), RunOutcome::input_exhausted);
}

struct BreakCase {
    const char* name;
    std::function<void(SimPc&)> call;
    bool breaks;
};

// A break leaves the body of run() at the call, so the lines after it are not reached and the
// return code is 0. Function 0x07 hands over 0x03 as plain data, and the body goes on to its own
// exit code 7.
TEST(SimPcKeyboard, CtrlCEndsTheProgramThroughFunctions02_08_0BButNot07) {
    const BreakCase cases[] = {
        {"08", [](SimPc& pc) { pc.console_input(); }, true},
        {"0B", [](SimPc& pc) { pc.standard_input_status(); }, true},
        {"02", [](SimPc& pc) { pc.display_output('x'); }, true},
        {"07", [](SimPc& pc) { EXPECT_EQ(pc.direct_console_input(), 0x03); }, false},
    };
    for (const auto& c : cases) {
        SimPc pc;
        pc.type_byte(0x03);
        bool after = false;
        RunOutcome outcome = pc.run([&] {
            c.call(pc);
            after = true;
            pc.terminate(7);
        });
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome, RunOutcome::ended);
        EXPECT_EQ(pc.ended_by_break(), c.breaks);
        EXPECT_EQ(after, !c.breaks);
        EXPECT_EQ(pc.return_code(), c.breaks ? 0 : 7);
        // The Ctrl-C is taken out of the queue in either case.
        EXPECT_FALSE(pc.input_pending());
        EXPECT_TRUE(pc.console_output().empty());  // fn 0x02 ends before its character goes out
    }
}

// The break check must tell a typed 0x03 from the second byte of an extended key: here the bytes 0
// and 3 arrive as one key, and both are delivered.
TEST(SimPcKeyboard, ScanCodeThreeOfAnExtendedKeyIsNoBreak) {
    SimPc pc;
    pc.type_extended(0x03);  // Ctrl-2
    EXPECT_EQ(pc.console_input(), 0);
    EXPECT_EQ(pc.console_input(), 0x03);
    EXPECT_FALSE(pc.ended());
}

// A query returns the presses since the last query for that button, together with the present
// state of all buttons. Down, down, up, down on the left one makes two presses, since the second
// down finds it already held.
TEST(SimPcMouse, PressesCountOncePerPressAndEachQueryRestartsItsCount) {
    SimPc pc;
    EXPECT_EQ(pc.mouse_reset().status, 0xFFFF);
    pc.mouse_button_down(0);
    pc.mouse_button_down(0);  // still held: no new press
    pc.mouse_button_up(0);
    pc.mouse_button_down(0);
    pc.mouse_button_down(1);
    pc.mouse_button_up(1);
    ButtonPress left = pc.mouse_button_press(0);
    EXPECT_EQ(left.press_count, 2);
    EXPECT_EQ(left.button_state, 0x01);  // left still down, right up
    EXPECT_EQ(pc.mouse_button_press(0).press_count, 0);
    ButtonPress right = pc.mouse_button_press(1);
    EXPECT_EQ(right.press_count, 1);
    EXPECT_EQ(right.button_state, 0x01);
    pc.mouse_button_down(2);
    // One bit for each button: 1 for the left, 2 for the right and 4 for the middle, so left and
    // middle held together give 5.
    EXPECT_EQ(pc.mouse_button_press(1).button_state, 0x05);

    pc.mouse_button_down(1);
    MouseReset reset = pc.mouse_reset();
    EXPECT_EQ(reset.buttons, 2);
    EXPECT_EQ(pc.mouse_button_press(1).press_count, 0);  // the reset cleared the counts
}

// Movements add up until they are read: 3 and -1 make 2, 6 and 5 make 11. The sum is held to 16
// signed bits, so twice 30000 reads as 32767, and the 27233 left over are dropped, not saved for
// the next read.
TEST(SimPcMouse, MotionAddsUpClampsAndRestartsAtEachRead) {
    SimPc pc;
    pc.mouse_reset();
    pc.mouse_move(3, 6);
    pc.mouse_move(-1, 5);
    Motion m = pc.mouse_motion();
    EXPECT_EQ(m.horizontal, 2);
    EXPECT_EQ(m.vertical, 11);
    m = pc.mouse_motion();
    EXPECT_EQ(m.horizontal, 0);
    EXPECT_EQ(m.vertical, 0);
    pc.mouse_move(-40000, 30000);
    pc.mouse_move(0, 30000);
    m = pc.mouse_motion();
    EXPECT_EQ(m.horizontal, -32768);
    EXPECT_EQ(m.vertical, 32767);
    EXPECT_EQ(pc.mouse_motion().vertical, 0);
}

// Status 0 from the reset, against 0xFFFF with a driver, is how a program learns that there is no
// mouse. Queries made all the same get zeros.
TEST(SimPcMouse, NoDriverAnswersZerosAndIgnoresEvents) {
    SimPc pc(configured([](PcConfig& p) { p.mouse_installed = false; }));
    MouseReset reset = pc.mouse_reset();
    EXPECT_EQ(reset.status, 0);
    EXPECT_EQ(reset.buttons, 0);
    pc.mouse_button_down(0);
    pc.mouse_move(0, 50);
    EXPECT_FALSE(pc.input_pending());
    EXPECT_EQ(pc.mouse_button_press(0).press_count, 0);
    EXPECT_EQ(pc.mouse_button_press(0).button_state, 0);
    EXPECT_EQ(pc.mouse_motion().vertical, 0);
}

// The bit follows the number of reads, not the clock, so loops that wait for the retrace end after
// a known count. With a period of 3 it is set on reads 3, 6, 9 and 12.
TEST(SimPcPorts, RetraceBitSetOnTheLastReadOfEachPeriod) {
    for (uint16_t period : {uint16_t{1}, uint16_t{3}, uint16_t{4}}) {
        SimPc pc(configured([&](PcConfig& p) { p.retrace_period = period; }));
        std::vector<int> hits;
        for (int read = 1; read <= 12; ++read) {
            if (pc.port_in(kStatusPort) & kRetraceBit) hits.push_back(read);
        }
        std::vector<int> expected;
        for (int read = period; read <= 12; read += period) expected.push_back(read);
        EXPECT_EQ(hits, expected) << period;
        EXPECT_EQ(pc.retrace_hits(), expected.size());
    }
    SimPc pc;
    // A port that is not simulated reads as 0xFF, and a write to it does not pass for a mode port
    // value.
    EXPECT_EQ(pc.port_in(0x3D9), 0xFF);
    EXPECT_FALSE(pc.mode_port_value());
    pc.port_out(0x3D9, 0x01);
    EXPECT_FALSE(pc.mode_port_value());
    pc.port_out(kModePort, 0x09);
    EXPECT_EQ(pc.mode_port_value(), 0x09);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own directory. Tests
// that loop over several cases still share it and must clear what the round before left behind.
class SimPcFiles : public ::testing::Test {
  protected:
    testing::TempDir dir;
    PcConfig config() const {
        return configured([&](PcConfig& p) { p.work_dir = dir.path; });
    }
    fs::path at(const std::string& name) const { return fs::path(dir.path) / name; }
    void write_file(const std::string& name, const std::string& text) const {
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before the simulated PC looks at it.
        std::ofstream(at(name), std::ios::binary) << text;
    }
};

// Bytes written to the handle stay out of sight until the close, which first keeps the old file as
// NAME~ and then puts the new one in its place. A run that breaks off in between therefore leaves
// the old copy whole.
TEST_F(SimPcFiles, CreateWriteCloseReplacesTheTargetOnlyAtClose) {
    write_file("GEN01.TXT", "old good copy");
    SimPc pc(config());
    std::optional<uint16_t> handle = pc.create_file("GEN01.TXT", 0);
    ASSERT_TRUE(handle);
    // Handles 0 to 4 are the standard ones that DOS opens for a program.
    EXPECT_GE(*handle, 5);
    WriteResult r = put(pc, "new text\r\n", *handle);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.written, 10);
    EXPECT_EQ(read_text(at("GEN01.TXT")), "old good copy");  // still open: untouched
    EXPECT_TRUE(pc.close_file(*handle));
    EXPECT_EQ(read_text(at("GEN01.TXT")), "new text\r\n");
    EXPECT_EQ(read_text(at("GEN01.TXT~")), "old good copy");
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"GEN01.TXT", "GEN01.TXT~"}));
    EXPECT_FALSE(pc.close_file(*handle));
    EXPECT_FALSE(put(pc, "x", *handle).ok);
    EXPECT_FALSE(put(pc, "x", 3).ok);
}

// A program that writes the name again replaces its own earlier copy: NAME~ goes on holding
// what was there before the run, whatever the program writes.
TEST_F(SimPcFiles, ASecondCreateOfTheNameKeepsTheFileFromBeforeTheRun) {
    write_file("GEN01.TXT", "the reader's own file");
    SimPc pc(config());
    // The third text equals the first, so the result must not depend on the contents differing
    // from an earlier copy.
    for (const char* text : {"first copy", "second copy", "first copy"}) {
        std::optional<uint16_t> handle = pc.create_file("GEN01.TXT", 0);
        ASSERT_TRUE(handle);
        put(pc, text, *handle);
        EXPECT_TRUE(pc.close_file(*handle));
        EXPECT_EQ(read_text(at("GEN01.TXT")), text);
        EXPECT_EQ(read_text(at("GEN01.TXT~")), "the reader's own file");
    }
    ASSERT_EQ(pc.file_outcomes().size(), 3u);
    // Only the first close finds a file from before the run; the later two replace the program's
    // own copy, which is not kept.
    EXPECT_TRUE(pc.file_outcomes()[0].previous_kept);
    EXPECT_FALSE(pc.file_outcomes()[1].previous_kept);
    EXPECT_FALSE(pc.file_outcomes()[2].previous_kept);
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"GEN01.TXT", "GEN01.TXT~"}));
}

TEST_F(SimPcFiles, ASymlinkAtTheNameIsReplacedAndItsTargetLeftAlone) {
    write_file("victim", "precious");
    fs::create_symlink(at("victim"), at("GEN01.TXT"));
    SimPc pc(config());
    std::optional<uint16_t> handle = pc.create_file("GEN01.TXT", 0);
    ASSERT_TRUE(handle);
    put(pc, "clone", *handle);
    EXPECT_TRUE(pc.close_file(*handle));
    // Reading the name would follow a link, so this check has to show that a regular file now
    // stands there.
    EXPECT_FALSE(fs::is_symlink(at("GEN01.TXT")));
    EXPECT_EQ(read_text(at("GEN01.TXT")), "clone");
    EXPECT_EQ(read_text(at("victim")), "precious");
}

TEST_F(SimPcFiles, RefusesNamesThatAreNotAPlainDosName) {
    SimPc pc(config());
    // Refused are the empty name, the dot names, path separators, a drive letter and an extension
    // of four letters. The name accepted below has the full eight and three.
    for (const char* name : {"", ".", "..", "a/b", "..\\x", "C:X", "ABCDEFGH.TXTX"}) {
        EXPECT_FALSE(pc.create_file(name, 0)) << name;
    }
    EXPECT_TRUE(pc.create_file("ABCDEFGH.TXT", 0));
}

// A FIFO, socket or device at the name is never opened (a FIFO would wait for a writer for
// ever) nor replaced, whether it is there at the create or comes between the create and the
// close.
TEST_F(SimPcFiles, AnythingButAFileOrALinkAtTheNameIsRefusedUnopened) {
    for (bool before_create : {true, false}) {
        // Removes the FIFO of the first round; in that round there is nothing to remove, which is
        // no error.
        fs::remove(at("GEN01.TXT"));
        if (before_create) {
            ASSERT_EQ(::mkfifo(at("GEN01.TXT").c_str(), 0600), 0);
        }
        SimPc pc(config());
        std::optional<uint16_t> handle = pc.create_file("GEN01.TXT", 0);
        if (before_create) {
            EXPECT_FALSE(handle);
        } else {
            ASSERT_TRUE(handle);
            put(pc, "clone", *handle);
            ASSERT_EQ(::mkfifo(at("GEN01.TXT").c_str(), 0600), 0);
            // The name was free at the create, so the close has to look again. It fails, and the
            // written bytes are discarded without a leftover file.
            EXPECT_FALSE(pc.close_file(*handle));
        }
        // A refused create is recorded just as a failed close is, with the same reason.
        ASSERT_EQ(pc.file_outcomes().size(), 1u);
        EXPECT_EQ(describe(pc.file_outcomes()[0]),
                  "GEN01.TXT: not written: cannot replace: it is a FIFO, not a regular file");
        EXPECT_TRUE(fs::is_fifo(at("GEN01.TXT")));
        EXPECT_EQ(entries(dir.path), std::vector<std::string>{"GEN01.TXT"});
    }
}

// Only the file this run put in place, unchanged since, is replaced without a NAME~: one the
// user wrote in its place, deleted and written anew or rewritten in the same inode, is theirs.
TEST_F(SimPcFiles, AFileTheUserChangedAfterTheRunPlacedItIsKeptAsTheirs) {
    // The first change makes a new file, the second truncates the one in place and the third
    // appends to it, so neither the inode nor the name is enough to recognise the file the run
    // placed.
    const std::function<void()> changes[] = {
        [&] {
            fs::remove(at("GEN01.TXT"));
            write_file("GEN01.TXT", "written anew");
        },
        [&] { std::ofstream(at("GEN01.TXT"), std::ios::binary) << "written anew"; },
        [&] { std::ofstream(at("GEN01.TXT"), std::ios::binary | std::ios::app) << " more"; },
    };
    for (const auto& change : changes) {
        // Later rounds also find the clone of the round before. To their new SimPc it is a file
        // from before the run, so NAME~ may hold it until the second close puts the user's text
        // there.
        fs::remove(at("GEN01.TXT~"));
        SimPc pc(config());
        uint16_t first = *pc.create_file("GEN01.TXT", 0);
        put(pc, "clone", first);
        ASSERT_TRUE(pc.close_file(first));
        change();
        std::string theirs = read_text(at("GEN01.TXT"));
        uint16_t again = *pc.create_file("GEN01.TXT", 0);
        put(pc, "clone", again);
        ASSERT_TRUE(pc.close_file(again));
        // Entry 1 belongs to the second create, the one that met the changed file.
        EXPECT_TRUE(pc.file_outcomes()[1].previous_kept) << theirs;
        EXPECT_EQ(read_text(at("GEN01.TXT~")), theirs);
        EXPECT_EQ(read_text(at("GEN01.TXT")), "clone");
    }
}

// Names are written as DOS writes them, in upper case: a build or program that asks for
// "build.sh" cannot replace a script of that name, and a file that it does replace does not
// pass its execute bits on.
TEST_F(SimPcFiles, NamesAreWrittenInUpperCaseAndNoExecuteBitIsPassedOn) {
    write_file("build.sh", "#!/bin/sh");
    // The two names differ in case alone, so the work directory must be on a file system that
    // tells them apart.
    write_file("BUILD.SH", "#!/bin/sh");
    fs::permissions(at("build.sh"), fs::perms(0755));
    // 06775 carries the set-user and set-group bits as well. The new file gets 0664: those two and
    // the three execute bits are gone, the read and write bits stay.
    fs::permissions(at("BUILD.SH"), fs::perms(06775));
    SimPc pc(config());
    std::optional<uint16_t> handle = pc.create_file("build.sh", 0);
    ASSERT_TRUE(handle);
    put(pc, "a document", *handle);
    EXPECT_TRUE(pc.close_file(*handle));
    EXPECT_EQ(describe(pc.file_outcomes()[0]),
              "BUILD.SH: written, 10 bytes; the old one is kept as BUILD.SH~");
    EXPECT_EQ(read_text(at("build.sh")), "#!/bin/sh");
    EXPECT_EQ(read_text(at("BUILD.SH")), "a document");
    EXPECT_EQ(fs::status(at("build.sh")).permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(at("BUILD.SH")).permissions(), fs::perms(0664));
}

// A full disk shows in the count alone: of 7 free bytes the first write takes 4, the second 3 of
// its 4, and the third 0, all with ok set. A program has to compare the count with what it asked
// for.
TEST_F(SimPcFiles, FullDiskWritesShortWithoutAnError) {
    PcConfig c = config();
    c.disk_free_bytes = 7;
    SimPc pc(c);
    uint16_t handle = *pc.create_file("F.TXT", 0);
    const std::pair<std::string, uint16_t> writes[] = {{"abcd", 4}, {"efgh", 3}, {"ij", 0}};
    for (const auto& [text, written] : writes) {
        WriteResult r = put(pc, text, handle);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.written, written) << text;
    }
    EXPECT_TRUE(pc.close_file(handle));
    EXPECT_EQ(read_text(at("F.TXT")), "abcdefg");
}

// Here the write itself fails, unlike on a full disk. The two writes use up the 8 bytes exactly
// and succeed, the next byte fails, and an empty write still passes because it needs none.
TEST_F(SimPcFiles, WritesFailOnceTheConfiguredBytesHaveGone) {
    PcConfig c = config();
    c.file_write_fail_after_bytes = 8;
    SimPc pc(c);
    uint16_t handle = *pc.create_file("F.TXT", 0);
    EXPECT_TRUE(put(pc, "abcd", handle).ok);
    EXPECT_TRUE(put(pc, "efgh", handle).ok);
    EXPECT_FALSE(put(pc, "i", handle).ok);
    EXPECT_TRUE(put(pc, "", handle).ok);
}

TEST_F(SimPcFiles, EndingTheProgramDiscardsAnOpenFileAndKeepsTheGoodCopy) {
    write_file("GEN01.TXT", "good");
    // The endings are an exit, a wait without input, a break and a plain return. None of them
    // closes the file, so its bytes must not replace the good copy, and no NAME~ may appear.
    const std::function<void(SimPc&)> endings[] = {
        [](SimPc& pc) { pc.terminate(0); },
        [](SimPc& pc) { pc.console_input(); },  // waits for input that never comes
        [](SimPc& pc) {
            pc.type_byte(0x03);
            pc.standard_input_status();
        },
        [](SimPc&) {},
    };
    for (const auto& ending : endings) {
        SimPc pc(config());
        pc.run([&] {
            uint16_t handle = *pc.create_file("GEN01.TXT", 0);
            put(pc, "half", handle);
            ending(pc);
        });
        EXPECT_EQ(entries(dir.path), std::vector<std::string>{"GEN01.TXT"});
        EXPECT_EQ(read_text(at("GEN01.TXT")), "good");
    }
    {
        // No run() here: the open file is discarded when the SimPc goes out of scope.
        SimPc pc(config());
        put(pc, "half", *pc.create_file("GEN01.TXT", 0));
    }
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"GEN01.TXT"});
}

// With a file sink the files never touch the work directory: each closed one reaches the sink
// whole, under its DOS name; one still open when the program ends never does; a file the sink
// refuses fails its close.
TEST_F(SimPcFiles, AFileSinkTakesClosedFilesWholeAndTheDiskIsNotUsed) {
    std::vector<std::pair<std::string, std::string>> taken;
    // The sink sees this flag by reference, so the program can make it refuse one file and accept
    // again.
    bool accept = true;
    PcConfig c = config();
    // The limit holds for files that go to a sink too: 4 bytes and then 2 of the next 4.
    c.disk_free_bytes = 6;
    c.file_sink = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        if (accept) taken.emplace_back(name, std::string(bytes.begin(), bytes.end()));
        return accept;
    };
    SimPc pc(c);
    pc.run([&] {
        uint16_t handle = *pc.create_file("nov22.txt", 0);
        EXPECT_EQ(put(pc, "abcd", handle).written, 4);
        EXPECT_EQ(put(pc, "efgh", handle).written, 2);  // the disk is full
        EXPECT_TRUE(taken.empty());
        EXPECT_TRUE(pc.close_file(handle));
        accept = false;
        EXPECT_FALSE(pc.close_file(*pc.create_file("REFUSED.TXT", 0)));
        accept = true;
        EXPECT_FALSE(pc.create_file("..\\UP.TXT", 0));
        put(pc, "half", *pc.create_file("OPEN.TXT", 0));
        pc.terminate(0);
    });
    using Taken = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(taken, (Taken{{"NOV22.TXT", "abcdef"}}));
    EXPECT_TRUE(entries(dir.path).empty());
    // One record for each create, in order: the file taken, the one the sink refused, the one with
    // a bad name and the one still open at the end.
    ASSERT_EQ(pc.file_outcomes().size(), 4u);
    EXPECT_EQ(describe(pc.file_outcomes()[0]), "NOV22.TXT: written, 6 bytes");
    EXPECT_FALSE(pc.file_outcomes()[1].written);
    EXPECT_FALSE(pc.file_outcomes()[3].written);
}

TEST(SimPcPrinter, BytesReachThePrinterAndFailuresSetCarry) {
    SimPc pc;
    EXPECT_TRUE(put(pc, "line\r\n", kPrinterHandle).ok);
    std::string sunk;
    bool device_ok = true;
    pc.set_printer_sink([&](const uint8_t* b, size_t n) {
        sunk.append(b, b + n);
        return device_ok;
    });
    EXPECT_TRUE(put(pc, "two", kPrinterHandle).ok);
    // The bytes are handed to the sink and recorded before its answer is known, so "three" appears
    // in both although the write fails.
    device_ok = false;
    EXPECT_FALSE(put(pc, "three", kPrinterHandle).ok);
    EXPECT_EQ(sunk, "twothree");
    EXPECT_EQ(std::string(pc.printer_output().begin(), pc.printer_output().end()),
              "line\r\ntwothree");
    EXPECT_TRUE(pc.console_output().empty());

    // A printer that is not ready takes nothing, so here no byte is recorded.
    SimPc not_ready(configured([](PcConfig& p) { p.printer_fails = true; }));
    EXPECT_FALSE(put(not_ready, "x", kPrinterHandle).ok);
    EXPECT_TRUE(not_ready.printer_output().empty());
}

// The count leaves out the carriage return: " /s" gives 3, the three characters, 0x0D and then
// zeros.
TEST(SimPcProcess, CommandTailIsCountTextCarriageReturn) {
    const std::pair<std::string, std::vector<uint8_t>> cases[] = {
        {"", {0, 0x0D, 0}},
        {" /s", {3, ' ', '/', 's', 0x0D, 0}},
    };
    for (const auto& [tail, bytes] : cases) {
        SimPc pc(configured([&](PcConfig& p) { p.command_tail = tail; }));
        for (size_t i = 0; i < bytes.size(); ++i) {
            EXPECT_EQ(pc.command_tail_byte(static_cast<uint8_t>(i)), bytes[i]) << tail << i;
        }
    }
    SimPc pc(configured([](PcConfig& p) { p.command_tail = std::string(130, 'x'); }));
    // Of 130 characters 126 remain, since the count, the text and the carriage return must fit in
    // 128 bytes.
    EXPECT_EQ(pc.command_tail_byte(0), 126);
    EXPECT_EQ(pc.command_tail_byte(126), 'x');
    EXPECT_EQ(pc.command_tail_byte(127), 0x0D);
}

// Returning from the body counts as ending with code 0. A program stopped while it waits has no
// return code at all, which differs from 0, and an exception of the body's own passes out of run()
// instead of becoming an outcome.
TEST(SimPcProcess, RunReportsHowTheProgramStopped) {
    SimPc ended;
    EXPECT_EQ(ended.run([&] { ended.terminate(5); }), RunOutcome::ended);
    EXPECT_TRUE(ended.ended());
    EXPECT_FALSE(ended.ended_by_break());
    EXPECT_EQ(ended.return_code(), 5);

    SimPc returned;
    EXPECT_EQ(returned.run([] {}), RunOutcome::ended);
    EXPECT_EQ(returned.return_code(), 0);

    SimPc waiting;
    EXPECT_EQ(waiting.run([&] { waiting.console_input(); }), RunOutcome::input_exhausted);
    EXPECT_FALSE(waiting.ended());
    EXPECT_FALSE(waiting.return_code());

    SimPc failing;
    EXPECT_THROW(failing.run([] { throw std::runtime_error("fault"); }), std::runtime_error);
}

}  // namespace
}  // namespace docview
