// The clone: the text file byte for byte, the answers to its question, a name that can only
// ever name a file in the current directory, and failed writes that leave a good copy intact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "output/output_support.h"
#include "search/search_support.h"

namespace docview::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCloneQuestion =
    "This will \"Clone\" a Text Copy of the file.  Do you wish to continue?";

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

BuildContents named(const std::string& source_name, std::vector<std::string> lines = {}) {
    BuildContents contents;
    contents.lines = std::move(lines);
    contents.source_name = source_name;
    return contents;
}

PcConfig in_dir(const TempDir& dir) {
    PcConfig config;
    config.work_dir = dir.path;
    return config;
}

TEST(CloneTest, FileHoldsEveryLineExpandedWithCrLfAndNothingElse) {
    TempDir dir;
    Harness h(output_document(30), in_dir(dir), named("NOV22.TXT"));
    h.pc.type_extended(scan::alt_f);
    h.pc.type_text("Y");
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);
    std::string file = read_text(fs::path(dir.path) / "NOV22.TXT");
    EXPECT_EQ(file, expanded_head() + numbered_text(8, 30));
    EXPECT_EQ(file.find("November 22\r\n"), 34u);  // the date line is 47 bytes
    EXPECT_EQ(file.substr(56, 23), std::string(9, ' ') + '\0' + "Matthew  11\r\n");
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"NOV22.TXT"});
    EXPECT_EQ(console_text(h.pc), kCloneQuestion);
    // The page comes back.
    EXPECT_EQ(h.pc.screen().text_at(0, 34, 11), "November 22");
    EXPECT_EQ(h.line_at_row(10), 10);
}

struct AnswerCase {
    std::string name;
    std::function<void(SimPc&)> answer;
    bool cloned;
    bool quits;
    int top;  // the page shown afterwards
};

class CloneAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CloneAnswerTest, AnswerKeyConfirmsQuitsMovesOrRedraws) {
    const AnswerCase& c = GetParam();
    TempDir dir;
    Harness h(numbered_lines(100), in_dir(dir), named("NOV22.TXT"));
    // The answer comes once the question waits: mouse presses made before start-up do not count.
    run_steps(h, {[](SimPc& pc) {
                      pc.type_extended(scan::pg_dn);
                      pc.type_extended(scan::alt_f);
                  },
                  c.answer});
    EXPECT_EQ(h.pc.ended(), c.quits);
    EXPECT_EQ(h.pc.return_code(), c.quits ? std::optional<uint8_t>(0) : std::nullopt);
    if (c.cloned) {
        EXPECT_EQ(read_text(fs::path(dir.path) / "NOV22.TXT"), numbered_text(0, 100));
    } else {
        EXPECT_EQ(entries(dir.path), std::vector<std::string>{});
    }
    // The question and nothing after it: no command acts on the answer.
    EXPECT_EQ(console_text(h.pc), kCloneQuestion);
    if (!c.quits) {
        EXPECT_EQ(h.top_line(), c.top);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CloneAnswerTest,
    ::testing::Values(
        AnswerCase{"UpperY", [](SimPc& pc) { pc.type_text("Y"); }, true, false, 24},
        AnswerCase{"LowerY", [](SimPc& pc) { pc.type_text("y"); }, true, false, 24},
        AnswerCase{"Extended59", [](SimPc& pc) { pc.type_extended(0x59); }, true, false, 24},
        AnswerCase{"Extended79", [](SimPc& pc) { pc.type_extended(0x79); }, true, false, 24},
        AnswerCase{"No", [](SimPc& pc) { pc.type_text("n"); }, false, false, 24},
        AnswerCase{"FindKey", [](SimPc& pc) { pc.type_text("F"); }, false, false, 24},
        AnswerCase{"Digit", [](SimPc& pc) { pc.type_text("5"); }, false, false, 24},
        AnswerCase{"PgDn", [](SimPc& pc) { pc.type_extended(scan::pg_dn); }, false, false, 48},
        AnswerCase{"LeftClick", left_click, false, false, 48},
        AnswerCase{"Esc", [](SimPc& pc) { pc.type_byte(0x1B); }, false, true, 0},
        AnswerCase{"RightClick", right_click, false, true, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& tested) { return tested.param.name; });

// What held the clone's name before the clone, and what the clone leaves there.
struct ReplaceCase {
    std::string name;
    // Fills the current directory; a link planted there points into `elsewhere`.
    std::function<void(const fs::path& dir, const fs::path& elsewhere)> before;
    std::optional<fs::perms> mode;  // the clone's permissions; none: those of a new file
    bool previous_kept;             // NOV22.TXT~ holds what held the name
};

mode_t current_umask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

class CloneReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

// An existing entry of the name is replaced, a symbolic link itself and not the file it points
// at. A file of the same content goes quietly; anything else is kept as NOV22.TXT~, replacing
// an older one, and the outcome says so. A replaced file passes its permissions on.
TEST_P(CloneReplaceTest, ExistingEntryIsReplacedAndKeptWhenItDiffers) {
    const ReplaceCase& c = GetParam();
    TempDir dir;
    TempDir elsewhere;
    fs::path clone = fs::path(dir.path) / "NOV22.TXT";
    fs::path previous = fs::path(dir.path) / "NOV22.TXT~";
    c.before(dir.path, elsewhere.path);
    bool was_link = fs::is_symlink(clone);
    std::string held = fs::exists(clone) ? read_text(clone) : "";

    Harness h(numbered_lines(30), in_dir(dir), named("NOV22.TXT"));
    h.pc.type_extended(scan::alt_f);
    h.pc.type_text("y");
    ASSERT_EQ(h.run(), RunOutcome::input_exhausted);

    EXPECT_FALSE(fs::is_symlink(clone));
    EXPECT_EQ(read_text(clone), numbered_text(0, 30));
    fs::perms mode = fs::status(clone).permissions() & fs::perms::mask;
    EXPECT_EQ(mode, c.mode.value_or(static_cast<fs::perms>(0666 & ~current_umask())));
    std::string outcome =
        "NOV22.TXT: written, " + std::to_string(numbered_text(0, 30).size()) + " bytes";
    if (c.previous_kept) {
        EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"NOV22.TXT", "NOV22.TXT~"}));
        EXPECT_EQ(fs::is_symlink(previous), was_link);
        EXPECT_EQ(read_text(previous), held);
        outcome += "; the old one is kept as NOV22.TXT~";
    } else {
        EXPECT_EQ(entries(dir.path), std::vector<std::string>{"NOV22.TXT"});
    }
    ASSERT_EQ(h.pc.file_outcomes().size(), 1u);
    EXPECT_EQ(describe(h.pc.file_outcomes()[0]), outcome);
    // A link planted at either name is replaced, never written through.
    fs::path target = fs::path(elsewhere.path) / "target.txt";
    if (fs::exists(target)) {
        EXPECT_EQ(read_text(target), "precious\r\n");
    }
}

void put_file(const fs::path& path, const std::string& text, fs::perms mode) {
    write_text(path, text);
    fs::permissions(path, mode);
}

constexpr fs::perms kOwnerGroupRead = static_cast<fs::perms>(0640);
constexpr fs::perms kOwnerOnly = static_cast<fs::perms>(0600);

INSTANTIATE_TEST_SUITE_P(
    Entries, CloneReplaceTest,
    ::testing::Values(
        ReplaceCase{"NoFile", [](const fs::path&, const fs::path&) {}, std::nullopt, false},
        ReplaceCase{"OtherContent",
                    [](const fs::path& dir, const fs::path&) {
                        put_file(dir / "NOV22.TXT", "old copy\r\n", kOwnerGroupRead);
                    },
                    kOwnerGroupRead, true},
        ReplaceCase{"SameContent",
                    [](const fs::path& dir, const fs::path&) {
                        put_file(dir / "NOV22.TXT", numbered_text(0, 30), kOwnerOnly);
                    },
                    kOwnerOnly, false},
        ReplaceCase{"OlderKeptCopy",
                    [](const fs::path& dir, const fs::path&) {
                        put_file(dir / "NOV22.TXT", "old copy\r\n", kOwnerOnly);
                        write_text(dir / "NOV22.TXT~", "older copy\r\n");
                    },
                    kOwnerOnly, true},
        ReplaceCase{"LinkAsTheOlderKeptCopy",
                    [](const fs::path& dir, const fs::path& elsewhere) {
                        put_file(dir / "NOV22.TXT", "old copy\r\n", kOwnerOnly);
                        write_text(elsewhere / "target.txt", "precious\r\n");
                        fs::create_symlink(elsewhere / "target.txt", dir / "NOV22.TXT~");
                    },
                    kOwnerOnly, true},
        ReplaceCase{"SymbolicLink",
                    [](const fs::path& dir, const fs::path& elsewhere) {
                        write_text(elsewhere / "target.txt", "precious\r\n");
                        fs::create_symlink(elsewhere / "target.txt", dir / "NOV22.TXT");
                    },
                    std::nullopt, true}),
    [](const ::testing::TestParamInfo<ReplaceCase>& tested) { return tested.param.name; });

