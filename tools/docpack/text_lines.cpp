// Line splitting and the UTF-8 / code page 437 conversions of docpack.
#include "text_lines.h"

#include <cstdio>

#include "image/cp437.h"

namespace docpack {

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    }
    return lines;
}

std::optional<std::string> utf8_to_cp437_line(std::string_view line, TextFault& fault) {
    std::string bytes;
    size_t pos = 0;
    for (size_t col = 1; pos < line.size(); ++col) {
        std::optional<char32_t> ch = docview::utf8_decode(line, pos);
        if (!ch) {
            char message[40];
            std::snprintf(message, sizeof message, "invalid UTF-8 (byte 0x%02X)",
                          static_cast<unsigned char>(line[pos]));
            fault = {col, message};
            return std::nullopt;
        }
        std::optional<uint8_t> byte = docview::unicode_to_cp437(*ch);
        if (!byte) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*ch));
            fault = {col, std::string(code) + " '" + docview::utf8_encode(*ch) +
                              "' has no code page 437 byte"};
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

std::string cp437_line_to_utf8(std::string_view line) {
    std::string text;
    for (char c : line) {
        auto byte = static_cast<uint8_t>(c);
        if (byte == 0x09) {
            text.push_back('\t');
        } else if (byte == 0x00) {
            text += docview::utf8_encode(U'\u2400');
        } else {
            text += docview::utf8_encode(docview::cp437_to_unicode(byte));
        }
    }
    return text;
}

}  // namespace docpack
