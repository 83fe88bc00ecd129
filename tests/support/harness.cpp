// The viewer test harness: builds, a simulated PC and a run of the viewer's entry.
#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace docview::testing {

std::vector<std::string> numbered_lines(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "L%04d", i);
        lines.emplace_back(text);
    }
    return lines;
}

DocumentImage make_document(const std::vector<std::string>& lines, BuildContents contents) {
    contents.lines = lines;
    if (contents.source_name.empty()) contents.source_name = "TEST.TXT";
    auto made = make_build(contents);
    EXPECT_TRUE(made.has_value()) << made.error();
    auto opened = open_build(*made, "test.exe");
    EXPECT_TRUE(opened.has_value()) << opened.error();
    return opened->document;
}

Harness::Harness(const std::vector<std::string>& lines, PcConfig config, BuildContents contents)
    : doc(make_document(lines, std::move(contents))), pc(std::move(config)), viewer(doc, pc) {}

RunOutcome Harness::run() {
    return pc.run([this] { viewer_main(viewer); });
}

int Harness::line_at_row(int row) const {
    ScreenCells cells = pc.screen();
    if (cells.ch(row, 0) != 'L') return -1;
    int value = 0;
    for (int c = 1; c <= 4; ++c) {
        uint8_t digit = cells.ch(row, c);
        if (digit < '0' || digit > '9') return -1;
        value = value * 10 + (digit - '0');
    }
    return value;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "docview-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace docview::testing
