// The summary line of a build, counted from the lines it stores.
#include "build_summary.h"

#include <string_view>

#include "file_io.h"
#include "image/cp437.h"
#include "image/image.h"
#include "text_lines.h"

namespace docpack {
namespace {

constexpr char kChapterMark = '\0';

}  // namespace

std::string counted(size_t n, std::string_view one, std::string_view many) {
    return grouped(n) + " " + std::string(n == 1 ? one : many);
}

namespace {

template <typename Lines>
BuildSummary summary_of(const Lines& lines) {
    BuildSummary summary;
    summary.lines = lines.size();
    for (std::string_view line : lines) {
        summary.text_bytes += line.size() + 1;
        if (line.find(kChapterMark) != std::string_view::npos) ++summary.chapters;
    }
    return summary;
}

}  // namespace

BuildSummary summarize_lines(const std::vector<std::string>& lines) {
    return summary_of(lines);
}

BuildSummary summarize_lines(const LineRecords& lines) {
    return summary_of(lines);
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

// What the conversion changed in the text, for the summary line: each kind of change with its
// count, named by the option that asked for it or by what it made the text fit.
std::vector<OptionChange> text_changes(const Converted& converted, const ConvertOptions& options,
                                       bool wrap_asked) {
    std::vector<OptionChange> changes;
    auto add = [&](std::string option, size_t n, std::string_view one, std::string_view many,
                   std::string_view what) {
        if (n != 0)
            changes.push_back({std::move(option), counted(n, one, many) + " " + std::string(what)});
    };
    add("NFC", converted.composed, "character", "characters", "composed");
    add("tab stops", converted.tabs_expanded, "TAB", "TABs", "set as blanks to the next stop");
    add("--form-feed", converted.form_feeds, "form feed", "form feeds",
        options.form_feed == FormFeed::kDrop ? "dropped" : "made page breaks");
    add("--strip-escapes", converted.escapes_stripped, "escape sequence", "escape sequences",
        "dropped");
    add("--translit", converted.transliterated, "character", "characters", "transliterated");
    if (options.replacement) {
        add("--replace", converted.replaced, "character", "characters",
            "replaced by '" +
                docview::utf8_encode(docview::cp437_to_unicode(*options.replacement)) + "'");
    }
    add("--reflow", converted.reflowed, "line", "lines", "joined to the line before");
    if (converted.wrapped) {
        std::string what = "wrapped at " + std::to_string(*options.wrap_cols) + " columns";
        if (!wrap_asked) what += " (--no-wrap keeps them)";
        add("--wrap", converted.wrapped, "line", "lines", what);
    }
    return changes;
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
