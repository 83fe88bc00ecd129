// What docpack set does with a plan and a source of any bytes. The input is the plan's text, a
// NUL, then the source's; bit 0 of the first byte puts a header naming the source before the
// plan's text, bit 1 makes a plan instead (docpack set --days), of 1 to 8 days from a chapter
// pattern chosen by the second byte, and reads it back. The source's lines read in any order
// are those split_lines gives; every section of a plan read lies inside its source; a plan that
// docpack made reads back without a fault, with every line of the source used once (but blank
// lines before the first heading).
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"
#include "fuzz_support.h"
#include "set_plan.h"

namespace {

using namespace docview_fuzz;

// Patterns as authors write them: anchored, alternatives, classes, one that matches every line.
constexpr std::array<const char*, 6> kPatterns = {
    "^#", "^Chapter [0-9]+", "^(A|B)", "[L]esson", "^ +x", "^"};

const WorkDir& work_dir() {
    static const WorkDir dir("docpack-plan-fuzz");
    return dir;
}

// Checks the source's lines, read backwards and then at a stride, against split_lines.
void check_lines(const docpack::SourceLines& lines, std::string_view text) {
    const std::vector<std::string> split = docpack::split_lines(text);
    check(lines.size() == split.size());
    for (size_t i = split.size(); i-- > 0;) check(lines[i] == split[i]);
    for (size_t i = 0; i < split.size(); i += 37) check(lines[i] == split[i]);
}

void check_plan(const docpack::Plan& plan) {
    plan.headings.for_each([&](const docpack::Heading& heading) {
        check(heading.source < plan.sources.size());
        check(heading.line < plan.sources[heading.source].lines.size());
    });
    for (const docpack::PlannedDay& day : plan.days) {
        for (const docpack::Section& section : plan.sections_of(day)) {
            check(section.source < plan.sources.size());
            check(section.first <= section.last);
            check(section.last < plan.sources[section.source].lines.size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t nul = input.find('\0');
    std::string_view plan_text = input.substr(0, nul);
    const std::string_view source_text =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    const std::string source_path = (work_dir().path / "S.TXT").string();
    std::ofstream(source_path, std::ios::binary | std::ios::trunc)
        .write(source_text.data(), static_cast<std::streamsize>(source_text.size()));
    const std::string plan_path = (work_dir().path / "PLAN.txt").string();

    docpack::SourceText source{"S.TXT", source_path, {}};
    try {
        source.lines = docpack::read_text_lines(source_path);
    } catch (const docpack::Failure&) {
        return 0;  // UTF-16
    }
    check_lines(source.lines, source_text);

    std::string text;
    bool made = (data[0] & 2) != 0;
    docpack::Headings headings;
    if (made) {
        const std::string chapters = kPatterns[data[1] % kPatterns.size()];
        const size_t days = data[1] / kPatterns.size() % 8 + 1;
        try {
            headings = docpack::find_headings(std::span(&source, 1), chapters);
        } catch (const docpack::Failure&) {
            return 0;
        }
        // A small build, so that chapters are split and days fill up: what the lines cost is
        // their bytes and a line end each.
        constexpr size_t kCapacityBytes = 600;
        auto cost = [&](size_t first, size_t last) {
            size_t bytes = 0;
            for (size_t i = first; i <= last; ++i) bytes += source.lines[i].size() + 1;
            return bytes;
        };
        try {
            docpack::make_plan(source, "S.TXT", chapters, headings, "T", days,
                               *docpack::parse_date("2027-01-01"), kCapacityBytes, cost,
                               [&](std::string_view piece) { text += piece; });
        } catch (const docpack::Failure& failure) {
            check(std::string_view(failure.what()).starts_with("S.TXT"));
            check(text.empty());  // refused before any of the plan is handed out
            return 0;
        }
    } else {
        text = (data[0] & 1) != 0 ? "source: S.TXT\n" : "";
        text += plan_text;
    }

    docpack::PlanFaults faults;
    std::optional<docpack::Plan> plan;
    try {
        plan = docpack::read_plan(plan_path, text, faults);
    } catch (const docpack::Failure&) {
        check(!made);
        return 0;
    }
    for (const std::string& fault : faults.errors) check(!fault.empty());
    if (plan) check_plan(*plan);
    if (made) {
        check(plan && faults.errors.empty() && faults.warnings.empty());
        size_t used = 0;
        for (const docpack::PlannedDay& day : plan->days) {
            for (const docpack::Section& section : plan->sections_of(day))
                used += section.last - section.first + 1;
        }
        // Blank lines before the first heading are no chapter's.
        size_t unused = headings[0].line;
        for (size_t i = 0; i < headings[0].line; ++i) {
            if (!docpack::blank_line(source.lines[i])) unused = 0;
        }
        check(used + unused == source.lines.size());
    }
    return 0;
}
