// The viewer in a web page: the simulated PC fed with the page's keys and pointer, its screen
// painted into a pixel buffer that the page puts on its canvas, and its beep, printer and files
// handed to the page. The viewer's one blocking wait is the PC's idle handler; there the
// WebAssembly stack is suspended (Asyncify) until the page has an event for it, so the viewer
// runs as it stands and the browser stays responsive.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "frontend/mouse_gestures.h"
#include "frontend/pc_keyboard.h"
#include "image/build_file.h"
#include "image/cp437.h"
#include "image/image.h"
#include "image/reader_text.h"
#include "output/output.h"
#include "platform/sim_pc.h"
#include "web/browser_keys.h"
#include "web/screen_pixels.h"

namespace docview::web {

extern const Font kCp437Font;

namespace {

// What the page queues for the PC, three numbers each: kind, then two values. The page learns
// these numbers from docview_bridge, and a key's from docview_key.
enum class EventKind : int {
    byte = 1,      // a: a byte as DOS delivers it
    extended = 2,  // a: a scan code, after a 0
    text = 3,      // a: a Unicode character, typed as its code page 437 byte
    press = 4,     // a: button, b: row
    release = 5,   // a: button
    drag = 6,      // a: row
    wheel = 7,     // a: -1 up, +1 down
    stop = 8,      // the viewer is to end: another build is opened
};
// The room for each of a key's two names (KeyboardEvent.key and .code), NUL included; a longer
// name is no key of the PC's.
constexpr size_t kKeyNameBytes = 64;

}  // namespace
}  // namespace docview::web

// The page's side of the bridge. Each takes plain numbers and addresses in this module's memory.
EM_ASYNC_JS(void, page_wait, (double timeout_ms), { await Module.docviewPage.wait(timeout_ms); });
EM_JS(int, page_next_event, (int* out), {
    const event = Module.docviewPage.nextEvent();
    if (!event) return 0;
    HEAP32[(out >> 2)] = event[0];
    HEAP32[(out >> 2) + 1] = event[1];
    HEAP32[(out >> 2) + 2] = event[2];
    return 1;
});
EM_JS(void, page_present, (const uint32_t* pixels, uint32_t border_rgb, int beeps),
      { Module.docviewPage.present(pixels, border_rgb, beeps); });
EM_JS(void, page_print, (const uint8_t* bytes, size_t count),
      { Module.docviewPage.print(HEAPU8.slice(bytes, bytes + count)); });
EM_JS(void, page_download, (const char* name, const uint8_t* bytes, size_t count),
      { Module.docviewPage.download(UTF8ToString(name), HEAPU8.slice(bytes, bytes + count)); });

