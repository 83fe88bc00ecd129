// Code page 437 as the PC's text mode draws it: the symbols of the control codes, ASCII, and the
// accented letters, box drawing and mathematical signs of the upper half.
#include "image/cp437.h"

#include <array>

namespace docview {
namespace {

// Glyphs of 0x00-0x1F; 0x00 shows as a blank cell.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    U'\0', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►',  U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};

constexpr char32_t kHouse = U'⌂';  // 0x7F
constexpr char32_t kNulSymbol = U'␀';

// Glyphs of 0x80-0xFF.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',      U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä',
    U'Å', U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û',      U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥',
    U'₧', U'ƒ', U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ',      U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼',
    U'¡', U'«', U'»', U'░', U'▒', U'▓', U'│', U'┤',      U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗',
    U'╝', U'╜', U'╛', U'┐', U'└', U'┴', U'┬', U'├',      U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩',
    U'╦', U'╠', U'═', U'╬', U'╧', U'╨', U'╤', U'╥',      U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘',
    U'┌', U'█', U'▄', U'▌', U'▐', U'▀', U'α', U'ß',      U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ',
    U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩', U'≡',      U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈',
    U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

// The lead byte of a sequence of 2, 3 or 4 bytes, and the smallest code point each may carry
// (anything below would be an overlong form of a shorter sequence).
struct MultiByteForm {
    unsigned lead_mask;
    unsigned lead_bits;
    size_t extra;
    char32_t smallest;
};
constexpr MultiByteForm kMultiByteForms[] = {
    {0xE0, 0xC0, 1, 0x80},
    {0xF0, 0xE0, 2, 0x800},
    {0xF8, 0xF0, 3, 0x10000},
};

constexpr char32_t glyph_of(uint8_t byte) {
    if (byte < 0x20) return kLowGlyphs[byte];
    if (byte < 0x7F) return byte;
    if (byte == 0x7F) return kHouse;
    return kHighGlyphs[byte - 0x80];
}

// Every glyph above ASCII mapped back to its byte. All of them lie below U+2670, so a flat table
// of that many bytes answers each character with one load; 0 means "no byte", which holds because
// the two characters that give byte 0 (U+0000 and U+2400) are answered before the table.
constexpr char32_t kReverseLimit = 0x2670;
struct ReverseTable {
    std::array<uint8_t, kReverseLimit> byte_of{};
    constexpr ReverseTable() {
        for (unsigned byte = 1; byte < 0x100; ++byte) {
            if (byte >= 0x20 && byte < 0x7F) continue;
            byte_of[glyph_of(static_cast<uint8_t>(byte))] = static_cast<uint8_t>(byte);
        }
    }
};
constexpr ReverseTable kReverse;

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) {
    return glyph_of(byte);
}

std::optional<uint8_t> unicode_to_cp437(char32_t ch) {
    if (ch < 0x80) return static_cast<uint8_t>(ch);
    if (ch == kNulSymbol) return 0x00;
    if (ch >= kReverseLimit || kReverse.byte_of[ch] == 0) return std::nullopt;
    return kReverse.byte_of[ch];
}

std::string utf8_encode(char32_t ch) {
    std::string out;
    auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (ch < 0x80) {
        put(ch);
    } else if (ch < 0x800) {
        put(0xC0 | (ch >> 6));
        put(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        put(0xE0 | (ch >> 12));
        put(0x80 | ((ch >> 6) & 0x3F));
        put(0x80 | (ch & 0x3F));
    } else {
        put(0xF0 | (ch >> 18));
        put(0x80 | ((ch >> 12) & 0x3F));
        put(0x80 | ((ch >> 6) & 0x3F));
        put(0x80 | (ch & 0x3F));
    }
    return out;
}

std::optional<char32_t> utf8_decode(std::string_view text, size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    for (const MultiByteForm& form : kMultiByteForms) {
        if ((lead & form.lead_mask) != form.lead_bits) continue;
        if (text.size() - pos <= form.extra) return std::nullopt;
        char32_t ch = lead & ~form.lead_mask & 0xFF;
        for (size_t i = 1; i <= form.extra; ++i) {
            auto byte = static_cast<unsigned char>(text[pos + i]);
            if ((byte & 0xC0) != 0x80) return std::nullopt;
            ch = (ch << 6) | (byte & 0x3F);
        }
        if (ch < form.smallest || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
            return std::nullopt;
        }
        pos += form.extra + 1;
        return ch;
    }
    return std::nullopt;
}

}  // namespace docview
