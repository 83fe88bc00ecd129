// Long seeded runs of random keys and mouse actions against documents with wide lines, marks,
// chapter headings and 0xFF bytes: the viewer never writes outside the text buffer, always shows
// a page of the document, and an Esc at the end leaves through the exit screen.
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "input/scripted_run.h"
#include "support/harness.h"

namespace docview::testing {
namespace {

constexpr int kEventsPerRun = 2000;

// Numbered lines, some of them wide (up to 128 cells), with emphasis marks, the chapter byte
// 0x00 and the byte 0xFF after the number, so that every row still starts with its number.
std::vector<std::string> varied_lines(int count) {
    std::vector<std::string> lines = numbered_lines(count);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        switch (i % 7) {
            case 1:
                line += " \t\tpage text\t" + std::string(60, 'w');  // 116 cells
                break;
            case 2:
                line += std::string(" ") + '\xE0' + "bold" + '\xE0' + ' ' + '\xE1' + "open";
                break;
            case 3:
                line += std::string(" \t \0Chapter", 11);
                break;
            case 5:
                line += " \xFF\xE2 faint";
                break;
            default:
                line += " plain words";
        }
    }
    return lines;
}

// The few cells that the checks look at, read from video memory one by one: a copy of the
// whole screen at every event would cost more than the viewer's own work.
struct Cells {
    const SimPc& pc;
    uint8_t ch(int row, int col) const {
        return pc.video_byte(pc.video_segment(), static_cast<uint16_t>(row * 160 + col * 2));
    }
    bool shows(int row, int col, std::string_view text) const {
        for (size_t i = 0; i < text.size(); ++i) {
            if (ch(row, col + static_cast<int>(i)) != static_cast<uint8_t>(text[i])) return false;
        }
        return true;
    }
};

struct RandomCase {
    int line_count;
    const char* tail;
    unsigned seed;
};

// One event for a viewer that waits: keys of every kind, the commands among them, mouse
// actions. Esc codes only close what a screen shows open (the help box, a prompt), so that the
// run goes on; answering y to the clone question writes into the temporary directory.
class EventSource {
  public:
    EventSource(SimPc& pc, unsigned seed) : pc_(pc), random_(seed) {}

    void next(const Cells& cells) {
        const bool box_open = cells.ch(0, 0) == 0xDA;
        const bool prompt_open = cells.shows(24, 44, " Page:") || cells.shows(24, 34, " Find:");
        // A right click while a prompt is open would wait in the driver and quit afterwards.
        if ((box_open || prompt_open) && pick(4) == 0) {
            if (prompt_open || pick(2) == 0) {
                pc_.type_byte(0x1B);
            } else {
                click(pc_, 1);
            }
            return;
        }
        static constexpr uint8_t kCommands[] = {scan::f1, scan::f2,    scan::f3,   scan::f7,
                                                scan::f8, scan::alt_f, scan::alt_h};
        static constexpr uint8_t kMoves[] = {scan::pg_dn, scan::pg_up, scan::up,
                                             scan::down,  scan::home,  scan::end};
        static constexpr char kText[] = "fFrRyYn\r\b0123456789 L0";
        switch (pick(12)) {
            case 0:
            case 1:
            case 2:
                pc_.type_text(ext(kMoves[pick(sizeof kMoves)]));
                break;
            case 3:
                pc_.type_text(ext(kCommands[pick(sizeof kCommands)]));
                break;
            case 4:
            case 5:
                pc_.type_byte(static_cast<uint8_t>(kText[pick(sizeof kText - 1)]));
                break;
            case 6:
                pc_.type_byte(any_code_but_esc(true));
                break;
            case 7:
                pc_.type_text(ext(any_code_but_esc(false)));
                break;
            case 8:
                click(pc_, 0);
                break;
            case 9:
                if (left_held_) {
                    pc_.mouse_button_up(0);
                } else {
                    pc_.mouse_button_down(0);
                }
                left_held_ = !left_held_;
                break;
            case 10:
                pc_.mouse_move(static_cast<int>(pick(61)) - 30, static_cast<int>(pick(61)) - 30);
                break;
            default:
                click(pc_, 2);
        }
    }

