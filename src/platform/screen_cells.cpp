// Dumps of the 80x25 cell buffer.
#include "platform/screen_cells.h"

namespace docview {

std::string ScreenCells::row_text(int row) const {
    return text_at(row, 0, kScreenCols);
}

std::string ScreenCells::text_at(int row, int first_col, int n) const {
    std::string out;
    for (int c = first_col; c < first_col + n && c < kScreenCols; ++c) {
        out.push_back(static_cast<char>(ch(row, c)));
    }
    return out;
}

std::string ScreenCells::row_attrs(int row) const {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (int c = 0; c < kScreenCols; ++c) {
        out.push_back(kHex[attr(row, c) >> 4]);
        out.push_back(kHex[attr(row, c) & 0x0F]);
    }
    return out;
}

std::string ScreenCells::text_dump() const {
    std::string out;
    for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenCols; ++c) {
            uint8_t b = ch(r, c);
            out.push_back(b < 0x20 || b >= 0x7F ? '.' : static_cast<char>(b));
        }
        out.push_back('\n');
    }
    return out;
}

std::string ScreenCells::attr_dump() const {
    std::string out;
    for (int r = 0; r < kScreenRows; ++r) out += row_attrs(r) + "\n";
    return out;
}

}  // namespace docview
