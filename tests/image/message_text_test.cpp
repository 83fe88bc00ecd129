// The guard for message text: what a terminal may show passes, each byte of anything it could
// act on (or that hides or reorders text) is written out as \xNN; without a UTF-8 locale, every
// byte outside ASCII as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "image/image.h"

namespace docview {
namespace {

// LC_ALL set for one scope, as the user's shell would set it; what it was is put back.
class UserLocale {
  public:
    explicit UserLocale(const char* name) {
        if (const char* was = std::getenv("LC_ALL")) was_ = was;
        setenv("LC_ALL", name, 1);
    }
    ~UserLocale() {
        if (was_) {
            setenv("LC_ALL", was_->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

  private:
    std::optional<std::string> was_;
};

TEST(PrintableMessage, KeepsTextAndEscapesWhatATerminalWouldActOn) {
    struct Case {
        std::string_view text;
        std::string_view in_utf8;   // shown under a UTF-8 locale
        std::string_view in_ascii;  // under the C locale
    };
    const Case cases[] = {
        {"NOV22.EXE: cannot open: \"x\" \\ 'y'", "NOV22.EXE: cannot open: \"x\" \\ 'y'",
         "NOV22.EXE: cannot open: \"x\" \\ 'y'"},
        {"U+00DF 'ß', U+201C '“', U+2022 '•'", "U+00DF 'ß', U+201C '“', U+2022 '•'",
         "U+00DF '\\xC3\\x9F', U+201C '\\xE2\\x80\\x9C', U+2022 '\\xE2\\x80\\xA2'"},
        // U+00DB's second byte is CSI to a terminal of an 8-bit character set.
        {"\xc3\x9b"
         "2J",
         "\xc3\x9b"
         "2J",
         "\\xC3\\x9B2J"},
        {"a\x1b]0;t\a\nb\tc\x7f", "a\\x1B]0;t\\x07\\x0Ab\\x09c\\x7F",
         "a\\x1B]0;t\\x07\\x0Ab\\x09c\\x7F"},
        {"\xc2\x9b"
         "2J \xc2\x80",
         "\\xC2\\x9B2J \\xC2\\x80", "\\xC2\\x9B2J \\xC2\\x80"},  // C1 controls as code points
        {"\x9b\xff\xc3", "\\x9B\\xFF\\xC3", "\\x9B\\xFF\\xC3"},  // bytes that are no UTF-8
        {"\xe2\x80\xae"
         "txt.exe \xe2\x80\x8b",
         "\\xE2\\x80\\xAEtxt.exe \\xE2\\x80\\x8B", "\\xE2\\x80\\xAEtxt.exe \\xE2\\x80\\x8B"},
        {"\xef\xbb\xbf"
         "x",
         "\\xEF\\xBB\\xBFx", "\\xEF\\xBB\\xBFx"},
        {std::string_view("a\0b", 3), "a\\x00b", "a\\x00b"},
    };
    for (const char* locale : {"C.UTF-8", "C", "POSIX"}) {
        UserLocale user(locale);
        const bool utf8 = std::string_view(locale) == "C.UTF-8";
        EXPECT_EQ(user_locale_is_utf8(), utf8) << locale;
        for (const Case& c : cases) {
            EXPECT_EQ(printable_message(c.text), utf8 ? c.in_utf8 : c.in_ascii)
                << locale << ": " << c.text;
        }
    }
}

}  // namespace
}  // namespace docview
