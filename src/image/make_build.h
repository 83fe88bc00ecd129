// Making a build: what a build is made from, the shipped help box and viewer area every build
// carries by default, and laying it all out byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/expected.h"
#include "image/image.h"

namespace docview {

// The help box of the shipped documents, 16 lines of 39 code page 437 characters with CR LF.
const std::array<uint8_t, kHelpTextBytes>& shipped_help_text();

// The most characters of a title in a help box: the width between its borders.
inline constexpr size_t kHelpTitleChars = kHelpLineChars - 2;
// A help box for any text: `title` (code page 437, cut to kHelpTitleChars) centred on its second
// line, below it the viewer's keys and what each does.
std::array<uint8_t, kHelpTextBytes> generic_help_text(std::string_view title);

// The viewer area that every build carries (image offsets 0x2BA to 0xFD2).
const std::array<uint8_t, kViewerAreaBytes>& viewer_area();

// What a build is made from. Lines are code page 437 bytes without line ends.
struct BuildContents {
    std::vector<std::string> lines;
    std::string source_name;  // bare DOS name, at most 10 characters ("NOV22.TXT")
    uint8_t text_attr = 0x1F;
    uint8_t status_attr = 0x4E;
    std::array<EmphasisMark, 3> emphasis{{{0x20, 0xE0}, {0x50, 0xE1}, {0x07, 0xE2}}};
    std::array<uint8_t, kHelpTextBytes> help_text = shipped_help_text();
};

// Lays a build out byte for byte: the whole build file. Refuses what would break an invariant
// of the layout; an error about a line names it (1-based).
Expected<std::vector<uint8_t>> make_build(const BuildContents& contents);

}  // namespace docview
