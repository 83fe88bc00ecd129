// Opening a build from any bytes, bare or at the end of a native executable: either a clear
// refusal or a document whose every record lies inside the file and can be reached and expanded.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "image/image.h"
#include "image/native_trailer.h"

namespace {

using namespace docview;
using namespace docview_fuzz;

// Below this many lines every record is also reached through locate_line, which walks from the
// first record each time; above it only a sample is, to keep a run linear in the file size.
constexpr uint16_t kLocateEveryLineBelow = 512;

void walk(const DocumentImage& doc) {
    const uint16_t count = doc.line_count();
    check(count >= 1);
    const uint8_t* file_end = doc.file_bytes().data() + doc.file_bytes().size();
    std::array<uint8_t, kLineScratchBytes> scratch{};
    LineRecord record = locate_line(doc, 1);
    for (uint16_t n = 1;; ++n) {
        check(record.text > doc.first_record() && record.next() <= file_end);
        uint8_t cols = expand_tabs(record, scratch);
        check(cols >= record.length && cols <= kLineScratchBytes);
        if (count < kLocateEveryLineBelow || n == count || n % 97 == 0) {
            LineRecord located = locate_line(doc, n);
            check(located.text == record.text && located.length == record.length);
        }
        if (n == count) break;
        record = next_record(record);
    }
    check(record.next() == file_end);
    check(doc.source_name().size() < kSourceNameBytes);
}

void open_and_walk(const std::vector<uint8_t>& bytes) {
    auto opened = open_build(bytes, "FUZZ.EXE");
    if (opened.has_value()) {
        walk(opened->document);
    } else {
        check(!opened.error().empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    open_and_walk(bytes);
    if (auto embedded = find_embedded_build(bytes)) open_and_walk(*embedded);
    return 0;
}