// Names that would reach outside the current directory.
const std::vector<std::string> kBadNames = {"../X.TXT", "..\\X.TXT", "C:X.TXT", "SUB/X.TXT",
                                            "SUB\\X",   "..",        ".",       ""};

TEST(CloneNameTest, BuildsNeverCarryANameOutsideTheCurrentDirectory) {
    auto good = make_build(named("NOV22.TXT", {"L0000"}));
    ASSERT_TRUE(good.has_value()) << good.error();
    for (const std::string& name : kBadNames) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(make_build(named(name, {"L0000"})).has_value());
        // The same name put into the field of a good build is refused when the build is opened.
        std::vector<uint8_t> file = *good;
        size_t field = kExeHeaderBytes + kSourceNameOffset;
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(field), kSourceNameBytes, 0);
        std::copy(name.begin(), name.end(), file.begin() + static_cast<std::ptrdiff_t>(field));
        EXPECT_FALSE(open_build(file, "bad.exe").has_value());
    }
}

TEST(CloneNameTest, ThePcCreatesOnlyInItsCurrentDirectory) {
    TempDir dir;
    fs::create_directory(fs::path(dir.path) / "SUB");
    SimPc pc(in_dir(dir));
    for (const std::string& name : kBadNames) {
        EXPECT_FALSE(pc.create_file(name.c_str(), 0).has_value()) << name;
    }
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"SUB"});
    EXPECT_TRUE(fs::is_empty(fs::path(dir.path) / "SUB"));
}

struct FailureCase {
    std::string name;
    std::function<void(PcConfig&)> disk;
    bool directory;   // a directory holds the name; otherwise a good copy does
    std::string why;  // the reason the outcome gives
};

class CloneFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CloneFailureTest, ReportsDosWriteErrorAndKeepsWhatWasThere) {
    const FailureCase& c = GetParam();
    TempDir dir;
    fs::path clone = fs::path(dir.path) / "NOV22.TXT";
    const std::string good_copy = "good copy\r\n";
    if (c.directory) {
        fs::create_directory(clone);
    } else {
        write_text(clone, good_copy);
    }
    PcConfig config = in_dir(dir);
    c.disk(config);
    Harness h(numbered_lines(30), config, named("NOV22.TXT"));  // 7 bytes a line with CR LF
    h.pc.type_extended(scan::alt_f);
    h.pc.type_text("Y");
    ASSERT_EQ(h.run(), RunOutcome::ended);
    EXPECT_EQ(h.pc.return_code(), 0);
    EXPECT_EQ(console_text(h.pc), kCloneQuestion + kWriteError);
    // No temporary file is left, and what held the name still does.
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"NOV22.TXT"});
    if (c.directory) {
        EXPECT_TRUE(fs::is_directory(clone));
    } else {
        EXPECT_EQ(read_text(clone), good_copy);
    }
    // The screen keeps the question with the message right after it; the cursor is shown.
    ScreenCells s = h.pc.screen();
    EXPECT_EQ(s.text_at(10, 5, 68), kCloneQuestion);
    EXPECT_EQ(s.text_at(10, 73, 7) + s.text_at(11, 0, 9), "DOS Write Error.");
    EXPECT_FALSE(h.pc.cursor_hidden());
    EXPECT_EQ(h.pc.cursor().start_line, 6);
    EXPECT_EQ(h.pc.cursor().end_line, 7);
    ASSERT_EQ(h.pc.file_outcomes().size(), 1u);
    EXPECT_EQ(describe(h.pc.file_outcomes()[0]), "NOV22.TXT: not written: " + c.why);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, CloneFailureTest,
    ::testing::Values(
        FailureCase{"NameHeldByADirectory", [](PcConfig&) {}, true,
                    "cannot replace: Is a directory"},
        // The current directory is gone: DOS refuses the create itself.
        FailureCase{"CreateRefused", [](PcConfig& p) { p.work_dir /= "gone"; }, false,
                    "cannot create: No such file or directory"},
        FailureCase{"FirstTextWriteFails", [](PcConfig& p) { p.file_write_fail_after_bytes = 0; },
                    false, "cannot write: the disk reported an error"},
        FailureCase{"LineEndWriteFails", [](PcConfig& p) { p.file_write_fail_after_bytes = 5; },
                    false, "cannot write: the disk reported an error"},
        FailureCase{"LastLineEndWriteFails",
                    [](PcConfig& p) { p.file_write_fail_after_bytes = 30 * 7 - 1; }, false,
                    "cannot write: the disk reported an error"},
        FailureCase{"TextWritesShort", [](PcConfig& p) { p.disk_free_bytes = 3; }, false,
                    "cannot write: the disk is full"},
        FailureCase{"LineEndWritesShort", [](PcConfig& p) { p.disk_free_bytes = 6; }, false,
                    "cannot write: the disk is full"},
        FailureCase{"LaterTextWritesShort", [](PcConfig& p) { p.disk_free_bytes = 7 * 3 + 2; },
                    false, "cannot write: the disk is full"}),
    [](const ::testing::TestParamInfo<FailureCase>& tested) { return tested.param.name; });

