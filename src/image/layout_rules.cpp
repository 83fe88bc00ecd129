// The layout rules shared by making and opening a build: the executable header a build of a given
// size carries, and the limits of a line and of the source name.
#include "image/private/layout_rules.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace docview {
namespace {

constexpr size_t kSegmentParagraphs = kSegmentBytes / kParagraphBytes;
constexpr size_t kMaxSourceNameChars = kSourceNameBytes - 1;
constexpr size_t kTabExtraCols = 7;  // a TAB is one byte and eight columns

}  // namespace

std::string printable_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

// The size fields describe the file; the rest start the image at offset 0x100 of a 64 KB segment
// whose top holds the stack. The checksum, the overlay number and the padding after them are
// written as 0 but not checked, since DOS never reads them when it loads a program.
std::array<HeaderField, 11> expected_header(size_t file_bytes) {
    size_t image_paragraphs =
        (file_bytes - kExeHeaderBytes + kParagraphBytes - 1) / kParagraphBytes;
    return {{
        {kExeLastPageBytesOffset, file_bytes % kExePageBytes, "bytes in the last page"},
        {kExePageCountOffset, (file_bytes + kExePageBytes - 1) / kExePageBytes, "512-byte pages"},
        {0x06, 0, "relocation entries"},
        {0x08, kExeHeaderBytes / kParagraphBytes, "header paragraphs"},
        {kExeMinExtraParagraphsOffset, kSegmentParagraphs - image_paragraphs,
         "minimum extra paragraphs"},
        {0x0C, 0xFFFF, "maximum extra paragraphs"},
        {0x0E, 0xFFF0, "initial stack segment"},
        {0x10, 0xFFFE, "initial stack pointer"},
        {0x14, 0x0100, "initial instruction pointer"},
        {0x16, 0xFFF0, "initial code segment"},
        {0x18, 0x0040, "relocation table offset"},
    }};
}

Expected<void> check_line(const uint8_t* text, size_t length) {
    if (length > kMaxRecordLength) {
        return Unexpected(std::to_string(length) + " bytes, longer than the " +
                          std::to_string(kMaxRecordLength) + " a record can hold");
    }
    size_t width_cols = length + kTabExtraCols * static_cast<size_t>(std::count(text, text + length,
                                                                                uint8_t{0x09}));
    if (width_cols > kLineScratchBytes) {
        return Unexpected(std::to_string(width_cols) +
                          " columns with each TAB as 8 blanks, wider than " +
                          std::to_string(kLineScratchBytes));
    }
    return {};
}

Expected<void> check_source_name(const std::string& name) {
    if (name.size() > kMaxSourceNameChars) {
        return Unexpected("source name \"" + printable_name(name) + "\" is longer than " +
                          std::to_string(kMaxSourceNameChars) + " characters");
    }
    if (!is_bare_dos_name(name)) {
        return Unexpected("source name \"" + printable_name(name) +
                          "\" is not a bare DOS file name (8.3, no drive or directory)");
    }
    return {};
}

}  // namespace docview
