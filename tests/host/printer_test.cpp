// The standard printer: which printer the setting and PATH give, files appended to per job,
// commands fed through a pipe, and every failure a failed write with a line that says why.
#include "host/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace docview::host {
namespace {

namespace fs = std::filesystem;
using Kind = PrinterTarget::Kind;

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "docview-printer-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Alive and not a zombie waiting for whoever adopted it.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    if (!std::getline(stat, fields)) return false;
    size_t state = fields.rfind(')');
    return state != std::string::npos && state + 2 < fields.size() && fields[state + 2] != 'Z';
}

bool send(Printer& printer, const std::string& text) {
    return printer.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(ResolvePrinter, SettingThenLpOnThePath) {
    TempDir bin;
    fs::path lp = bin.path / "lp";
    std::ofstream(lp) << "#!/bin/sh\n";
    fs::permissions(lp, fs::perms::owner_all);
    std::string with_lp = "/nonexistent:" + bin.path.string();

    struct Case {
        const char* setting;
        std::string search_path;
        Kind kind;
        std::string where;
    };
    const Case cases[] = {
        {nullptr, with_lp, Kind::command, "lp"},
        {nullptr, "/nonexistent", Kind::none,
         "no printer: DOCVIEW_PRINTER is not set and lp is not on PATH"},
        {"", with_lp, Kind::none, "no printer: DOCVIEW_PRINTER is empty"},
        {"|lp -d office", "/nonexistent", Kind::command, "lp -d office"},
        {"| ", with_lp, Kind::none, "no printer: DOCVIEW_PRINTER names no command after '|'"},
        {"/dev/usb/lp0", with_lp, Kind::file, "/dev/usb/lp0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_printer(c.setting, c.search_path.c_str()),
                  (PrinterTarget{c.kind, c.where}))
            << (c.setting ? c.setting : "(unset)") << " " << c.search_path;
    }
    // A file named lp that may not be run is no printer.
    fs::permissions(lp, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(resolve_printer(nullptr, with_lp.c_str()).kind, Kind::none);
}

TEST(Printer, FileIsAppendedToJobAfterJob) {
    TempDir dir;
    fs::path out = dir.path / "printer.out";
    std::ofstream(out) << "before\n";
    Printer printer({Kind::file, out.string()});
    EXPECT_TRUE(send(printer, "one\r\n"));
    printer.end_job();
    EXPECT_TRUE(send(printer, "two\r\n"));
    printer.finish();
    EXPECT_EQ(contents(out), "before\none\r\ntwo\r\n");
    EXPECT_TRUE(printer.take_problems().empty());
}

TEST(Printer, CommandGetsTheBytesOnItsInput) {
    TempDir dir;
    fs::path out = dir.path / "piped.out";
    Printer printer({Kind::command, "cat >> '" + out.string() + "'"});
    std::string job(100000, 'x');  // more than a pipe holds
    EXPECT_TRUE(send(printer, job));
    printer.end_job();
    // Each job has a command of its own, and the first may still be writing when the second
    // starts; on a loaded machine its bytes could then land after the second job's.
    for (int tries = 0; tries < 1000 && contents(out).size() < job.size(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(send(printer, "\f\f"));
    printer.finish();
    EXPECT_EQ(contents(out), job + "\f\f");
    EXPECT_TRUE(printer.take_problems().empty());
}

TEST(Printer, FailuresAreFailedWritesWithAReason) {
    TempDir dir;
    {
        Printer printer({Kind::none, "no printer: DOCVIEW_PRINTER is empty"});
        EXPECT_FALSE(send(printer, "x"));
        EXPECT_FALSE(send(printer, "y"));
        EXPECT_EQ(printer.take_problems(),
                  std::vector<std::string>{"no printer: DOCVIEW_PRINTER is empty"});
    }
    {
        fs::path missing = dir.path / "no-such-dir" / "out";
        Printer printer({Kind::file, missing.string()});
        EXPECT_FALSE(send(printer, "x"));
        EXPECT_EQ(printer.take_problems(), std::vector<std::string>{"printer " + missing.string() +
                                                                    ": No such file or directory"});
    }
    {
        // A command that fails is reported with what it said on its standard error.
        Printer printer({Kind::command, "echo 'out of paper' >&2; exit 3"});
        // The byte may come too late for it, which is noted too.
        send(printer, "x");
        printer.finish();
        std::vector<std::string> problems = printer.take_problems();
        EXPECT_NE(std::find(problems.begin(), problems.end(),
                            "printer command 'echo 'out of paper' >&2; exit 3' "
                            "exited with status 3: out of paper"),
                  problems.end());
    }
    {
        // A command that reads nothing: the writes fail once the pipe has no reader, and so
        // does the job, although the command itself exited with success.
        Printer printer({Kind::command, "exec true"});
        std::string job(1 << 20, 'x');
        EXPECT_FALSE(send(printer, job));
        printer.finish();
        EXPECT_EQ(printer.take_problems(),
                  std::vector<std::string>{
                      "printer command 'exec true' stopped reading before the end of the job"});
    }
}

// A command that never reads would block the write for as long as it runs; the wait is the
// caller's, and when it gives up the write fails (a hang here runs into the test's time-out).
// The command's whole process group ends with the printer.
TEST(Printer, BlockedWriteGivesUpWhenTheWaitDoes) {
    TempDir dir;
    fs::path child_pid = dir.path / "child.pid";
    Printer printer({Kind::command, "sleep 1000 & echo $! > '" + child_pid.string() + "'; wait"},
                    [](int) { return false; });
    std::string job(1 << 20, 'x');
    EXPECT_FALSE(send(printer, job));
    for (int i = 0; i < 500 && contents(child_pid).empty(); ++i) ::usleep(10000);
    pid_t sleeper = std::stoi(contents(child_pid));
    ASSERT_TRUE(running(sleeper));
    printer.finish();
    // The signal reaches the command's child at once, but a loaded machine may take a moment to
    // run its end; a child that outlives the printer keeps running for its whole 1000 s.
    for (int i = 0; i < 500 && running(sleeper); ++i) ::usleep(10000);
    EXPECT_FALSE(running(sleeper)) << "the command's child outlived the printer";
    EXPECT_EQ(
        printer.take_problems(),
        std::vector<std::string>{"printer command 'sleep 1000 & echo $! > '" + child_pid.string() +
                                 "'; wait' was ended with the viewer, before it had the "
                                 "whole job"});
}

}  // namespace
}  // namespace docview::host
