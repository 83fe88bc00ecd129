// Code page 437: every byte as the Unicode character the PC shows for it, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace docview {

// The glyph of a byte as the PC draws it in text mode (0x00 and 0x20 blank, 0x01-0x1F and 0x7F
// the PC's symbols, 0x80-0xFF the standard table).
char32_t cp437_to_unicode(uint8_t byte);
// The byte whose glyph is `ch`, if any. ASCII maps to itself (so TAB stays TAB); U+0000 and
// U+2400, the symbol that stands for NUL in text files, are byte 0.
std::optional<uint8_t> unicode_to_cp437(char32_t ch);
// UTF-8 encoding of one code point.
std::string utf8_encode(char32_t ch);
// Decodes the UTF-8 sequence that starts at text[pos] and moves pos past it. Gives nothing, and
// leaves pos alone, for a sequence that is truncated, overlong, a surrogate or above U+10FFFF.
std::optional<char32_t> utf8_decode(std::string_view text, size_t& pos);

}  // namespace docview
