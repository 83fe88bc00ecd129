// The help window: the build's own help box drawn over the top left of the page until Esc.
#include "input/input.h"
#include "screen/screen.h"

namespace docview {

KeyCode show_help(Viewer& v) {
    uint8_t attr = v.view.display_kind == DisplayKind::colour ? v.doc.emphasis(2).attr : 0x0F;
    v.pc.scroll_up_window(0, 0, 0, 16, 40, attr);
    set_cursor(v, 0, 0);
    // The console keeps the cells' attribute, so the box shows in the window's colours.
    write_stdout(v, v.doc.help_text(), static_cast<uint16_t>(kHelpTextBytes));
    while (get_key(v).code != kEscCode) {
    }
    v.view.restore_page = true;
    return {KeyKind::extended, 0};
}

}  // namespace docview