namespace docview::web {
namespace {

struct Session {
    std::unique_ptr<SimPc> pc;
    frontend::MouseGestures mouse;
    std::vector<uint8_t> print_job;
    // The files the viewer has closed (the clone), as the PC holds them: name and bytes.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    bool mono = false;
    bool stop = false;
    const Viewer* viewer = nullptr;  // while the viewer runs
    uint16_t start_line = 0;         // the line to bring to the top before the first screen
};

Expected<OpenedBuild> g_opened;     // the build the viewer runs on, or last ran on
Expected<OpenedBuild> g_candidate;  // a build checked, waiting for the running viewer to end
std::vector<uint8_t> g_incoming;
std::string g_name;
std::string g_error;
std::string g_text;
int g_top_line = 0;
bool g_question = false;
ScreenCells g_cells;
std::array<int, 3> g_cursor{};  // row, column, 1 when it is visible
std::vector<uint32_t> g_pixels(static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx);
// The pixels last shown, smaller (docview_shrink), and the pass across their columns.
std::array<uint32_t, static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx> g_shrunk{};
std::array<float, static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx * kShrinkPassChannels>
    g_shrink_pass{};
std::array<char, 2 * kKeyNameBytes> g_key_names{};
std::array<int, 2> g_keystroke{};
std::string g_bridge;

EventKind event_kind(PcKeystroke::Kind kind) {
    switch (kind) {
        case PcKeystroke::Kind::byte:
            return EventKind::byte;
        case PcKeystroke::Kind::extended:
            return EventKind::extended;
        case PcKeystroke::Kind::text:
            return EventKind::text;
    }
    return EventKind::byte;
}

// One of the key names the page wrote, up to its NUL.
std::string_view key_name(size_t which) {
    const char* name = g_key_names.data() + which * kKeyNameBytes;
    size_t length = 0;
    while (length < kKeyNameBytes && name[length] != '\0') ++length;
    return {name, length};
}

void present(Session& s) {
    g_cells = s.pc->screen();
    CursorLook cursor{!s.pc->cursor_hidden(), s.pc->cursor()};
    g_cursor = {cursor.info.row, cursor.info.col, cursor.shown ? 1 : 0};
    if (s.viewer != nullptr) g_top_line = s.viewer->view.page_top;
    g_question = yes_no_question_shown(g_cells, cursor.info);
    paint_screen(g_cells, cursor, s.mono, kCp437Font, g_pixels);
    page_present(g_pixels.data(), border_rgb(s.pc->border_colour(), s.mono), s.pc->beeps());
}

// Files the viewer has closed go to the page as downloads.
void hand_over_files(Session& s) {
    for (const auto& [name, bytes] : s.files)
        page_download(name.c_str(), bytes.data(), bytes.size());
    s.files.clear();
}

void feed(Session& s, EventKind kind, int a, int b) {
    SimPc& pc = *s.pc;
    switch (kind) {
        case EventKind::byte:
            s.mouse.before_key(pc);
            pc.type_byte(static_cast<uint8_t>(a));
            return;
        case EventKind::extended:
            s.mouse.before_key(pc);
            pc.type_extended(static_cast<uint8_t>(a));
            return;
        case EventKind::text:
            if (std::optional<uint8_t> byte = unicode_to_cp437(static_cast<char32_t>(a))) {
                s.mouse.before_key(pc);
                pc.type_byte(*byte);
            }
            return;
        case EventKind::press:
            s.mouse.press(a, b, emscripten_get_now(), pc);
            return;
        case EventKind::release:
            s.mouse.release(a, pc);
            return;
        case EventKind::drag:
            s.mouse.move_to(a, pc);
            return;
        case EventKind::wheel:
            s.mouse.wheel(a, pc);
            return;
        case EventKind::stop:
            s.stop = true;
            return;
    }
}

// The keys a reader would type to bring `line` to the top: a digit opens the page prompt (it is
// not part of the number), the page's number and Enter, then Down a line at a time. The jump
// reaches pages 1 to 256.
void type_keys_to_line(SimPc& pc, uint16_t line) {
    constexpr int kLastJumpPage = 256;
    int page = std::min(line / kPageLines, kLastJumpPage - 1) + 1;
    pc.type_byte('0');
    for (char digit : std::to_string(page)) pc.type_byte(static_cast<uint8_t>(digit));
    pc.type_byte(frontend::kEnterByte);
    uint8_t down = frontend::pad_scan(frontend::PadKey::down, {});
    for (int at = (page - 1) * kPageLines; at < line; ++at) pc.type_extended(down);
}

// The PC waits with nothing pending: hand the page what the viewer did, then sleep until the
// page has something for it. False: the viewer is to end.
bool on_idle(Session& s) {
    if (s.start_line != 0) {
        // The first wait: the viewer has started; the page shown is the one asked for.
        type_keys_to_line(*s.pc, s.start_line);
        s.start_line = 0;
        return true;
    }
    if (!s.print_job.empty()) {
        page_print(s.print_job.data(), s.print_job.size());
        s.print_job.clear();
    }
    hand_over_files(s);
    present(s);
    for (;;) {
        if (s.stop) return false;
        if (s.mouse.settle(emscripten_get_now(), *s.pc)) return true;
        std::optional<double> due = s.mouse.due_ms();
        page_wait(due ? std::max(0.0, *due - emscripten_get_now()) : -1.0);
        int event[3];
        bool fed = false;
        while (page_next_event(event) != 0) {
            feed(s, static_cast<EventKind>(event[0]), event[1], event[2]);
            fed = true;
        }
        if (s.stop) return false;
        if (fed && s.pc->input_pending()) return true;
    }
}

}  // namespace
}  // namespace docview::web

