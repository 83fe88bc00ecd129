// The PC's console as plain text: the moves of the PC's console, and no byte of a program's
// output that a terminal could take as the start of a control sequence.
#include "host/console_echo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace docview::host {
namespace {

std::string echo(std::string_view bytes, bool unicode = true) {
    ConsoleEcho console(unicode);
    return console.text(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

TEST(ConsoleEcho, MovesAsThePcConsoleAndShowsControlCodesAsGlyphs) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Unknown Parameter.", "Unknown Parameter."},
        {"\r\nA", "\r\nA"},
        {"ab\bc", "ab\bc"},
        {"\ba", "a"},    // a backspace at the start of a row does not move
        {"a\ab", "ab"},  // the bell is rung by the caller, from the PC's count of beeps
        {"\x1b]0;title\a", "←]0;title"},
        {"\x1b[2J\x9b", "←[2J¢"},
        {std::string_view("\0\t\x7f", 3), " ○⌂"},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(echo(bytes), shown) << bytes;
    EXPECT_EQ(echo("\x1b[1m\xc4", false), "<[1m-");
}

TEST(ConsoleEcho, WrapsAfterEightyColumnsAsTheCursorDoes) {
    ConsoleEcho console(true);
    std::vector<uint8_t> row(79, 'x');
    EXPECT_EQ(console.text(row), std::string(79, 'x'));
    const uint8_t last[] = {'y', 'z'};
    EXPECT_EQ(console.text(last), "y\r\nz");
    const uint8_t back[] = {'\b', '\b', 'w'};
    EXPECT_EQ(console.text(back), "\bw");  // one column back on the new row, then no further
}

// Every byte, in both character sets: only CR, LF and BS reach the terminal below 0x20, and no
// DEL or C1 control (U+0080-U+009F) is ever sent.
TEST(ConsoleEcho, NoByteOfTheOutputIsAControlCode) {
    for (bool unicode : {true, false}) {
        for (int byte = 0; byte < 256; ++byte) {
            char one = static_cast<char>(byte);
            std::string shown = echo(std::string_view(&one, 1), unicode);
            for (size_t i = 0; i < shown.size(); ++i) {
                auto c = static_cast<unsigned char>(shown[i]);
                bool line_move = c == '\r' || c == '\n' || c == '\b';
                EXPECT_TRUE(c >= 0x20 || line_move) << byte;
                EXPECT_NE(c, 0x7F) << byte;
                bool c1 = c == 0xC2 && i + 1 < shown.size() &&
                          static_cast<unsigned char>(shown[i + 1]) < 0xA0;
                EXPECT_FALSE(c1) << byte;
                EXPECT_TRUE(unicode || c < 0x80) << byte;
            }
        }
    }
}

}  // namespace
}  // namespace docview::host
