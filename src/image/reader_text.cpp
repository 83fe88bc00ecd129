// Each stored byte is a code page 437 character except the marks, which only switch the
// emphasis on the screen, and the NUL that marks a chapter heading.
#include "image/reader_text.h"

#include <array>

#include "image/cp437.h"

namespace docview {
namespace {

constexpr uint8_t kChapterMark = 0x00;
constexpr int kEmphasisMarks = 3;

}  // namespace

std::string reader_text(const DocumentImage& doc) {
    std::array<bool, 256> unshown{};
    unshown[kChapterMark] = true;
    for (int i = 0; i < kEmphasisMarks; ++i) unshown[doc.emphasis(i).mark] = true;
    std::string text;
    LineRecord record{};
    for (uint16_t n = 1; n <= doc.line_count(); ++n) {
        record = n == 1 ? locate_line(doc, 1) : next_record(record);
        for (uint8_t i = 0; i < record.length; ++i) {
            uint8_t byte = record.text[i];
            if (byte == '\t') {
                text += '\t';
            } else if (!unshown[byte]) {
                text += utf8_encode(cp437_to_unicode(byte));
            }
        }
        text += '\n';
    }
    return text;
}

}  // namespace docview
