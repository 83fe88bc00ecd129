// What docpack build does with a source file of any bytes: split it into lines, turn UTF-8 (or,
// with the first input byte odd, raw code page 437) into stored bytes, lay the build out. The
// result is a clear refusal or a build that opens and gives back exactly the lines it was made
// of, and whose text converted back to UTF-8 converts to the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "image/make_build.h"
#include "text_lines.h"

namespace {

using namespace docview;

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool raw = (data[0] & 1) != 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!raw && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // as docpack does

    BuildContents contents;
    contents.source_name = "FUZZ.TXT";
    for (const std::string& line : docpack::split_lines(text)) {
        check(line.find('\n') == std::string::npos);
        if (raw) {
            contents.lines.push_back(line);
            continue;
        }
        docpack::TextFault fault;
        std::optional<std::string> bytes = docpack::utf8_to_cp437_line(line, fault);
        if (!bytes) {
            check(fault.col >= 1 && !fault.message.empty());
            return 0;
        }
        contents.lines.push_back(*bytes);
    }

    MakeResult made = make_build(contents);
    if (!made.ok) {
        check(!made.error.empty());
        return 0;
    }
    OpenResult opened = open_build(made.file, "FUZZ.EXE");
    check(opened.ok);
    const DocumentImage& doc = opened.document;
    check(doc.line_count() == contents.lines.size());
    LineRecord record = locate_line(doc, 1);
    for (size_t i = 0; i < contents.lines.size(); ++i) {
        if (i > 0) record = next_record(record);
        std::string stored(reinterpret_cast<const char*>(record.text), record.length);
        check(stored == contents.lines[i]);
        docpack::TextFault fault;
        std::optional<std::string> again =
            docpack::utf8_to_cp437_line(docpack::cp437_line_to_utf8(stored), fault);
        check(again && *again == stored);
    }
    return 0;
}
