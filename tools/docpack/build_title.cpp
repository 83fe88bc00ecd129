// Titles into code page 437 for the help box: the rules of a help box line (a glyph for every
// character, none of the bytes the console acts on) over the width between its borders.
#include "build_title.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "image/cp437.h"
#include "image/make_build.h"
#include "options.h"
#include "text_lines.h"

namespace docpack {
namespace {

constexpr char kUnshown = '?';
constexpr std::string_view kCut = "...";
constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kDelete = 0x7F;

// The help box's byte for `ch`, if it can show it; a C0 control or DEL typed in a title is a
// control, not the PC's glyph of that byte.
std::optional<uint8_t> title_byte(char32_t ch) {
    if (ch < kFirstPrintable || ch == kDelete) return std::nullopt;
    std::optional<uint8_t> byte = docview::unicode_to_cp437(ch);
    if (byte && (*byte == 0 || is_console_control(*byte))) return std::nullopt;
    return byte;
}

std::string code_point(char32_t ch) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
    return text;
}

}  // namespace

Title default_title(std::string_view source_path) {
    Title title{std::filesystem::path(source_path).stem().string(), ""};
    size_t pos = 0;
    while (pos < title.text.size()) {
        size_t at = pos;
        std::optional<char32_t> ch = docview::utf8_decode(title.text, pos);
        if (!ch) pos = at + 1;
        std::optional<uint8_t> byte = ch ? title_byte(*ch) : std::nullopt;
        title.cp437.push_back(byte ? static_cast<char>(*byte) : kUnshown);
    }
    if (title.cp437.size() > docview::kHelpTitleChars) {
        title.cp437 =
            title.cp437.substr(0, docview::kHelpTitleChars - kCut.size()) + std::string(kCut);
    }
    return title;
}

Title given_title(std::string_view text, std::string_view named) {
    Title title{std::string(text), ""};
    size_t pos = 0;
    while (pos < text.size()) {
        size_t at = pos;
        std::optional<char32_t> ch = docview::utf8_decode(text, pos);
        if (!ch) throw UsageError(std::string(named) + " is not UTF-8");
        std::optional<uint8_t> byte = title_byte(*ch);
        if (!byte) {
            bool control = *ch < kFirstPrintable || *ch == kDelete;
            std::string shown = control ? ", a control character,"
                                        : " '" + std::string(text.substr(at, pos - at)) + "'";
            throw UsageError(std::string(named) + ": " + code_point(*ch) + shown +
                             " cannot be shown in the help box");
        }
        title.cp437.push_back(static_cast<char>(*byte));
    }
    if (title.cp437.size() > docview::kHelpTitleChars) {
        throw UsageError(std::string(named) + " has " + std::to_string(title.cp437.size()) +
                         " characters; the help box's title line holds " +
                         std::to_string(docview::kHelpTitleChars));
    }
    return title;
}

}  // namespace docpack