// A small tmpfs mounted over a temporary folder for one test; needs root.
class SmallTmpfs {
  public:
    explicit SmallTmpfs(const std::string& options) {
        mounted_ = ::mount("tmpfs", dir_.path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(dir_.path.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& path() const { return dir_.path; }
    void remount(const std::string& options) {
        ASSERT_EQ(
            ::mount("tmpfs", dir_.path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options.c_str()),
            0);
    }

  private:
    TempDir dir_;
    bool mounted_ = false;
};

// Real file systems that refuse the clone: one mounted read-only, one nearly full. The viewer
// says "DOS Write Error." and ends with code 0 as before; the file that held the name is kept
// and the outcome names the cause.
TEST(CloneOnARealDiskTest, ReadOnlyAndFullFileSystemsAreReportedAndKeepTheOldCopy) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string good_copy = "good copy\r\n";
    struct Disk {
        std::string name;
        bool read_only;
        std::string why;
    };
    for (const Disk& disk : {Disk{"read-only", true, "cannot create: Read-only file system"},
                             Disk{"full", false, "cannot write: No space left on device"}}) {
        SCOPED_TRACE(disk.name);
        SmallTmpfs fs_dir("size=64k");
        ASSERT_TRUE(fs_dir.mounted());
        fs::path clone = fs::path(fs_dir.path()) / "NOV22.TXT";
        write_text(clone, good_copy);
        if (disk.read_only) {
            fs_dir.remount("size=64k");
        } else {
            // Fill what is left, so that no byte of the clone fits.
            fs::path filler = fs::path(fs_dir.path()) / "filler";
            int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            const std::string block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            ::close(fd);
        }
        PcConfig config;
        config.work_dir = fs_dir.path();
        Harness h(numbered_lines(8000), config, named("NOV22.TXT"));
        h.pc.type_extended(scan::alt_f);
        h.pc.type_text("y");
        ASSERT_EQ(h.run(), RunOutcome::ended);
        EXPECT_EQ(h.pc.return_code(), 0);
        EXPECT_EQ(console_text(h.pc), kCloneQuestion + kWriteError);
        EXPECT_EQ(read_text(clone), good_copy);
        std::vector<std::string> left = entries(fs_dir.path());
        left.erase(std::remove(left.begin(), left.end(), "filler"), left.end());
        EXPECT_EQ(left, std::vector<std::string>{"NOV22.TXT"});
        ASSERT_EQ(h.pc.file_outcomes().size(), 1u);
        EXPECT_EQ(describe(h.pc.file_outcomes()[0]), "NOV22.TXT: not written: " + disk.why);
    }
}

}  // namespace
}  // namespace docview::testing
