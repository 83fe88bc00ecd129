// Text of a message, made safe for a terminal: the one guard between what either program says
// on stderr (names, values, what another program wrote) and the terminal that shows it.
#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstring>

#include "image/cp437.h"
#include "image/image.h"

namespace docview {
namespace {

// Code points that a terminal acts on or shows as nothing: controls (C0, DEL, C1), and the
// marks that reorder or hide text (bidirectional overrides and isolates, zero-width marks,
// the byte order mark, interlinear annotation, tags).
bool shown_as_is(char32_t ch) {
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return false;
    if (ch == 0x061C || ch == 0x180E || ch == 0xFEFF) return false;
    if ((ch >= 0x200B && ch <= 0x200F) || (ch >= 0x2028 && ch <= 0x202E)) return false;
    if ((ch >= 0x2060 && ch <= 0x206F) || (ch >= 0xFFF9 && ch <= 0xFFFB)) return false;
    return ch < 0xE0000 || ch > 0xE007F;
}

void append_escaped(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
        out += escaped;
    }
}

}  // namespace

bool user_locale_is_utf8() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return false;
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    freelocale(locale);
    return utf8;
}

std::string printable_message(std::string_view text) {
    const bool utf8 = user_locale_is_utf8();
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        std::optional<char32_t> ch = utf8_decode(text, pos);
        if (!ch) {
            append_escaped(out, text.substr(pos, 1));
            ++pos;
        } else if (shown_as_is(*ch) && (utf8 || *ch < 0x80)) {
            out.append(text.substr(start, pos - start));
        } else {
            append_escaped(out, text.substr(start, pos - start));
        }
    }
    return out;
}

}  // namespace docview
