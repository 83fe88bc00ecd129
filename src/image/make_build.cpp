// Making a build: the shipped help box and the one for any text, the assembled viewer area, and a
// document laid out byte for byte behind the executable header, after every check that opening
// the build would make.
#include "image/make_build.h"

#include <algorithm>
#include <string_view>

#include "dos_viewer_area.h"
#include "image/cp437.h"
#include "image/private/layout_rules.h"

namespace docview {
namespace {

void put_u16(std::vector<uint8_t>& bytes, size_t offset, size_t value) {
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

std::string help_line(std::u32string_view text) {
    std::string line;
    for (char32_t ch : text) line.push_back(static_cast<char>(unicode_to_cp437(ch).value()));
    return line + "\r\n";
}

std::array<uint8_t, kHelpTextBytes> help_box_bytes(const std::string& text) {
    std::array<uint8_t, kHelpTextBytes> bytes{};
    std::copy_n(text.begin(), std::min(text.size(), bytes.size()), bytes.begin());
    return bytes;
}

std::array<uint8_t, kHelpTextBytes> make_shipped_help_text() {
    const std::u32string blanks(10, U' ');
    const std::u32string lines[kHelpLines] = {
        U"┌───────────── ESC: Return ───────────┐",
        U"│" + blanks + U"Help for Lumenday" + blanks + U"│",
        U"├─────────────────────────────────────┤",
        U"│ F1    :  Help       (This Screen )  │",
        U"│ F2    :  Other Chapters             │",
        U"│ F3-F6 :  Not Used                   │",
        U"│ F, F7 :  Find String                │",
        U"│ R, F8 :  Repeat Find                │",
        U"│ PgUp  :  Up a Screen                │",
        U"│ PgDn  :  Down a Screen              │",
        U"│ UpKey :  Up a Line                  │",
        U"│ DnKey :  Down a Line                │",
        U"│ Alt-F :  Send Scriptures to Disk    │",
        U"│ Alt-H :  Send Scriptures to Printer │",
        U"│ (0-9) :  Jump to Page #             │",
        U"└─────────────────────────────────────┘",
    };
    std::string text;
    for (const std::u32string& line : lines) text += help_line(line);
    return help_box_bytes(text);
}

// The key lines of the box for any text: a blank, the key in 6 columns, ":", 2 blanks and what it
// does in 27 columns between the borders, as in the shipped box.
struct HelpKey {
    std::u32string_view key;
    std::u32string_view action;
};
constexpr HelpKey kHelpKeys[] = {
    {U"F1", U"Help (this screen)"},   {U"F2", U"Next chapter"},  {U"F, F7", U"Find text"},
    {U"R, F8", U"Repeat find"},       {U"PgUp", U"Up a screen"}, {U"PgDn", U"Down a screen"},
    {U"Up/Dn", U"Up or down a line"}, {U"Home", U"First page"},  {U"End", U"Last page"},
    {U"Alt-F", U"Save a text copy"},  {U"Alt-H", U"Print"},      {U"(0-9)", U"Jump to page #"},
};
constexpr size_t kHelpKeyCols = 6;
constexpr size_t kHelpActionCols = 27;
static_assert(std::size(kHelpKeys) == kHelpLines - 4, "the keys fill the box below its title");

std::u32string padded(std::u32string_view text, size_t cols) {
    std::u32string out(text);
    out.resize(cols, U' ');
    return out;
}

}  // namespace

std::array<uint8_t, kHelpTextBytes> generic_help_text(std::string_view title) {
    title = title.substr(0, kHelpTitleChars);
    size_t left = (kHelpTitleChars - title.size()) / 2;
    const std::string side = help_line(U"│").substr(0, 1);
    std::string text = help_line(U"┌───────────── ESC: Return ───────────┐");
    text += side + std::string(left, ' ') + std::string(title) +
            std::string(kHelpTitleChars - left - title.size(), ' ') + side + "\r\n";
    text += help_line(U"├─────────────────────────────────────┤");
    for (const HelpKey& key : kHelpKeys) {
        text += help_line(U"│ " + padded(key.key, kHelpKeyCols) + U":  " +
                          padded(key.action, kHelpActionCols) + U"│");
    }
    text += help_line(U"└─────────────────────────────────────┘");
    return help_box_bytes(text);
}

const std::array<uint8_t, kHelpTextBytes>& shipped_help_text() {
    static const std::array<uint8_t, kHelpTextBytes> text = make_shipped_help_text();
    return text;
}

// The DOS program assembled from dos/viewer.asm by the build.
const std::array<uint8_t, kViewerAreaBytes>& viewer_area() {
    return kDosViewerArea;
}

Expected<std::vector<uint8_t>> make_build(const BuildContents& contents) {
    if (contents.lines.empty()) {
        return Unexpected("the document has no lines");
    }
    size_t record_bytes = 0;
    for (size_t i = 0; i < contents.lines.size(); ++i) {
        const std::string& line = contents.lines[i];
        auto fits = check_line(reinterpret_cast<const uint8_t*>(line.data()), line.size());
        if (!fits) return Unexpected("line " + std::to_string(i + 1) + ": " + fits.error());
        record_bytes += line.size() + 1;
    }
    if (auto name = check_source_name(contents.source_name); !name) return Unexpected(name.error());
    size_t image_bytes = kFirstRecordOffset + record_bytes;
    if (image_bytes > kMaxImageBytes) {
        return Unexpected("the document's " + std::to_string(contents.lines.size()) +
                          " lines take " + std::to_string(record_bytes) + " bytes, more than the " +
                          std::to_string(kMaxTextBytes) + " that fit in the 64 KB segment");
    }
    if (contents.lines.size() > kMaxLineCount) {
        return Unexpected("the document has " + std::to_string(contents.lines.size()) +
                          " lines, more than the " + std::to_string(kMaxLineCount) +
                          " that the viewer can page");
    }

    std::vector<uint8_t> file(kExeHeaderBytes + kFirstRecordOffset);
    file[0] = 'M';
    file[1] = 'Z';
    for (const HeaderField& field : expected_header(kExeHeaderBytes + image_bytes)) {
        put_u16(file, field.file_offset, field.value);
    }
    uint8_t* image = file.data() + kExeHeaderBytes;
    std::copy(kEntryJump.begin(), kEntryJump.end(), image);
    put_u16(file, kExeHeaderBytes + kLineCountOffset, contents.lines.size());
    image[kTextAttrOffset] = contents.text_attr;
    image[kStatusAttrOffset] = contents.status_attr;
    for (size_t i = 0; i < contents.emphasis.size(); ++i) {
        image[kEmphasisOffset + 2 * i] = contents.emphasis[i].attr;
        image[kEmphasisOffset + 2 * i + 1] = contents.emphasis[i].mark;
    }
    std::copy(contents.source_name.begin(), contents.source_name.end(), image + kSourceNameOffset);
    std::copy(contents.help_text.begin(), contents.help_text.end(), image + kHelpTextOffset);
    std::copy(viewer_area().begin(), viewer_area().end(), image + kViewerAreaOffset);
    file.reserve(kExeHeaderBytes + image_bytes);
    for (const std::string& line : contents.lines) {
        file.push_back(static_cast<uint8_t>(line.size()));
        file.insert(file.end(), line.begin(), line.end());
    }
    return file;
}

}  // namespace docview
