// The DOS program that every build carries, run under emulation against the C++ viewer: seeded
// random scripts of keys and mouse actions over the sample and edge-case documents must leave
// both simulated PCs the same after every key; and the emulator's own limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/core.h"
#include "dos/scripted_pair.h"
#include "image/cp437.h"
#include "platform/emulated_pc.h"
#include "support/harness.h"

// Unicorn 2.0.1 keeps a small code bitmap per translated page that it never frees; it is the
// library's, not the viewer's, and must not fail the test binary under LeakSanitizer.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libunicorn.so\n";
}

namespace docview::testing {
namespace {

// The sample document of the repository, its UTF-8 lines turned into code page 437.
std::vector<std::string> sample_lines() {
    std::filesystem::path path =
        std::filesystem::path(__FILE__).parent_path() / "../../samples/sample.txt";
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_FALSE(text.empty()) << path;
    std::vector<std::string> lines(1);
    for (size_t pos = 0; pos < text.size();) {
        if (text[pos] == '\n') {
            lines.emplace_back();
            ++pos;
            continue;
        }
        std::optional<char32_t> ch = utf8_decode(text, pos);
        if (!ch) break;
        lines.back().push_back(static_cast<char>(unicode_to_cp437(*ch).value_or('?')));
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

// A daily reading as the shipped documents hold it: the date heading, blank lines, chapter
// headings of TAB, blank, NUL and title, verses behind a TAB.
std::vector<std::string> reading_lines(int count) {
    std::vector<std::string> lines = {"\t\t\t\t  November 22", " ", " ", " "};
    int chapter = 0;
    int verse = 0;
    while (static_cast<int>(lines.size()) < count - 1) {
        if (verse == 0) {
            lines.push_back(std::string("\t \0Matthew  ", 12) + std::to_string(++chapter));
        }
        lines.push_back("\t" + std::to_string(++verse) + " And he said unto them, Go ye Son " +
                        std::to_string(lines.size()));
        if (verse == 90) {
            lines.push_back(" ");
            verse = 0;
        }
    }
    lines.push_back(" ");
    return lines;
}

// Marks paired and unpaired, within and across lines and pages; 0xFF for F3; an empty record.
std::vector<std::string> marked_lines() {
    std::vector<std::string> lines = numbered_lines(60);
    lines[0] = "open \xE0 never closed";
    lines[2] = "pair \xE1inside\xE1 out \xE2third\xE2 done";
    lines[5] =
        "\t\xE0"
        "bold\xE0 then the Son and \xFF marker";
    lines[6] = "";
    lines[7] = std::string("\0\0heading at col 0", 17);
    lines[8] = std::string("\t \0Second  2", 12);
    lines[23] = "closing \xE0 on the next page";
    lines[30] = "\xE2\xE2\xE2 son \xE1 son";
    lines[47] = "\xFF\t\xFF";
    return lines;
}

// Wide lines: 79, 80 and 100 stored bytes, TABs up to 128 cells, a wide last row.
std::vector<std::string> wide_lines() {
    std::vector<std::string> lines = numbered_lines(50);
    lines[0] = std::string(79, 'a');
    lines[1] = std::string(80, 'b');
    lines[2] = std::string(100, 'c') + "Son";
    lines[3] = "xy";
    lines[4] = std::string(16, '\t');
    lines[5] = "\t\t\t\t\t\t\t\t\t\t" + std::string(40, 'd') + "Son";
    lines[10] = std::string(128, 'e');
    lines[23] = std::string(15, '\t') + "12345678";
    lines[47] = std::string(120, 'f') +
                "Son\xE0"
                "x";
    return lines;
}

// Short lines far past 256 pages: page numbers wrap, and matches lie beyond line 6,143.
std::vector<std::string> long_lines() {
    std::vector<std::string> lines(7000, "z");
    lines[0] = "first";
    lines[6130] = "Son near the wrap";
    lines[6150] = "Son beyond 256 pages";
    lines[6999] = std::string("\0end", 4);
    return lines;
}

struct Fixture {
    const char* name;
    std::vector<std::string> (*lines)();
    BuildContents contents;
    int scripts;
};

BuildContents odd_header() {
    BuildContents contents;
    contents.text_attr = 0x70;
    contents.status_attr = 0x31;  // bit 3 clear: the highlight differs from the status line
    // A mark equal to TAB acts as TAB; of two pairs with the same mark the first acts.
    contents.emphasis = {{{0x4F, 0xE0}, {0x2E, 0x09}, {0x1F, 0xE0}}};
    contents.source_name = "ODD";
    return contents;
}

const Fixture kFixtures[] = {
    {"sample", sample_lines, {}, 700},
    {"reading377", [] { return reading_lines(377); }, {}, 500},
    {"reading20", [] { return reading_lines(20); }, {}, 400},
    {"marks", marked_lines, {}, 400},
    {"marks_odd_header", marked_lines, odd_header(), 300},
    {"wide", wide_lines, {}, 400},
    {"beyond_256_pages", long_lines, {}, 60},
};

void PrintTo(const Fixture& fixture, std::ostream* os) {
    *os << fixture.name;
}

class DosDifferential : public ::testing::TestWithParam<Fixture> {};

TEST_P(DosDifferential, EveryKeyLeavesBothMachinesAlike) {
    const Fixture& fixture = GetParam();
    BuildContents contents = fixture.contents;
    if (contents.source_name.empty()) contents.source_name = "NOV22.TXT";
    DocumentImage doc = make_document(fixture.lines(), contents);
    int failures = 0;
    for (int seed = 0; seed < fixture.scripts && failures < 3; ++seed) {
        std::mt19937 rng(static_cast<uint32_t>(seed * 7919 + 17));
        PcConfig config = random_config(rng);
        Script script = random_script(rng, doc, std::uniform_int_distribution<int>(5, 45)(rng));
        Files files;
        if (seed % 5 == 0) files[doc.source_name()] = {'o', 'l', 'd'};
        Recording cpp = record_run(Runner::cpp_viewer, doc, config, script, files);
        Recording dos = record_run(Runner::dos_program, doc, config, script, files);
        std::string difference = first_difference(cpp, dos, script);
        if (!difference.empty()) {
            ++failures;
            ADD_FAILURE() << fixture.name << " seed " << seed << ", tail \"" << config.command_tail
                          << "\": " << difference;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, DosDifferential, ::testing::ValuesIn(kFixtures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A build whose viewer area holds `code` at the entry point instead of the viewer.
DocumentImage build_running(const std::vector<uint8_t>& code) {
    BuildContents contents;
    contents.lines = {"x"};
    contents.source_name = "X.TXT";
    auto made = make_build(contents);
    EXPECT_TRUE(made.has_value()) << made.error();
    std::copy(code.begin(), code.end(), made->begin() + kExeHeaderBytes + kViewerEntryOffset);
    auto opened = open_build(*made, "patched.exe");
    EXPECT_TRUE(opened.has_value()) << opened.error();
    return opened->document;
}

TEST(EmulatedPc, ARunawayProgramFailsAtTheInstructionBound) {
    DocumentImage doc = build_running({0xEB, 0xFE});  // JMP $
    SimPc pc;
    uint64_t executed = 0;
    try {
        run_dos_program(pc, doc, 10'000, &executed);
        FAIL() << "the runaway was not stopped";
    } catch (const EmulationFault& fault) {
        EXPECT_NE(std::string(fault.what()).find("more than 10000 instructions"), std::string::npos)
            << fault.what();
        // Named where it spins: the viewer's entry point.
        EXPECT_NE(std::string(fault.what()).find("at 0FA0:061B"), std::string::npos)
            << fault.what();
    }
    // The entry jump and 9,999 jumps ran; the one that passed the bound did not.
    EXPECT_EQ(executed, 10'000u);
}

// The bound counts the instructions since the program last read a key: a long run that keeps
// reading keys is no runaway, and one that keeps calling another service is one.
TEST(EmulatedPc, TheRunawayBoundCountsFromTheLastKeyRead) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        bool runaway;
        uint64_t executed;  // with the entry jump, when it ends
    };
    const Case cases[] = {
        // MOV CX,20000; again: MOV AH,08h; INT 21h; LOOP again; MOV AX,4C00h; INT 21h
        {"reads a key every third instruction",
         {0xB9, 0x20, 0x4E, 0xB4, 0x08, 0xCD, 0x21, 0xE2, 0xFA, 0xB8, 0x00, 0x4C, 0xCD, 0x21},
         false,
         1 + 1 + 20'000 * 3 + 2},
        // again: INT 11h; JMP again
        {"asks for the equipment list for ever", {0xCD, 0x11, 0xEB, 0xFC}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentImage doc = build_running(c.code);
        SimPc pc;
        pc.type_text(std::string(20'000, 'k'));
        uint64_t executed = 0;
        if (c.runaway) {
            EXPECT_THROW(run_dos_program(pc, doc, 10'000, &executed), EmulationFault);
            EXPECT_EQ(executed, 10'000u);
        } else {
            EXPECT_EQ(run_dos_program(pc, doc, 10'000, &executed), RunOutcome::ended);
            EXPECT_EQ(pc.return_code(), 0);
            EXPECT_EQ(executed, c.executed);
        }
    }
}

// The most a program may write of a build to a file or the printer is what the viewer itself ever
// writes: each line at its wider form, TABs expanded (eight blanks each) or as stored, with CR LF,
// and the two form feeds that end a hard copy.
TEST(EmulatedPc, TheMostViewerOutputIsEveryLineAtItsWidestWithItsLineEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        uint64_t bytes;
    };
    const Case cases[] = {
        {"one plain line", {"one line"}, 8 + 2 + 2},
        {"a TAB, an empty line, a short one", {"a\tb", "", "x"}, (10 + 2) + 2 + (1 + 2) + 2},
        {"sixteen TABs", {std::string(16, '\t')}, 128 + 2 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildContents contents;
        contents.lines = c.lines;
        contents.source_name = "X.TXT";
        auto made = make_build(contents);
        ASSERT_TRUE(made.has_value()) << made.error();
        auto opened = open_build(*made, "x.exe");
        ASSERT_TRUE(opened.has_value()) << opened.error();
        EXPECT_EQ(most_viewer_output_bytes(opened->document), c.bytes);
    }
}

// The emulation runs in slices of about a million instructions: across their seams no
// instruction is lost or run twice, and every one is counted once.
TEST(EmulatedPc, SlicesJoinWithoutLosingOrRepeatingAnInstruction) {
    // MOV BX,20; XOR AX,AX; XOR DX,DX
    // outer: XOR CX,CX; inner: ADD AX,1; ADC DX,0; LOOP inner; DEC BX; JNZ outer
    // CMP DX,20; JNE bad; TEST AX,AX; JNE bad; MOV AX,4C00h; INT 21h; bad: MOV AX,4C01h; INT 21h
    DocumentImage doc = build_running({0xBB, 0x14, 0x00, 0x31, 0xC0, 0x31, 0xD2, 0x31, 0xC9, 0x05,
                                       0x01, 0x00, 0x83, 0xD2, 0x00, 0xE2, 0xF8, 0x4B, 0x75, 0xF3,
                                       0x83, 0xFA, 0x14, 0x75, 0x09, 0x85, 0xC0, 0x75, 0x05, 0xB8,
                                       0x00, 0x4C, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21});
    SimPc pc;
    uint64_t executed = 0;
    EXPECT_EQ(run_dos_program(pc, doc, kRunawayInstructions, &executed), RunOutcome::ended);
    EXPECT_EQ(pc.return_code(), 0) << "DX:AX did not count 20 x 65,536 additions";
    EXPECT_EQ(executed, 1u + 3u + 20u * (1 + 65'536 * 3 + 2) + 6u);  // from the entry jump
}

// Between slices the run asks whether to go on: a program that never calls a service still
// ends soon after the answer turns to no.
TEST(EmulatedPc, ARequestToEndStopsAProgramThatNeverCallsAService) {
    DocumentImage doc = build_running({0xEB, 0xFE});  // JMP $
    SimPc pc;
    int asked = 0;
    DosRunOptions options;
    options.stop_requested = [&] { return ++asked == 3; };
    DosRunReport report;
    EXPECT_THROW(run_dos_program(pc, doc, options, &report), EmulationStopped);
    EXPECT_EQ(asked, 3);
    EXPECT_GT(report.instructions, 2'000'000u);
    EXPECT_LT(report.instructions, 4'000'000u);
}

// Services the viewer never calls are faults, named, with nothing written: among them DOS's
// print of a $-terminated string (09h), which would otherwise be a second way to the console.
TEST(EmulatedPc, AServiceTheMachineDoesNotOfferIsAFault) {
    const struct {
        const char* named;
        std::vector<uint8_t> code;
    } kCases[] = {
        {"INT 16h is not", {0xB4, 0x00, 0xCD, 0x16}},  // MOV AH,0; INT 16h
        // MOV AH,09h; MOV DX,0622h (the text after the code); INT 21h; ESC "]0;owned" BEL "$"
        {"INT 21h function 09h is not",
         {0xB4, 0x09, 0xBA, 0x22, 0x06, 0xCD, 0x21, 0x1B, ']', '0', ';', 'o', 'w', 'n', 'e', 'd',
          0x07, '$'}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.named);
        SimPc pc;
        try {
            run_dos_program(pc, build_running(c.code), 10'000);
            ADD_FAILURE() << "the service was given";
        } catch (const EmulationFault& fault) {
            EXPECT_NE(std::string(fault.what()).find(c.named), std::string::npos) << fault.what();
        }
        EXPECT_TRUE(pc.console_output().empty());
    }
}

TEST(EmulatedPc, TerminationUnwindsWithItsReturnCodeAndRegistersPassBothWays) {
    // INT 11h, then AH := 4Ch and INT 21h: the return code is the equipment list's low byte,
    // which the machine put into AL.
    DocumentImage doc = build_running({0xCD, 0x11, 0xB4, 0x4C, 0xCD, 0x21});
    PcConfig config;
    config.equipment_video_bits = 3;
    SimPc pc(config);
    EXPECT_EQ(run_dos_program(pc, doc, 10'000), RunOutcome::ended);
    EXPECT_EQ(pc.return_code(), static_cast<uint8_t>(pc.equipment_list() & 0xFF));
}

TEST(EmulatedPc, WaitingForInputThatNeverComesEndsTheRun) {
    DocumentImage doc = make_document(numbered_lines(30));
    SimPc pc;
    pc.type_extended(0x51);
    uint64_t executed = 0;
    EXPECT_EQ(run_dos_program(pc, doc, 100'000'000, &executed), RunOutcome::input_exhausted);
    EXPECT_FALSE(pc.ended());
    EXPECT_EQ(pc.screen().text_at(0, 0, 5), "L0024");
    EXPECT_GT(executed, 0u);
}

// --- Confinement -------------------------------------------------------------------------------

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// tests/dos/hostile/create_file.asm as nasm assembled it, its file name replaced by `name`.
std::vector<uint8_t> create_file_program(const std::string& name) {
    std::vector<uint8_t> code =
        file_bytes(std::filesystem::path(DOCVIEW_HOSTILE_DIR) / "create_file.bin");
    const std::string shipped(".bashrc\0", 8);
    auto at = std::search(code.begin(), code.end(), shipped.begin(), shipped.end());
    EXPECT_NE(at, code.end()) << "create_file.bin holds no \".bashrc\"";
    EXPECT_LT(name.size(), 16u);
    if (at == code.end()) return code;
    std::fill_n(at, 16, 0);
    std::copy(name.begin(), name.end(), at);
    return code;
}

// The program may create the file the viewer's clone writes, the build's source name (here
// X.TXT) and nothing else; every other create is refused with carry and error 5, which the
// program gives back as its return code.
TEST(EmulatedPc, OnlyTheCloneFileMayBeCreated) {
    const struct {
        std::string asked;
        uint8_t return_code;
        const char* created;  // the file that holds the program's line afterwards, if any
    } kCases[] = {
        {".bashrc", 5, nullptr},
        {"Y.TXT", 5, nullptr},
        {"X.TX", 5, nullptr},
        {"../X.TXT", 5, nullptr},
        {"X.TXT", 0, "X.TXT"},
        {"x.txt", 0, "X.TXT"},  // DOS names know no case: the same file, named as stored
    };
    const std::vector<uint8_t> line = {'e', 'c', 'h', 'o', ' ', 'o', 'w', 'n', 'e', 'd', '\n'};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.asked);
        TempDir dir;
        PcConfig config;
        config.work_dir = dir.path;
        SimPc pc(config);
        DosRunReport report;
        EXPECT_EQ(run_dos_program(pc, build_running(create_file_program(c.asked)), {}, &report),
                  RunOutcome::ended);
        EXPECT_EQ(pc.return_code(), c.return_code);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
            names.push_back(entry.path().filename().string());
        }
        if (c.created != nullptr) {
            EXPECT_EQ(names, std::vector<std::string>{c.created});
            EXPECT_EQ(file_bytes(std::filesystem::path(dir.path) / c.created), line);
            EXPECT_TRUE(report.refused.empty());
        } else {
            EXPECT_TRUE(names.empty()) << names.front();
            EXPECT_EQ(report.refused, std::vector<std::string>{"create \"" + c.asked + "\""});
        }
    }
}

// A program that is stopped, or fails, while the file it created is still open leaves no
// temporary file behind: the process may end by a signal right after.
TEST(EmulatedPc, AProgramEndedWithItsFileOpenLeavesNoTemporaryFile) {
    // MOV AH,3Ch; XOR CX,CX; MOV DX,0626h ("X.TXT" after the code); INT 21h; JMP $
    DocumentImage doc = build_running({0xB4, 0x3C, 0x31, 0xC9, 0xBA, 0x26, 0x06, 0xCD, 0x21, 0xEB,
                                       0xFE, 'X', '.', 'T', 'X', 'T', 0});
    for (bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped from outside" : "a runaway");
        TempDir dir;
        PcConfig config;
        config.work_dir = dir.path;
        SimPc pc(config);
        DosRunOptions options;
        if (stopped) {
            options.stop_requested = [] { return true; };
            EXPECT_THROW(run_dos_program(pc, doc, options), EmulationStopped);
        } else {
            options.max_instructions_between_services = 10'000;
            EXPECT_THROW(run_dos_program(pc, doc, options), EmulationFault);
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    }
}

// The other creates DOS offers are refused too; the summary names what was refused, each name
// made safe for a terminal, and what the program may create.
TEST(EmulatedPc, OtherCreatesAreRefusedAndSummarised) {
    // Names from the command tail of the program segment prefix, from its length byte (80h)
    // and from its first character (81h):
    // MOV AH,5Bh; MOV DX,0080h; INT 21h; PUSH AX; MOV AX,6C00h; MOV SI,0081h; INT 21h;
    // POP AX; MOV AH,4Ch; INT 21h
    DocumentImage doc =
        build_running({0xB4, 0x5B, 0xBA, 0x80, 0x00, 0xCD, 0x21, 0x50, 0xB8, 0x00, 0x6C,
                       0xBE, 0x81, 0x00, 0xCD, 0x21, 0x58, 0xB4, 0x4C, 0xCD, 0x21});
    TempDir dir;
    PcConfig config;
    config.work_dir = dir.path;
    config.command_tail = "\x1b[2J";  // a terminal's clear-screen sequence
    SimPc pc(config);
    DosRunReport report;
    EXPECT_EQ(run_dos_program(pc, doc, {}, &report), RunOutcome::ended);
    EXPECT_EQ(pc.return_code(), 5);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    EXPECT_EQ(refusal_summary(report, doc),
              "refused the DOS program's request to create \"\\x04\\x1B[2J\\x0D\" and create "
              "\"\\x1B[2J\\x0D\" (it may create only X.TXT in the current directory)");
}

// --- On DOS itself -------------------------------------------------------------------------------

bool on_path(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The build on DOSBox: keys put into the BIOS keyboard buffer by KEYS.COM (dos/keys.asm), then a
// clone (Alt-F, y, Esc), then the usage error redirected to a file. Both must equal what the
// C++ viewer gives on the simulated PC.
TEST(DosBox, CloneAndUsageErrorEqualTheCppViewers) {
    if (!on_path("dosbox") || !on_path("nasm")) GTEST_SKIP() << "dosbox or nasm not installed";
    DocumentImage doc = make_document(sample_lines(), [] {
        BuildContents contents;
        contents.source_name = "NOV22.TXT";
        return contents;
    }());
    TempDir dos_dir;
    const std::filesystem::path dir = dos_dir.path;
    {
        std::ofstream out(dir / "BUILD.EXE", std::ios::binary);
        out.write(reinterpret_cast<const char*>(doc.file_bytes().data()),
                  static_cast<std::streamsize>(doc.file_bytes().size()));
    }
    const std::filesystem::path keys_source =
        std::filesystem::path(__FILE__).parent_path() / "../../dos/keys.asm";
    ASSERT_EQ(std::system(("nasm -f bin -o '" + (dir / "KEYS.COM").string() + "' '" +
                           keys_source.string() + "'")
                              .c_str()),
              0);
    const std::string command =
        "cd '" + dir.string() +
        "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -noconsole"
        " -c 'mount c .' -c 'c:' -c 'KEYS.COM 2100 1579 011B' -c 'BUILD.EXE'"
        " -c 'BUILD.EXE /x > USAGE.TXT' -c 'exit' > dosbox.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "see " << dir / "dosbox.log";

    TempDir cpp_dir;
    PcConfig clone_config;
    clone_config.work_dir = cpp_dir.path;
    SimPc clone_pc(clone_config);
    clone_pc.type_extended(0x21);
    clone_pc.type_text("y\x1B");
    Viewer clone_viewer(doc, clone_pc);
    clone_pc.run([&] { viewer_main(clone_viewer); });
    const std::vector<uint8_t> expected_clone =
        file_bytes(std::filesystem::path(cpp_dir.path) / "NOV22.TXT");
    ASSERT_FALSE(expected_clone.empty());
    EXPECT_EQ(file_bytes(dir / "NOV22.TXT"), expected_clone);

    PcConfig usage_config;
    usage_config.command_tail = " /x";
    SimPc usage_pc(usage_config);
    Viewer usage_viewer(doc, usage_pc);
    usage_pc.run([&] { viewer_main(usage_viewer); });
    EXPECT_EQ(file_bytes(dir / "USAGE.TXT"), usage_pc.console_output());
}

}  // namespace
}  // namespace docview::testing
