// The summary line of a build, counted from the lines it stores.
#include "build_summary.h"

#include <string_view>

#include "file_io.h"
#include "image/image.h"
#include "text_lines.h"

namespace docpack {
namespace {

constexpr char kChapterMark = '\0';

}  // namespace

std::string counted(size_t n, std::string_view one, std::string_view many) {
    return grouped(n) + " " + std::string(n == 1 ? one : many);
}

BuildSummary summarize_lines(const std::vector<std::string>& lines) {
    BuildSummary summary;
    summary.lines = lines.size();
    for (const std::string& line : lines) {
        summary.text_bytes += line.size() + 1;
        if (line.find(kChapterMark) != std::string::npos) ++summary.chapters;
    }
    return summary;
}

std::string summary_line(const BuildSummary& summary) {
    std::string line = summary.output == kStdoutName ? "standard output" : summary.output;
    line += ": " + grouped(summary.text_bytes) + " of " + grouped(docview::kMaxTextBytes) +
            " bytes, " + counted(summary.lines, "line", "lines") + ", " +
            counted((summary.lines + kPageLines - 1) / kPageLines, "page", "pages") + " of " +
            std::to_string(kPageLines) + ", ";
    if (summary.chapters == 0 && summary.chapters_pattern) {
        line += "no line matched --chapters '" + *summary.chapters_pattern + "'";
    } else {
        line += counted(summary.chapters, "chapter", "chapters") + " marked";
    }
    return line + changes_text(summary.changes);
}

std::string changes_text(const std::vector<OptionChange>& changes) {
    std::string text;
    for (size_t i = 0; i < changes.size(); ++i) {
        text += i == 0 ? "; " : ", ";
        text += changes[i].option + ": " + changes[i].what;
    }
    return text;
}

}  // namespace docpack
