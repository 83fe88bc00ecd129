// What docpack build does with a source file of any bytes: check and convert the whole text
// (UTF-8, or raw code page 437 with bit 0 of the first input byte set; bit 1 asks for --translit,
// bit 2 for --wrap=20), lay the build out. The result is a list of problems or a build that opens
// and gives back exactly the lines it was made of, and whose text converted back to UTF-8
// converts to the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "image/image.h"
#include "image/make_build.h"
#include "text_lines.h"

namespace {

using namespace docview;
using namespace docview_fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    BuildContents contents;
    contents.source_name = "FUZZ.TXT";
    docpack::ConvertOptions options;
    options.raw = (data[0] & 1) != 0;
    options.translit = !options.raw && (data[0] & 2) != 0;
    if ((data[0] & 4) != 0) options.wrap_cols = 20;
    std::array<uint8_t, 3> emphasis{};
    for (size_t i = 0; i < emphasis.size(); ++i) emphasis[i] = contents.emphasis[i].mark;
    options.marks = docpack::mark_bytes(emphasis);
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    docpack::Converted converted = docpack::convert_text(text, options);
    if (!converted.problems.empty()) {
        for (const docpack::Problem& problem : converted.problems) {
            // Line 0 stands for the whole text (its size, or UTF-16), with no column.
            check((problem.line >= 1 || problem.col == 0) && !problem.message.empty());
        }
        return 0;
    }
    for (std::string_view line : converted.lines) {
        size_t cols = 0;
        for (char c : line) cols += c == '\t' ? 8 : 1;
        check(cols <= options.wrap_cols.value_or(docpack::kMaxLineCols));
        // A mark byte comes from UTF-8 text only through the U+E000 notation (EE 83 xx).
        if (!options.raw && text.find("\xEE\x83") == std::string_view::npos) {
            for (char c : line) check(!options.marks[static_cast<uint8_t>(c)]);
        }
    }
    contents.lines = docpack::LineRecords::strings(converted.lines.begin(), converted.lines.end());

    auto made = make_build(contents);
    if (!made.has_value()) {
        check(!made.error().empty());
        return 0;
    }
    auto opened = open_build(*made, "FUZZ.EXE");
    check(opened.has_value());
    const DocumentImage& doc = opened->document;
    check(doc.line_count() == contents.lines.size());
    LineRecord record = locate_line(doc, 1);
    docpack::ConvertOptions back;
    back.marks = options.marks;
    for (size_t i = 0; i < contents.lines.size(); ++i) {
        if (i > 0) record = next_record(record);
        std::string stored(reinterpret_cast<const char*>(record.text), record.length);
        check(stored == contents.lines[i]);
        docpack::Converted again =
            docpack::convert_text(docpack::cp437_line_to_utf8(stored, options.marks), back);
        check(again.problems.empty());
        check(stored.empty() ? again.lines.empty()
                             : again.lines.size() == 1 && *again.lines.begin() == stored);
    }
    return 0;
}
