// The document put out as plain text: print to the standard printer, clone to a file in the
// current directory, and the hard copy of the start-up switch, each after a yes/no question.
#include "output/output.h"

#include "input/input.h"
#include "screen/screen.h"

namespace docview {
namespace {

constexpr char kPrinterQuestion[] = "Printer ready? <y/n>: ";
constexpr char kCloneQuestion[] =
    "This will \"Clone\" a Text Copy of the file.  Do you wish to continue?";
constexpr char kWriteError[] = "DOS Write Error.\r\n";
constexpr uint8_t kCrLf[] = {0x0D, 0x0A};
constexpr uint8_t kFormFeeds[] = {0x0C, 0x0C};
static_assert(sizeof kPrinterQuestion - 1 == 22);
static_assert(sizeof kCloneQuestion - 1 == 68);
static_assert(sizeof kWriteError - 1 == 18);

[[noreturn]] void write_error(Viewer& v) {
    write_stdout(v, kWriteError, sizeof kWriteError - 1);
    exit_immediately(v);
}

bool write_complete(const WriteResult& result, uint16_t count) {
    return result.ok && result.written == count;
}

// Calls `emit` with each record in order, counting the lines in `next_line`.
template <typename Emit>
void for_each_record(Viewer& v, Emit emit) {
    v.view.next_line = 0;
    LineRecord record{};
    while (v.view.next_line < v.doc.line_count()) {
        record = v.view.next_line == 0 ? locate_line(v.doc, 1) : next_record(record);
        emit(record);
        ++v.view.next_line;
    }
}

// Where each question stands on the screen.
constexpr uint8_t kQuestionRow = 10;
constexpr uint8_t kPrinterQuestionCol = 29;
constexpr uint8_t kCloneQuestionCol = 5;

// Whether the screen is the one `ask` leaves while it waits: the text area cleared but for
// the question at its place, and the cursor just after the question. A page of the document
// may hold the same words there, but never moves the cursor into the text area.
template <size_t N>
bool asks(const ScreenCells& cells, const CursorInfo& cursor, uint8_t col,
          const char (&question)[N]) {
    constexpr int kLength = N - 1;
    if (cursor.row != kQuestionRow || cursor.col != col + kLength) return false;
    for (int row = 0; row < kPageLines; ++row) {
        for (int c = 0; c < kScreenCols; ++c) {
            uint8_t ch = cells.ch(row, c);
            bool in_question = row == kQuestionRow && c >= col && c < col + kLength;
            if (in_question ? ch != static_cast<uint8_t>(question[c - col]) : ch != 0 && ch != ' ')
                return false;
        }
    }
    return true;
}

// Clears the text area, asks `question` at (row, col) with the cursor hidden, and takes the
// answer key. The page must be drawn again afterwards whatever the answer.
template <size_t N>
KeyCode ask(Viewer& v, uint8_t row, uint8_t col, const char (&question)[N]) {
    clear_text_area(v);
    set_cursor(v, row, col);
    write_stdout(v, question, N - 1);
    KeyCode answer = get_key(v);
    v.view.redraw_pending = true;
    v.view.restore_page = true;
    return answer;
}

}  // namespace

void write_all_lines(Viewer& v, uint16_t handle, bool check_every_write) {
    for_each_record(v, [&](const LineRecord& record) {
        uint8_t expanded = expand_tabs(record, v.line_scratch);
        WriteResult text = v.pc.write_handle(handle, v.line_scratch.data(), expanded);
        if (!text.ok || (check_every_write && text.written != expanded)) write_error(v);
        WriteResult line_end = v.pc.write_handle(handle, kCrLf, 2);
        if (check_every_write && !write_complete(line_end, 2)) write_error(v);
    });
}

bool yes_no_question_shown(const ScreenCells& cells, const CursorInfo& cursor) {
    return asks(cells, cursor, kPrinterQuestionCol, kPrinterQuestion) ||
           asks(cells, cursor, kCloneQuestionCol, kCloneQuestion);
}

KeyCode print_document(Viewer& v) {
    KeyCode answer = ask(v, kQuestionRow, kPrinterQuestionCol, kPrinterQuestion);
    if ((answer.code | 0x20) == 'y') {
        write_all_lines(v, kPrinterHandle, false);
        return {KeyKind::extended, 0};
    }
    // Never Esc nor a navigation key: the page is drawn again and the viewer goes on.
    return {answer.kind, static_cast<uint8_t>(answer.code | 0x20)};
}

KeyCode clone_to_disk(Viewer& v) {
    KeyCode answer = ask(v, kQuestionRow, kCloneQuestionCol, kCloneQuestion);
    if (answer.code != 'Y' && answer.code != 'y') return answer;
    // The name must only ever name a file in the current directory; a copy that cannot be
    // made completely is reported, never passed as done.
    std::string name = v.doc.source_name();
    if (!is_bare_dos_name(name)) write_error(v);
    std::optional<uint16_t> handle = v.pc.create_file(name.c_str(), 0);
    if (!handle) write_error(v);
    write_all_lines(v, *handle, true);
    if (!v.pc.close_file(*handle)) write_error(v);
    return {KeyKind::extended, 0};
}

void hard_copy(Viewer& v) {
    write_stdout(v, kPrinterQuestion, sizeof kPrinterQuestion - 1);
    restore_cursor_shape(v);
    KeyCode answer = get_key(v);
    if (answer.code == 'y' || answer.code == 'Y') {
        for_each_record(v, [&](const LineRecord& record) {
            v.pc.write_handle(kPrinterHandle, record.text, record.length);
            v.pc.write_handle(kPrinterHandle, kCrLf, 2);
        });
        v.pc.write_handle(kPrinterHandle, kFormFeeds, 2);
    }
    exit_immediately(v);
}

}  // namespace docview