using namespace docview;
using namespace docview::web;

extern "C" {

// The most of a file the page reads to open it: the whole of a build, or the end of a larger
// file, where a native executable carries its build.
EMSCRIPTEN_KEEPALIVE double docview_file_tail_bytes() {
    return static_cast<double>(kBuildFileTailBytes);
}

// Room for `size` bytes of a file, which the page fills before it opens it.
EMSCRIPTEN_KEEPALIVE uint8_t* docview_build_buffer(size_t size) {
    g_incoming.assign(size, 0);
    return g_incoming.data();
}

// Room for a file's name of `size` bytes (UTF-8, NUL included), which the page fills before it
// checks the file.
EMSCRIPTEN_KEEPALIVE char* docview_name_buffer(size_t size) {
    g_name.assign(size, '\0');
    return g_name.data();
}

// Checks the file in the buffer (all of it, or the end of one of `file_bytes`), named in the
// name buffer, as docview opens a file, and keeps it for docview_run; the viewer running meanwhile
// is left as it is. 0 when it opened, else the line docview prints.
EMSCRIPTEN_KEEPALIVE const char* docview_check(double file_bytes) {
    std::string name(g_name.c_str());
    g_candidate = open_build_bytes(std::move(g_incoming), static_cast<uint64_t>(file_bytes), name);
    g_incoming.clear();
    if (g_candidate.has_value()) return nullptr;
    g_error = "docview: " + g_candidate.error();
    return g_error.c_str();
}

// Runs the viewer on the build last checked, with `start_line` brought to the top first, until
// it ends or is stopped; its return code, or -1 when it was stopped.
EMSCRIPTEN_KEEPALIVE int docview_run(int mono, int start_line) {
    if (g_candidate.has_value()) g_opened = std::move(g_candidate);
    g_candidate = Expected<OpenedBuild>();
    g_text.clear();
    g_top_line = 0;
    PcConfig config;
    config.ega_mono = mono != 0;
    Session session;
    // The page has no disk: the PC holds the files the viewer writes.
    config.file_sink = [&session](const std::string& name, const std::vector<uint8_t>& bytes) {
        session.files.emplace_back(name, bytes);
        return true;
    };
    session.mono = mono != 0;
    session.start_line = static_cast<uint16_t>(
        std::clamp(start_line, 0, static_cast<int>(g_opened->document.line_count()) - 1));
    session.pc = std::make_unique<SimPc>(config);
    SimPc& pc = *session.pc;
    pc.set_printer_sink([&session](const uint8_t* bytes, size_t count) {
        session.print_job.insert(session.print_job.end(), bytes, bytes + count);
        return true;
    });
    pc.set_idle_handler([&session] { return on_idle(session); });
    RunOutcome outcome = pc.run([&pc, &session] {
        Viewer viewer(g_opened->document, pc);
        session.viewer = &viewer;
        viewer_main(viewer);
    });
    session.viewer = nullptr;
    // What the viewer did last: a clone or print just before it ended, and its last screen.
    if (!session.print_job.empty()) page_print(session.print_job.data(), session.print_job.size());
    hand_over_files(session);
    present(session);
    if (outcome != RunOutcome::ended) return -1;
    return pc.return_code().value_or(0);
}

// What the page needs to know of the bridge, as JSON: the numbers of the events it queues,
// and the sizes of the screen, its pixels, the font and the key names.
EMSCRIPTEN_KEEPALIVE const char* docview_bridge() {
    if (g_bridge.empty()) {
        auto number = [](std::string_view name, long value) {
            return "\"" + std::string(name) + "\":" + std::to_string(value);
        };
        auto kind = [&](std::string_view name, EventKind k) {
            return number(name, static_cast<long>(k));
        };
        g_bridge = "{\"events\":{" + kind("press", EventKind::press) + "," +
                   kind("release", EventKind::release) + "," + kind("drag", EventKind::drag) + "," +
                   kind("wheel", EventKind::wheel) + "," + kind("stop", EventKind::stop) + "}," +
                   number("rows", kScreenRows) + "," + number("rowBytes", kRowBytes) + "," +
                   number("screenBytes", kScreenBytes) + "," +
                   number("screenWidthPx", kScreenWidthPx) + "," +
                   number("screenHeightPx", kScreenHeightPx) + "," +
                   number("fontBytes", static_cast<long>(kFontBytes)) + "," +
                   number("keyNameBytes", static_cast<long>(kKeyNameBytes)) + "}";
    }
    return g_bridge.c_str();
}

// Where the page writes a key's two names before docview_key: KeyboardEvent.key, then
// KeyboardEvent.code, each NUL-terminated in its kKeyNameBytes.
EMSCRIPTEN_KEEPALIVE char* docview_key_names() {
    return g_key_names.data();
}

// The PC's keystroke for the key whose names the page wrote, with these modifiers: the address
// of its event kind and value, or 0 for a key that is none of the PC's (the browser's own).
EMSCRIPTEN_KEEPALIVE const int* docview_key(int shift, int ctrl, int alt, int meta) {
    BrowserKey key{key_name(0), key_name(1), shift != 0, ctrl != 0, alt != 0, meta != 0};
    std::optional<PcKeystroke> stroke = pc_keystroke(key);
    if (!stroke) return nullptr;
    g_keystroke = {static_cast<int>(event_kind(stroke->kind)), static_cast<int>(stroke->value)};
    return g_keystroke.data();
}

// The first line of the page last shown (0-based): the reading position.
EMSCRIPTEN_KEEPALIVE int docview_top_line() {
    return g_top_line;
}

// 1 when the screen last shown asks the print or the clone question, which waits for y or n.
EMSCRIPTEN_KEEPALIVE int docview_question() {
    return g_question ? 1 : 0;
}

// The document of the build shown, as a reader's UTF-8 text (reader_text.h), NUL-terminated.
EMSCRIPTEN_KEEPALIVE const char* docview_document_text() {
    if (g_text.empty() && g_opened.has_value()) g_text = reader_text(g_opened->document);
    return g_text.c_str();
}

// The cells as last shown: 4,000 bytes, character then attribute.
EMSCRIPTEN_KEEPALIVE const uint8_t* docview_cells() {
    return g_cells.bytes.data();
}

// The cursor as last shown: the address of its row, column, and 1 when it is visible.
EMSCRIPTEN_KEEPALIVE const int* docview_cursor() {
    return g_cursor.data();
}

// The Unicode character the PC shows for a code page 437 byte.
EMSCRIPTEN_KEEPALIVE int docview_unicode_of(int byte) {
    return static_cast<int>(cp437_to_unicode(static_cast<uint8_t>(byte)));
}

// The screen last shown averaged down to `device_w` by `device_h` pixels, for a canvas smaller
// than the picture (screen_pixels.h): their address, or 0 for a size it cannot be shrunk to.
EMSCRIPTEN_KEEPALIVE const uint32_t* docview_shrink(int device_w, int device_h) {
    if (device_w < 1 || device_h < 1 || device_w > kScreenWidthPx || device_h > kScreenHeightPx)
        return nullptr;
    shrink_picture(g_pixels, device_w, device_h, g_shrink_pass, g_shrunk);
    return g_shrunk.data();
}

// The 8x16 glyphs, 16 bytes each, for whoever checks what the canvas shows.
EMSCRIPTEN_KEEPALIVE const uint8_t* docview_font() {
    return kCp437Font.data();
}

}  // extern "C"
