// The rules of a build's layout that making a build and opening one share: the fixed executable
// header, the entry jump, what a line and a source name may hold, and the little-endian fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/expected.h"
#include "image/image.h"

namespace docview {

inline constexpr std::array<uint8_t, 3> kEntryJump = {0xE9, 0x18, 0x05};
static_assert(kViewerEntryOffset == 3 + 0x0518, "the entry jump lands on the viewer's code");

inline uint16_t get_u16(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline uint32_t get_u32(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint32_t>(get_u16(bytes, offset)) |
           static_cast<uint32_t>(get_u16(bytes, offset + 2)) << 16;
}

// One value of the executable header that every build fixes.
struct HeaderField {
    size_t file_offset;
    size_t value;
    const char* meaning;
};

// The header of a build of `file_bytes` bytes.
std::array<HeaderField, 11> expected_header(size_t file_bytes);
// Whether a line of `length` bytes fits a record and line_scratch; the error says what is wrong.
Expected<void> check_line(const uint8_t* text, size_t length);
// Whether a source_name is a bare DOS name that fits its field; the error says what is wrong.
Expected<void> check_source_name(const std::string& name);

}  // namespace docview
