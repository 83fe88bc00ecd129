// The text side of docpack: source files split into lines, and lines moved between UTF-8 and
// the code page 437 bytes that a build stores.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace docpack {

// Splits at LF; a CR right before the LF is part of the line end. A last line without LF
// counts, and a LF at the very end does not begin another line.
std::vector<std::string> split_lines(std::string_view text);

struct TextFault {
    size_t col = 0;  // 1-based, in characters
    std::string message;
};

// The line in code page 437 (TAB kept, U+2400 as the NUL byte), or nothing when a sequence is
// not UTF-8 or a character has no byte; `fault` then says where and why.
std::optional<std::string> utf8_to_cp437_line(std::string_view line, TextFault& fault);
// A stored line as UTF-8 that gives the same bytes back: TAB as TAB, NUL as U+2400, every other
// byte as the glyph the PC shows for it.
std::string cp437_line_to_utf8(std::string_view line);

}  // namespace docpack
