// What the PC's console shows, as plain text for a terminal whose screen the viewer has not taken
// over: a program that writes to standard output before it prepares the screen (a usage text, the
// hard copy's question) is shown on the terminal's own screen, as the PC's console would show it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace docview::host {

class ConsoleEcho {
  public:
    // `unicode`: the terminal takes UTF-8, so glyphs are shown as the PC draws them.
    explicit ConsoleEcho(bool unicode) : unicode_(unicode) {}

    // The text for bytes sent to the console. Carriage return, line feed and backspace move as
    // on the PC, a line wraps after 80 columns, the bell is left to the caller, and every other
    // byte, control codes and ESC included, is its glyph: nothing here can be read by the
    // terminal as a control sequence.
    std::string text(std::span<const uint8_t> bytes);

  private:
    bool unicode_;
    int col_ = 0;  // where the PC's cursor stands on its row
};

}  // namespace docview::host
