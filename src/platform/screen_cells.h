// An 80x25 text screen as a plain value: a copy of the first 4,000 bytes of an adapter's video
// memory (character then attribute per cell), with dumps for tests and the front end.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace docview {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr int kRowBytes = kScreenCols * 2;
inline constexpr int kScreenBytes = kScreenRows * kRowBytes;

// The sixteen colours of the CGA palette as 0xRRGGBB (colour 6 is brown, AA5500), in which
// every front end shows the attributes.
inline constexpr std::array<uint32_t, 16> kCgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
inline constexpr int kLastRow = kScreenRows - 1;
inline constexpr int kLastCol = kScreenCols - 1;
// The viewer's division of the screen: a page of text above, the status line on the last row.
inline constexpr int kPageLines = kScreenRows - 1;
inline constexpr int kStatusRow = kLastRow;

struct ScreenCells {
    std::array<uint8_t, kScreenBytes> bytes{};

    uint8_t ch(int row, int col) const {
        return bytes[static_cast<size_t>(row * kRowBytes + col * 2)];
    }
    uint8_t attr(int row, int col) const {
        return bytes[static_cast<size_t>(row * kRowBytes + col * 2 + 1)];
    }
    // The 80 character bytes of one row, unchanged (code page 437).
    std::string row_text(int row) const;
    // The characters of columns [first_col, first_col + n) of one row.
    std::string text_at(int row, int first_col, int n) const;
    // 80 attribute bytes of one row as 160 hex digits.
    std::string row_attrs(int row) const;
    // Every row's text, bytes below 0x20 and from 0x7F shown as '.', one line per row.
    std::string text_dump() const;
    // Every row's attributes as hex, one line per row.
    std::string attr_dump() const;

    bool operator==(const ScreenCells&) const = default;
};

}  // namespace docview
