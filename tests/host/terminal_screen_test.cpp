// The screen writer on a pseudo-terminal with xterm's description: what a frame sends, that an
// unchanged screen sends nothing, that one changed cell costs a few bytes, and the notice of a
// terminal that is too small.
#include "host/terminal_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/terminal_info.h"
#include "platform/sim_pc.h"

namespace docview::host {
namespace {

class PseudoTerminal {
  public:
    PseudoTerminal(int rows, int cols) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        resize(rows, cols);
    }
    ~PseudoTerminal() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int slave() const { return slave_; }
    void resize(int rows, int cols) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        ::ioctl(slave_, TIOCSWINSZ, &size);
    }
    // Everything written to the terminal since the last call.
    std::string take() {
        std::string out;
        char buffer[65536];
        pollfd ready{master_, POLLIN, 0};
        while (::poll(&ready, 1, 50) > 0) {
            ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) break;
            out.append(buffer, static_cast<size_t>(got));
        }
        return out;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
};

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class TerminalScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TERM", "xterm-256color", 1);
        ASSERT_GE(pty_.slave(), 0);
        // Output as written, so that the bytes read are the bytes sent.
        termios modes{};
        ASSERT_EQ(::tcgetattr(pty_.slave(), &modes), 0);
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(pty_.slave(), TCSANOW, &modes);
        auto lookup = load_terminal_caps(pty_.slave());
        ASSERT_TRUE(lookup.has_value()) << lookup.error();
        caps_ = *lookup;
    }

    // Text written at the PC's cursor row and column, as the viewer's renderers leave it.
    void put_text(int row, int col, const std::string& text, uint8_t attr) {
        for (size_t i = 0; i < text.size(); ++i) {
            pc_.video_write_cell(kColourVideoSegment,
                                 static_cast<uint16_t>(row * 160 + (col + static_cast<int>(i)) * 2),
                                 static_cast<uint8_t>(text[i]), attr);
        }
    }

    PseudoTerminal pty_{kScreenRows, kScreenCols};
    TerminalCaps caps_;
    SimPc pc_;
};

TEST_F(TerminalScreenTest, AFrameSendsTheChangesAndNothingWhenNothingChanged) {
    pc_.set_cursor_shape(0x20, 0);  // hidden, as the viewer has it
    put_text(3, 8, "In the beginning", 0x1F);
    auto screen = TerminalScreen::take_over(pty_.slave(), caps_, true);
    screen->draw(pc_);
    std::string first = pty_.take();
    EXPECT_EQ(count(first, "\x1b[?1049h"), 1u) << "the alternate screen";
    EXPECT_NE(first.find("In the beginning"), std::string::npos);
    // The CGA colours of attribute 0x1F: bright white (cube 231) on blue (cube 19).
    EXPECT_NE(first.find("\x1b[38;5;231m"), std::string::npos);
    EXPECT_NE(first.find("\x1b[48;5;19m"), std::string::npos);

    screen->draw(pc_);
    EXPECT_EQ(pty_.take(), "") << "an unchanged screen sent bytes";

    put_text(3, 12, "X", 0x1F);
    screen->draw(pc_);
    std::string change = pty_.take();
    // A move, the cell's colours, the character: one cell's worth and nothing else.
    EXPECT_EQ(change.rfind("\x1b[4;13H", 0), 0u) << change;
    EXPECT_EQ(change.back(), 'X') << change;
    EXPECT_LT(change.size(), 40u) << change;

    screen->give_back();
    std::string end = pty_.take();
    EXPECT_NE(end.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(end.find("\x1b]104"), std::string::npos) << "the palette was not reset";
}

TEST_F(TerminalScreenTest, TooSmallShowsTheSizesAndAsksOnceForTheScreenSize) {
    pty_.resize(24, 80);
    auto screen = TerminalScreen::take_over(pty_.slave(), caps_, true);
    EXPECT_TRUE(screen->too_small());
    screen->draw(pc_);
    std::string notice = pty_.take();
    EXPECT_NE(notice.find("docview needs an 80x25 terminal; this one is 80x24."), std::string::npos)
        << notice;
    EXPECT_NE(notice.find("Press Esc to quit"), std::string::npos);
    EXPECT_EQ(count(notice, "\x1b[8;25;80t"), 1u);

    pty_.resize(20, 60);
    screen->resized();
    screen->draw(pc_);
    std::string again = pty_.take();
    EXPECT_NE(again.find("this one is 60x20"), std::string::npos) << again;
    EXPECT_EQ(count(again, "\x1b[8;25;80t"), 0u) << "asked a second time";

    pty_.resize(kScreenRows, kScreenCols);
    screen->resized();
    EXPECT_FALSE(screen->too_small());
}

}  // namespace
}  // namespace docview::host
