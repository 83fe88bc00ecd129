// The document of the output tests, laid out like a shipped one and with the bytes that the
// outputs treat specially (TABs inside a line, an empty record, emphasis marks), and its text
// as print and clone put it out.
#pragma once

#include <string>
#include <vector>

#include "support/harness.h"

namespace docview::testing {

inline const std::string kHeading("\t \0Matthew  11", 14);

// Lines 0-7 as described, then numbered lines up to `count`.
inline std::vector<std::string> output_document(int count) {
    std::vector<std::string> lines = numbered_lines(count);
    const std::vector<std::string> first = {
        "\t\t\t\t  November 22", " ", " ", " ", kHeading, "\t1 Verse\tone", "", "\xE0mark\xE0 end"};
    for (size_t i = 0; i < first.size(); ++i) lines[i] = first[i];
    return lines;
}

// Lines 0-7 expanded, each with CR LF: 47 bytes for the date, 23 for the heading.
inline std::string expanded_head() {
    return std::string(34, ' ') + "November 22\r\n" + " \r\n \r\n \r\n" + std::string(9, ' ') +
           std::string(1, '\0') + "Matthew  11\r\n" + std::string(8, ' ') + "1 Verse" +
           std::string(8, ' ') + "one\r\n" + "\r\n" + "\xE0mark\xE0 end\r\n";
}

// The numbered lines from `first` to `count` - 1, each with CR LF.
inline std::string numbered_text(int first, int count) {
    std::string text;
    std::vector<std::string> lines = numbered_lines(count);
    for (int i = first; i < count; ++i) text += lines[static_cast<size_t>(i)] + "\r\n";
    return text;
}

inline std::string console_text(const SimPc& pc) {
    return {pc.console_output().begin(), pc.console_output().end()};
}

// A click of the left button (PgDn to the viewer) and of the right one (Esc).
inline void left_click(SimPc& pc) {
    pc.mouse_button_down(0);
    pc.mouse_button_up(0);
}

inline void right_click(SimPc& pc) {
    pc.mouse_button_down(1);
    pc.mouse_button_up(1);
}

inline constexpr char kPrinterQuestion[] = "Printer ready? <y/n>: ";
inline constexpr char kWriteError[] = "DOS Write Error.\r\n";

}  // namespace docview::testing