  private:
    unsigned pick(size_t n) { return static_cast<unsigned>(random_() % n); }

    // Ctrl-C is left out as a character: DOS would end the run by its break, not the viewer.
    uint8_t any_code_but_esc(bool character) {
        for (;;) {
            auto code = static_cast<uint8_t>(pick(256));
            if (code == 0x1B || (character && (code == 0x00 || code == 0x03))) continue;
            return code;
        }
    }

    SimPc& pc_;
    std::mt19937 random_;
    bool left_held_ = false;
};

// The number that a row starts with ("Lnnnn"), or -1.
int line_in_row(const Cells& cells, int row) {
    if (cells.ch(row, 0) != 'L') return -1;
    int value = 0;
    for (int col = 1; col <= 4; ++col) {
        const uint8_t digit = cells.ch(row, col);
        if (digit < '0' || digit > '9') return -1;
        value = value * 10 + (digit - '0');
    }
    return value;
}

// Whenever row 0 shows a line: that line lies in the document, and on the direct route the rows
// below show the lines that follow it (rows past the end may hold the run-on of a wide line).
bool page_is_whole(const Cells& cells, int line_count, bool direct) {
    const int top = line_in_row(cells, 0);
    if (top < 0) return true;
    if (top >= line_count) return false;
    if (!direct) return true;
    for (int row = 1; row < 24 && top + row < line_count; ++row) {
        if (line_in_row(cells, row) != top + row) return false;
    }
    return true;
}

class RandomKeysTest : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomKeysTest, LongRunStaysInTheDocumentAndEndsThroughTheExit) {
    const RandomCase& c = GetParam();
    TempDir dir;
    PcConfig config;
    config.command_tail = c.tail;
    config.work_dir = dir.path;
    Harness h(varied_lines(c.line_count), config);
    EventSource events(h.pc, c.seed);
    int events_fed = 0;
    int escs_fed = 0;
    int broken_pages = 0;
    const bool direct = std::string(c.tail) != " /s";
    h.pc.set_idle_handler([&] {
        const Cells cells{h.pc};
        if (!page_is_whole(cells, c.line_count, direct)) ++broken_pages;
        if (events_fed < kEventsPerRun) {
            ++events_fed;
            events.next(cells);
            return true;
        }
        // Whatever is open at the end (help box, prompt, question) closes with an Esc or
        // takes it as its answer; the Esc after that quits.
        if (escs_fed == 3) return false;
        ++escs_fed;
        h.pc.type_byte(0x1B);
        return true;
    });
    ASSERT_EQ(h.run(), RunOutcome::ended) << "events fed: " << events_fed;
    EXPECT_EQ(events_fed, kEventsPerRun);
    EXPECT_EQ(broken_pages, 0);
    EXPECT_EQ(h.pc.video_writes_outside(), 0u);
    EXPECT_TRUE(shows_exit_screen(h.pc));
    EXPECT_FALSE(h.pc.ended_by_break());
}

// A few lines, one page and many pages on the direct route; one run each through standard
// output and with the retrace wait.
const RandomCase kRandomCases[] = {{3, "", 1},   {20, "", 2},     {377, "", 3},
                                   {377, "", 4}, {377, " /s", 5}, {20, " /c", 6}};

INSTANTIATE_TEST_SUITE_P(Seeds, RandomKeysTest, ::testing::ValuesIn(kRandomCases),
                         [](const auto& param) {
                             return "Lines" + std::to_string(param.param.line_count) + "Seed" +
                                    std::to_string(param.param.seed);
                         });

}  // namespace
}  // namespace docview::testing
