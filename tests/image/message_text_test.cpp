// The guard for message text: what a terminal may show passes, each byte of anything it could
// act on (or that hides or reorders text) is written out as \xNN.
#include <gtest/gtest.h>

#include <string>

#include "image/image.h"

namespace docview {
namespace {

TEST(PrintableMessage, KeepsTextAndEscapesWhatATerminalWouldActOn) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"NOV22.EXE: cannot open: \"x\" \\ 'y'", "NOV22.EXE: cannot open: \"x\" \\ 'y'"},
        {"U+00DF 'ß', U+201C '“', U+2022 '•'", "U+00DF 'ß', U+201C '“', U+2022 '•'"},
        {"a\x1b]0;t\a\nb\tc\x7f", "a\\x1B]0;t\\x07\\x0Ab\\x09c\\x7F"},
        {"\xc2\x9b"
         "2J \xc2\x80",
         "\\xC2\\x9B2J \\xC2\\x80"},          // C1 controls as code points
        {"\x9b\xff\xc3", "\\x9B\\xFF\\xC3"},  // bytes that are no UTF-8
        {"\xe2\x80\xae"
         "txt.exe \xe2\x80\x8b",
         "\\xE2\\x80\\xAEtxt.exe \\xE2\\x80\\x8B"},
        {"\xef\xbb\xbf"
         "x",
         "\\xEF\\xBB\\xBFx"},
        {std::string_view("a\0b", 3), "a\\x00b"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(printable_message(text), shown) << text;
}

}  // namespace
}  // namespace docview
