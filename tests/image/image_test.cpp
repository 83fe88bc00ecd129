// The document image: damaged builds refused with the right fault, the line primitives on the
// records of a build, the layout that make_build lays down, and the native form.
#include "image/image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "image/build_file.h"
#include "image/make_build.h"
#include "image/native_trailer.h"
#include "image/reader_text.h"
#include "support/harness.h"

namespace docview {
namespace {

using Bytes = std::vector<uint8_t>;

// Attributes and emphasis marks keep the defaults of BuildContents. The lines and the name must be
// ones that make_build accepts, since the result is dereferenced here.
Bytes build_of(const std::vector<std::string>& lines, std::string name = "NOV22.TXT") {
    BuildContents contents;
    contents.lines = lines;
    contents.source_name = std::move(name);
    auto made = make_build(contents);
    EXPECT_TRUE(made.has_value()) << made.error();
    return *made;
}

// Header and image numbers are stored low byte first: the bytes 0x32 0x00 read as 50. The caller
// keeps offset + 1 inside the file.
uint16_t get16(const Bytes& file, size_t offset) {
    return static_cast<uint16_t>(file[offset] | file[offset + 1] << 8);
}

// Only the low 16 bits of value are kept, so a test can store any 16-bit number, whether or not it
// is valid in that field.
void set16(Bytes& file, size_t offset, size_t value) {
    file[offset] = static_cast<uint8_t>(value & 0xFF);
    file[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Makes the three size-dependent header fields agree with the file's size again.
void fix_sizes(Bytes& file) {
    // Bytes used in the last 512-byte page, 0 when that page is full. The build of kThreeLines has
    // 4146 bytes, which gives 50.
    set16(file, 0x02, file.size() % 512);
    // Pages are rounded up and the partial one counts: (4146 + 511) / 512 = 9.
    set16(file, 0x04, (file.size() + 511) / 512);
    // The image without its 64 header bytes takes (4146 - 64 + 15) / 16 = 256 paragraphs, and the
    // field asks for the other 3840, so that both make up 64 KB. A file below 64 bytes would wrap
    // the subtraction.
    set16(file, 0x0A, 4096 - (file.size() - 64 + 15) / 16);
}

// A build whose records are `records` as given (length byte included), past make_build's checks.
Bytes with_records(const Bytes& records, size_t line_count) {
    // Starting from a valid build supplies a good header, entry jump and fixed fields. The resize
    // then drops the record of "x", so that the given records begin right at the first record
    // offset.
    Bytes file = build_of({"x"});
    file.resize(kExeHeaderBytes + kFirstRecordOffset);
    file.insert(file.end(), records.begin(), records.end());
    set16(file, kExeHeaderBytes + kLineCountOffset, line_count);
    // This has to follow the insert, because the fields are worked out from the final file size.
    fix_sizes(file);
    return file;
}

// The length is stored in one byte, so it may be 255 at most. The buffer is filled whole and its
// first byte is then replaced: record(254, 'a') gives 255 bytes.
Bytes record(size_t length, uint8_t fill) {
    Bytes bytes(length + 1, fill);
    bytes[0] = static_cast<uint8_t>(length);
    return bytes;
}

// Stores `field` as the source_name field, NUL-padded to its 11 bytes.
void set_name_field(Bytes& file, std::string_view field) {
    auto at = file.begin() + kExeHeaderBytes + kSourceNameOffset;
    // Clearing first keeps the tail of the old name out of a shorter one. A field of exactly 11
    // bytes leaves no NUL at all, which one damage case relies on.
    std::fill_n(at, kSourceNameBytes, 0);
    std::copy(field.begin(), field.end(), at);
}

// The lines have 17, 1 and 10 bytes, so their records take 18 + 2 + 11 = 31 bytes. The damage
// cases below depend on this: the last length byte sits 11 bytes from the end of the file.
const std::vector<std::string> kThreeLines = {"\t\t\t\t  December 23", " ", "\tlast line"};

// The damage edits a copy of a good build in place, and fault is a piece of text that the
// resulting error message must contain.
struct DamageCase {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* fault;
};

TEST(OpenBuild, RefusesEachDamageWithItsFault) {
    const size_t count_at = kExeHeaderBytes + kLineCountOffset;
    // A length of 17 is well within a byte, but 16 TABs at 8 columns and one x make 129 columns,
    // one more than a line may have.
    Bytes tabs_129(18, 0x09);
    tabs_129[0] = 17;
    tabs_129[17] = 'x';
    // Most header cases change a single field and leave the rest valid, so the fault names that
    // field. The cases built through with_records carry matching sizes, so they get past the size
    // checks and reach the check of records, segment room or line count that they are meant for.
    const DamageCase cases[] = {
        {"truncated header", [](Bytes& f) { f.resize(100); }, "shorter than the 4115"},
        {"no MZ", [](Bytes& f) { f[0] = 'Z'; }, "\"MZ\""},
        {"last page bytes", [](Bytes& f) { set16(f, 0x02, get16(f, 0x02) + 1); }, "0x0002"},
        {"page count", [](Bytes& f) { set16(f, 0x04, get16(f, 0x04) + 1); }, "0x0004"},
        {"cut, sizes as before", [](Bytes& f) { f.pop_back(); }, "0x0002"},
        {"relocations", [](Bytes& f) { set16(f, 0x06, 1); }, "relocation entries"},
        {"header paragraphs", [](Bytes& f) { set16(f, 0x08, 2); }, "header paragraphs"},
        {"minimum extra", [](Bytes& f) { set16(f, 0x0A, get16(f, 0x0A) - 1); }, "0x000A"},
        {"maximum extra", [](Bytes& f) { set16(f, 0x0C, 0x1000); }, "0x000C"},
        {"stack segment", [](Bytes& f) { set16(f, 0x0E, 0); }, "0x000E"},
        {"stack pointer", [](Bytes& f) { set16(f, 0x10, 0xFFFC); }, "0x0010"},
        {"entry IP", [](Bytes& f) { set16(f, 0x14, 0); }, "0x0014"},
        {"entry CS", [](Bytes& f) { set16(f, 0x16, 0); }, "0x0016"},
        {"relocation table", [](Bytes& f) { set16(f, 0x18, 0x1C); }, "0x0018"},
        {"entry jump", [](Bytes& f) { f[kExeHeaderBytes + 2] = 0x06; }, "entry jump"},
        {"line_count 0", [&](Bytes& f) { set16(f, count_at, 0); }, "line_count is 0"},
        {"line_count high", [&](Bytes& f) { set16(f, count_at, 4); },
         "line_count is 4 but the file holds 3 records"},
        {"line_count low", [&](Bytes& f) { set16(f, count_at, 2); },
         "line_count is 2 but the file holds 3 records"},
        {"record past the end", [](Bytes& f) { f[f.size() - 11] = 11; },
         "record 3: length 11 runs past the end of the file"},
        {"cut in a record",
         [](Bytes& f) {
             // With the sizes corrected after the cut, the header no longer gives it away, and the
             // walk over the records has to find that the last one is a byte short.
             f.pop_back();
             fix_sizes(f);
         },
         "record 3: length 10 runs past"},
        {"length 255", [](Bytes& f) { f = with_records(record(255, 'a'), 1); },
         "record 1: length 255"},
        {"width 129", [&](Bytes& f) { f = with_records(tabs_129, 1); }, "record 1: 129 columns"},
        {"length 254, too wide", [](Bytes& f) { f = with_records(record(254, 'a'), 1); },
         "record 1: 254 columns"},
        {"beyond the segment", [](Bytes& f) { f = with_records(Bytes(0xFB00 - 0xFD3 + 1, 0), 1); },
         "no room for the stack"},
        {"32768 empty records", [](Bytes& f) { f = with_records(Bytes(32768, 0), 32768); },
         "line_count is 32768, more than the 32767 lines that the viewer can page"},
        {"name without NUL", [](Bytes& f) { set_name_field(f, "ABCDEFGH.TX"); }, "no NUL"},
        {"bytes after NUL", [](Bytes& f) { set_name_field(f, std::string_view("A.TXT\0X", 7)); },
         "after its end"},
        {"empty name", [](Bytes& f) { set_name_field(f, std::string_view("\0", 1)); },
         "\"\" is not a bare DOS"},
        {"drive in name", [](Bytes& f) { set_name_field(f, "C:NOV.TXT"); }, "\"C:NOV.TXT\""},
        {"path in name", [](Bytes& f) { set_name_field(f, "..\\A.TXT"); }, "not a bare DOS"},
        {"control byte in name", [](Bytes& f) { set_name_field(f, "A\x01.TXT"); },
         "\"A\\x01.TXT\" is not a bare DOS"},
    };
    const Bytes good = build_of(kThreeLines);
    // The undamaged build must open, or the refusals below would prove nothing about the damage.
    ASSERT_TRUE(open_build(good, "NOV22.EXE").has_value());
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case works on its own copy, so damages do not add up.
        Bytes file = good;
        c.damage(file);
        auto opened = open_build(file, "NOV22.EXE");
        EXPECT_FALSE(opened.has_value());
        // Besides the fault, the message must start with the name passed to open_build and stay on
        // one line, also when the stored source name holds a control byte, which is shown as an
        // escape such as \x01.
        EXPECT_TRUE(opened.error().starts_with("NOV22.EXE: ")) << opened.error();
        EXPECT_NE(opened.error().find(c.fault), std::string::npos) << opened.error();
        EXPECT_EQ(opened.error().find('\n'), std::string::npos) << opened.error();
    }
}

TEST(OpenBuild, RefusesEveryCutOfABuild) {
    const Bytes good = build_of(kThreeLines);
    for (size_t size = 0; size < good.size(); ++size) {
        Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(size));
        EXPECT_FALSE(open_build(cut, "cut").has_value()) << size;
        // A cut this short may lack the very header fields that fix_sizes writes, and below 64
        // bytes its subtraction would wrap.
        if (size < kExeHeaderBytes + kFirstRecordOffset) continue;
        fix_sizes(cut);  // the header now agrees, the records do not
        // The cut now ends either inside a record, which then runs past the end, or between two
        // records, where fewer are left than the line_count of 3 says.
        EXPECT_FALSE(open_build(cut, "cut").has_value()) << size;
    }
}

TEST(OpenBuild, WhatItAcceptsCanBeWalkedToTheEnd) {
    // Whatever a record byte is changed to, a build that opens must walk, record by record,
    // to exactly the end of the file with every line fitting line_scratch. A changed text byte
    // leaves the records as they were, so that build must open; a changed length byte may not.
    const Bytes good = build_of(kThreeLines);
    // The length bytes are marked from the undamaged build, because a changed length would lead
    // the walk to other places.
    std::vector<bool> is_length_byte(good.size());
    for (size_t at = kExeHeaderBytes + kFirstRecordOffset; at < good.size(); at += good[at] + 1u) {
        is_length_byte[at] = true;
    }
    for (size_t at = kExeHeaderBytes + kFirstRecordOffset; at < good.size(); ++at) {
        // 0x01 and 0x0A equal the lengths of the second and third records, so at those two length
        // bytes the file stays as it was and has to open.
        for (int value : {0x00, 0x01, 0x02, 0x09, 0x0A, 0x7F, 0x80, 0xFE, 0xFF}) {
            Bytes file = good;
            file[at] = static_cast<uint8_t>(value);
            auto opened = open_build(file, "changed");
            if (!is_length_byte[at]) {
                ASSERT_TRUE(opened.has_value()) << at << " = " << value << ": " << opened.error();
            }
            // A changed length byte may make the walk miss the end of the file or the line count.
            // Refusing is a correct outcome there, so the case is passed over.
            if (!opened.has_value()) continue;
            const DocumentImage& doc = opened->document;
            std::array<uint8_t, kLineScratchBytes> scratch;
            LineRecord last = locate_line(doc, doc.line_count());
            // next() points just past a record, so for the last line it must meet the end of the
            // file exactly, neither short of it nor beyond.
            EXPECT_EQ(last.next(), doc.file_bytes().data() + doc.file_bytes().size()) << at;
            for (uint16_t n = 1; n <= doc.line_count(); ++n) {
                LineRecord rec = locate_line(doc, n);
                size_t tabs = static_cast<size_t>(std::count(rec.text, rec.text + rec.length, 9));
                // A TAB counts as one byte in the length but fills eight columns, hence seven more
                // for each. The first line has 17 bytes with 4 TABs: 17 + 28 = 45 columns.
                EXPECT_EQ(expand_tabs(rec, scratch), rec.length + 7 * tabs) << at;
            }
        }
    }
}

TEST(OpenBuild, AcceptsTheLimitsOfARecord) {
    // 128 bytes, then 16 TABs (128 columns), then a zero-length record, an empty line. Laid out
    // in one buffer: appending one vector to another here meets a false -Warray-bounds of g++ 12
    // in Release.
    Bytes records(1 + 128 + 1 + 16 + 1, 'a');
    // The three length bytes sit at 0, at 1 + 128 = 129 and at 130 + 16 = 146, which is the last
    // byte of the buffer.
    records[0] = 128;
    records[129] = 16;
    std::fill_n(records.begin() + 130, 16, uint8_t{0x09});
    records.back() = 0;
    auto opened = open_build(with_records(records, 3), "limits");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    // An empty line is still a record of its own: it has a length byte of 0 and counts towards the
    // three lines.
    EXPECT_EQ(locate_line(opened->document, 3).length, 0);
}

// The rule is one to eight characters, then optionally a dot and one to three more. Lower case and
// much punctuation pass, while blanks, separators, wildcards, control bytes and bytes above ASCII
// do not. The name field is tighter still, which make_build checks separately.
TEST(IsBareDosName, TellsDosNamesFromOthers) {
    for (const char* name :
         {"NOV22.TXT", "A", "README", "ABCDEFGH.TXT", "nov22.txt", "A-1_$~!.{}'", "(X)@#%^&.`"}) {
        EXPECT_TRUE(is_bare_dos_name(name)) << name;
    }
    for (const char* name :
         {"",      ".",       "..",   ".TXT",  "FILE.",       "ABCDEFGHI.TXT", "A.TXTX",
          "A.B.C", "A B.TXT", "C:A",  "DIR/A", "DIR\\A",      "A*.TXT",        "A?",
          "\"A\"", "A<B",     "A>B",  "A|B",   "A+B",         "A=B",           "A;B",
          "A,B",   "A[B]",    "A\tB", "\x7F",  "\xC3\x89.TXT"}) {
        EXPECT_FALSE(is_bare_dos_name(name)) << name;
    }
}

// Errors name the line by its number from 1. "ABCDEFGH.TX" follows the 8.3 rule but has 11
// characters, and the 11-byte field must also hold a NUL.
TEST(MakeBuild, RefusesWhatBreaksTheLayout) {
    struct Case {
        std::vector<std::string> lines;
        std::string name;
        const char* fault;
    };
    const std::string tabs_129 = std::string(16, '\t') + "x";
    // 500 records of 129 bytes come to 64500 bytes, more than the segment can take, though each
    // line on its own is allowed.
    const std::vector<std::string> too_many(500, std::string(128, 'a'));
    const Case cases[] = {
        {{}, "A.TXT", "the document has no lines"},
        {{"a", "b", std::string(255, 'c')}, "A.TXT", "line 3: 255 bytes"},
        {{"a", tabs_129}, "A.TXT", "line 2: 129 columns"},
        {too_many, "A.TXT", "64 KB"},
        {std::vector<std::string>(32768, ""), "A.TXT",
         "the document has 32768 lines, more than the 32767 that the viewer can page"},
        {{"a"}, "ABCDEFGH.TX", "longer than 10 characters"},
        {{"a"}, "A/B.TXT", "not a bare DOS file name"},
        {{"a"}, "", "not a bare DOS file name"},
    };
    // The 32768 empty lines need just one byte each and would fit the segment, so it is the line
    // limit that turns them away and not the size.
    for (const Case& c : cases) {
        BuildContents contents;
        contents.lines = c.lines;
        contents.source_name = c.name;
        auto made = make_build(contents);
        EXPECT_FALSE(made.has_value()) << c.fault;
        EXPECT_NE(made.error().find(c.fault), std::string::npos) << made.error();
    }
}

// The counterpart of the refusal of 32768 lines: the highest allowed count must pass through both
// make_build and open_build.
TEST(MakeBuild, HoldsAsManyLinesAsTheViewerCanPage) {
    Bytes file = build_of(std::vector<std::string>(kMaxLineCount, ""));
    auto opened = open_build(file, "many");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(opened->document.line_count(), 32767);
}

TEST(MakeBuild, FillsTheSegmentToTheLastByte) {
    // Records of 470 lines of 127 bytes and one of 44 end the image at 0xFB00, just below the
    // program segment prefix, the stack reserve and the segment's end; one byte more is refused.
    std::vector<std::string> lines(470, std::string(127, 'a'));
    // The fixed part of 4051 bytes, 470 * 128 = 60160 bytes of records and this one of 45 add up
    // to 64256, which is 0xFB00.
    lines.emplace_back(44, 'b');
    Bytes file = build_of(lines);
    EXPECT_EQ(file.size() - kExeHeaderBytes, kSegmentBytes - kImageLoadOffset - kStackReserveBytes);
    EXPECT_TRUE(open_build(file, "full").has_value());
    // The last line grows from 44 to 45 bytes. Its width is harmless, so the refusal can come from
    // nothing but the full segment.
    lines.back().push_back('b');
    BuildContents contents;
    contents.lines = lines;
    contents.source_name = "FULL.TXT";
    EXPECT_FALSE(make_build(contents).has_value());
}

TEST(MakeBuild, LaysDownTheFixedFields) {
    BuildContents contents;
    contents.lines = kThreeLines;
    contents.source_name = "NOV22.TXT";
    contents.text_attr = 0x17;
    contents.status_attr = 0x70;
    auto made = make_build(contents);
    ASSERT_TRUE(made.has_value());
    const uint8_t* image = made->data() + kExeHeaderBytes;
    // E9 18 05 is a near jump, counted from the byte after it: 3 + 0x0518 = image offset 0x051B.
    // Then come line_count 3 in two bytes, the text and status attributes, and three pairs of an
    // attribute and its emphasis mark.
    const uint8_t expected_fixed[] = {0xE9, 0x18, 0x05, 3,    0,    0x17, 0x70,
                                      0x20, 0xE0, 0x50, 0xE1, 0x07, 0xE2};
    EXPECT_TRUE(std::equal(std::begin(expected_fixed), std::end(expected_fixed), image));
    EXPECT_TRUE(std::all_of(image + kReservedOffset, image + kSourceNameOffset,
                            [](uint8_t b) { return b == 0; }));
    // Nine characters and two NULs fill the 11 bytes, so the padding is checked along with the
    // name.
    EXPECT_EQ(std::string(image + kSourceNameOffset, image + kHelpTextOffset),
              std::string("NOV22.TXT\0\0", 11));
    EXPECT_TRUE(std::equal(viewer_area().begin(), viewer_area().end(), image + kViewerAreaOffset));
    // The rest of the 64-byte header after the relocation table field at 0x18 must be zero.
    EXPECT_TRUE(
        std::all_of(made->begin() + 0x1A, made->begin() + 0x40, [](uint8_t b) { return b == 0; }));
    auto opened = open_build(*made, "NOV22.EXE");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(opened->document.source_name(), "NOV22.TXT");
    EXPECT_EQ(opened->document.text_attr(), 0x17);
    // Emphasis entries count from 0, so index 2 is the third pair, 0x07 with the mark 0xE2.
    EXPECT_EQ(opened->document.emphasis(2).attr, 0x07);
}

TEST(Header, GivesBackFileSizeAnd4096Paragraphs) {
    // 4115 bytes of header and fixed fields and 493 bytes of records make 4608 = 9 * 512.
    const std::vector<std::string> nine_pages = {std::string(128, 'a'), std::string(128, 'b'),
                                                 std::string(128, 'c'), std::string(105, 'd')};
    // nine_pages ends on a page boundary, where the last-page field is 0, and kThreeLines ends
    // inside a page, so both branches of the size formula are used.
    for (const auto& lines : {nine_pages, kThreeLines}) {
        Bytes file = build_of(lines);
        size_t pages = get16(file, 0x04);
        size_t last = get16(file, 0x02);
        // This inverts the page fields. A last-page value of 0 means a full page: 9 * 512 = 4608.
        // Otherwise the last page counts by its used bytes, as in 8 * 512 + 50 = 4146.
        EXPECT_EQ(last == 0 ? pages * 512 : (pages - 1) * 512 + last, file.size());
        EXPECT_EQ((file.size() - 64 + 15) / 16 + get16(file, 0x0A), 4096u);
    }
    EXPECT_EQ(build_of(nine_pages).size(), 4608u);
}

TEST(LocateLine, WalksToEveryRecord) {
    const std::string wide_line(128, 'w');
    Bytes file = build_of({"first", wide_line, "last"});
    auto opened = open_build(file, "walk");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    const DocumentImage& doc = opened->document;
    LineRecord first = locate_line(doc, 1);
    // Lines count from 1, and text points past the length byte, at the first character.
    EXPECT_EQ(first.text, doc.first_record() + 1);
    EXPECT_EQ(std::string(first.text, first.text + first.length), "first");
    LineRecord second = locate_line(doc, 2);
    EXPECT_EQ(std::string(second.text, second.text + second.length), wide_line);
    LineRecord last = locate_line(doc, doc.line_count());
    EXPECT_EQ(std::string(last.text, last.text + last.length), "last");
    EXPECT_EQ(last.next(), doc.file_bytes().data() + doc.file_bytes().size());
    // Stepping from a record that was already found must lead to the same place as walking again
    // from the start.
    EXPECT_EQ(next_record(second).text, last.text);
}

TEST(LocateRecord, StepsOverARecordOf254Bytes) {
    // No build can hold so long a line (it is wider than line_scratch), but the walk itself
    // must step a full 255 bytes over it.
    Bytes records = record(254, 'a');
    records.insert(records.end(), {2, 'o', 'k'});
    // locate_record works on bare record bytes, so no image that open_build has accepted is needed
    // here.
    LineRecord second = locate_record(records.data(), 2);
    // The first record covers indexes 0 to 254, the second length byte is at 255, and its text
    // starts at 256.
    EXPECT_EQ(second.text, records.data() + 256);
    EXPECT_EQ(second.length, 2);
}

// A TAB always adds eight blanks and does not align to a tab stop: after "ab" it still adds eight,
// not six. A NUL is copied like any other byte.
TEST(ExpandTabs, TurnsEachTabIntoEightBlanks) {
    struct Case {
        std::string text;
        std::string expanded;
    };
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"\t\t\t\t  November 22", std::string(34, ' ') + "November 22"},
        {"\t " + nul + "Matthew  11", std::string(9, ' ') + nul + "Matthew  11"},
        {"ab\tc\t", "ab        c        "},
        {"", ""},
        {std::string(20, '\t'), std::string(128, ' ')},  // clamped to line_scratch
    };
    for (const Case& c : cases) {
        std::array<uint8_t, kLineScratchBytes> scratch;
        // The fill value marks untouched bytes, so a write past the returned length shows up
        // below.
        scratch.fill(0xAA);
        LineRecord rec{static_cast<uint8_t>(c.text.size()),
                       reinterpret_cast<const uint8_t*>(c.text.data())};
        // The returned length is the number of columns written, at most the 128 of the scratch
        // line. Twenty TABs would need 160 and are cut there.
        uint8_t length = expand_tabs(rec, scratch);
        EXPECT_EQ(std::string(scratch.begin(), scratch.begin() + length), c.expanded);
        // A line that fills the scratch has no byte after it to look at.
        if (length < scratch.size()) {
            EXPECT_EQ(scratch[length], 0xAA);  // nothing written beyond the line
        }
    }
}

// A help box as code page 437 decoded by the C library, one UTF-8 string per line.
std::vector<std::string> decoded_help_lines(
    const std::array<uint8_t, kHelpTextBytes>& help = shipped_help_text()) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::vector<std::string> lines;
    for (size_t i = 0; i < kHelpLines; ++i) {
        char in[kHelpLineChars];
        // Each stored line is followed by CR and LF, so the step is 39 + 2 = 41 bytes while 39 are
        // copied.
        std::copy_n(help.begin() + static_cast<ptrdiff_t>(i * (kHelpLineChars + 2)), kHelpLineChars,
                    in);
        // A character of this code page takes at most three bytes in UTF-8, so 39 of them need no
        // more than 117.
        char out[256];
        char* in_p = in;
        char* out_p = out;
        size_t in_left = sizeof in;
        size_t out_left = sizeof out;
        EXPECT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<size_t>(-1));
        // iconv leaves out_p just past the last byte it wrote, which makes it the end of the line.
        lines.emplace_back(out, out_p);
    }
    iconv_close(cd);
    return lines;
}

TEST(ShippedHelpText, IsTheSixteenLineBox) {
    const auto& help = shipped_help_text();
    for (size_t i = 0; i < kHelpLines; ++i) {
        EXPECT_EQ(help[i * 41 + 39], 0x0D) << i;
        EXPECT_EQ(help[i * 41 + 40], 0x0A) << i;
    }
    std::vector<std::string> lines = decoded_help_lines();
    EXPECT_EQ(lines[0], "┌───────────── ESC: Return ───────────┐");
    EXPECT_EQ(lines[1], "│          Help for Lumenday          │");
    EXPECT_EQ(lines[2], "├─────────────────────────────────────┤");
    EXPECT_EQ(lines[13], "│ Alt-H :  Send Scriptures to Printer │");
    EXPECT_EQ(lines[15], "└─────────────────────────────────────┘");
    for (size_t i = 3; i <= 14; ++i) {
        EXPECT_TRUE(lines[i].starts_with("│ ") && lines[i].ends_with(" │")) << lines[i];
        // The colon is looked up in the raw bytes, where each character is one byte. In the
        // decoded line the border takes three bytes and would shift the column.
        EXPECT_EQ(help[i * 41 + 8], ':') << lines[i];
    }
}

// The box for any text keeps the shipped box's frame and key column, names no set of its own,
// and centres its title, cut to the 37 columns between the borders.
TEST(GenericHelpText, FramesTheKeysUnderTheTitle) {
    const std::vector<std::string> shipped = decoded_help_lines();
    const auto help = generic_help_text("notes");
    const std::vector<std::string> lines = decoded_help_lines(help);
    // The top edge, the rule under the title and the bottom edge do not depend on the title.
    for (size_t i : {0, 2, 15}) EXPECT_EQ(lines[i], shipped[i]) << i;
    // A title of 5 characters in 37 columns leaves 32 blanks, 16 on either side.
    EXPECT_EQ(lines[1], "│                notes                │");
    // The key lines are joined so that an entry can be looked for without fixing the line it
    // stands on.
    std::string keys;
    for (size_t i = 3; i <= 14; ++i) {
        EXPECT_TRUE(lines[i].starts_with("│ ") && lines[i].ends_with(" │")) << lines[i];
        EXPECT_EQ(help[i * 41 + 8], ':') << lines[i];
        keys += lines[i];
    }
    EXPECT_NE(keys.find("Alt-F :  Save a text copy"), std::string::npos) << keys;
    EXPECT_NE(keys.find("Alt-H :  Print "), std::string::npos) << keys;
    EXPECT_EQ(keys.find("Scriptures"), std::string::npos) << keys;

    const std::string wide(40, 'w');
    // The title is cut before it is framed, so a long one cannot push out the right border. An
    // empty title leaves a blank line within the frame.
    EXPECT_EQ(decoded_help_lines(generic_help_text(wide))[1], "│" + wide.substr(0, 37) + "│");
    EXPECT_EQ(decoded_help_lines(generic_help_text(""))[1], "│" + std::string(37, ' ') + "│");
}

TEST(NativeBuild, CarriesTheBuildAfterTheViewer) {
    // 0xCBF43926 is the well-known check value of CRC-32 for the digits 1 to 9. It pins the
    // variant, which a round trip through the same function would not.
    EXPECT_EQ(crc32(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("123456789"), 9)),
              0xCBF43926u);
    const Bytes viewer = {0x7F, 'E', 'L', 'F', 1, 2, 3};
    const Bytes build = build_of(kThreeLines);
    Bytes native = append_native_trailer(viewer, build);
    ASSERT_EQ(native.size(), viewer.size() + build.size() + kNativeTrailerBytes);
    EXPECT_TRUE(std::equal(viewer.begin(), viewer.end(), native.begin()));
    EXPECT_EQ(find_embedded_build(native), build);

    // Packing again with a native build as the viewer replaces the build it carries.
    const Bytes other = build_of({"other"});
    // The size shows that the old build and its trailer are gone, not merely hidden behind the new
    // ones.
    Bytes repacked = append_native_trailer(native, other);
    EXPECT_EQ(repacked.size(), viewer.size() + other.size() + kNativeTrailerBytes);
    EXPECT_EQ(find_embedded_build(repacked), other);

    Bytes damaged = native;
    // One flipped bit inside the carried build must be enough to make the stored checksum
    // disagree.
    damaged[viewer.size() + 100] ^= 1;
    EXPECT_EQ(find_embedded_build(damaged), std::nullopt);
    EXPECT_EQ(find_embedded_build(viewer), std::nullopt);
}

TEST(NativeBuild, IsReadFromTheEndOfTheExecutableFile) {
    testing::TempDir dir;
    const Bytes build = build_of(kThreeLines);
    auto write = [&](const std::string& name, const Bytes& bytes) {
        std::string path = dir.path + "/" + name;
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return path;
    };
    // The 70000 bytes in front are more than the largest build of 64320, so the viewer's size must
    // not count against that limit.
    EXPECT_EQ(
        read_embedded_build(write("native", append_native_trailer(Bytes(70000, 0x90), build))),
        build);
    // A file without a trailer, one too short to hold a trailer and one that does not exist all
    // give the same nullopt. This function does not tell them apart, as open_build_file does.
    EXPECT_EQ(read_embedded_build(write("plain", build)), std::nullopt);
    EXPECT_EQ(read_embedded_build(write("tiny", Bytes{1, 2})), std::nullopt);
    EXPECT_EQ(read_embedded_build(dir.path + "/missing"), std::nullopt);
}

void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The file's contents decide how it is opened. The native flag reports the form found, and
// file_bytes() is the build alone, without the viewer and the trailer around it.
TEST(OpenBuildFile, OpensPlainAndNativeBuilds) {
    testing::TempDir dir;
    const Bytes build = build_of(kThreeLines);
    const Bytes viewer = {0x7F, 'E', 'L', 'F'};
    const std::string plain = dir.path + "/NOV22.EXE";
    const std::string native = dir.path + "/nov22";
    const std::string damaged = dir.path + "/damaged";
    write_bytes(plain, build);
    write_bytes(native, append_native_trailer(viewer, build));
    Bytes bad = append_native_trailer(viewer, build);
    bad[bad.size() - 1] ^= 0xFF;  // the stored CRC no longer matches
    write_bytes(damaged, bad);

    auto from_plain = open_build_file(plain);
    ASSERT_TRUE(from_plain.has_value()) << from_plain.error();
    EXPECT_FALSE(from_plain->native);
    auto from_native = open_build_file(native);
    ASSERT_TRUE(from_native.has_value()) << from_native.error();
    EXPECT_TRUE(from_native->native);
    EXPECT_EQ(from_native->document.file_bytes(), build);

    // A trailer with a wrong checksum is reported as such and does not fall back to reading the
    // file as a plain build.
    auto from_damaged = open_build_file(damaged);
    EXPECT_FALSE(from_damaged.has_value());
    EXPECT_EQ(from_damaged.error(), damaged + ": embedded build does not match its CRC-32");
    auto missing = open_build_file(dir.path + "/none");
    EXPECT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), dir.path + "/none: cannot open: No such file or directory");
    // A directory can be opened for reading and fails at the first read, hence a message other
    // than the one for a missing file.
    auto directory = open_build_file(dir.path);
    EXPECT_FALSE(directory.has_value());
    EXPECT_TRUE(directory.error().starts_with(dir.path + ": cannot read")) << directory.error();
}

TEST(OpenBuildFile, TakesAPlainBuildEndingLikeATrailerAsPlain) {
    testing::TempDir dir;
    const std::string path = dir.path + "/X.EXE";
    // The last line ends with the trailer's mark, a length of 5 and four bytes in place of the
    // CRC. That length fits the file, so a bounds check alone would take it for a trailer. The
    // explicit count of 18 keeps the NULs in the string.
    Bytes build = build_of({"a", std::string("xxDOCVIEW1\x05\0\0\0abcd", 18)});
    write_bytes(path, build);
    auto opened = open_build_file(path);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_FALSE(opened->native);
    EXPECT_EQ(opened->document.file_bytes(), build);
}

// Bytes written into a FIFO from a thread until its reader goes away, or `bytes` run out.
class FifoWriter {
  public:
    // The thread owns the path and the bytes, so the caller's copies may go. With endless set,
    // bytes must not be empty, because a failed write is what ends that loop.
    FifoWriter(std::string path, Bytes bytes, bool endless)
        : thread_([path = std::move(path), bytes = std::move(bytes), endless] {
              // Opening a FIFO for writing waits until a reader opens it, so the thread can start
              // before the test reads.
              int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
              if (fd < 0) return;
              do {
                  size_t done = 0;
                  while (done < bytes.size()) {
                      ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
                      // Once the reader has closed its end, write fails with EPIPE, provided
                      // SIGPIPE is ignored. That is how an endless writer stops.
                      if (wrote <= 0) {
                          ::close(fd);
                          return;
                      }
                      done += static_cast<size_t>(wrote);
                  }
              } while (endless);
              ::close(fd);
          }) {}
    // The join keeps the thread from outliving its test block. It returns only after someone has
    // opened the FIFO and then either closed it or read it to the end.
    ~FifoWriter() { thread_.join(); }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

  private:
    std::thread thread_;
};

// A file of `bytes` bytes that holds `tail` at its end and takes no disk space before it.
std::string sparse_file(const std::string& path, uint64_t bytes, const Bytes& tail = {}) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    // The file is first stretched to where tail begins, and the write then brings it to its full
    // size. An empty tail writes nothing and leaves just the hole.
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes - tail.size())), 0);
    EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(bytes - tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
    return path;
}

// No file is read without a bound: a huge file is refused by its size, a native executable is
// read from its trailer, and a FIFO or a device that never ends is cut off one byte past the
// largest build.
TEST(OpenBuildFile, ReadsNoMoreThanABuildCanBe) {
    // By default the signal would end the whole test process at the first write without a reader.
    // The setting stays in force for the tests that run afterwards.
    std::signal(SIGPIPE, SIG_IGN);  // the FIFO writers see their reader go
    testing::TempDir dir;
    const Bytes build = build_of(kThreeLines);
    const uint64_t two_gib = uint64_t{2} << 30;
    const std::string larger = "larger than any build (64320 bytes at most)";

    auto huge = open_build_file(sparse_file(dir.path + "/huge", two_gib));
    EXPECT_EQ(huge.error(),
              dir.path + "/huge: 2147483648 bytes, " + larger + ", and no native build at its end");
    // An empty viewer gives just the build and its trailer, to be placed at the end of a file of 2
    // GiB.
    Bytes native_tail = append_native_trailer({}, build);
    auto native = open_build_file(sparse_file(dir.path + "/native", two_gib, native_tail));
    ASSERT_TRUE(native.has_value()) << native.error();
    EXPECT_TRUE(native->native);
    EXPECT_EQ(native->document.file_bytes(), build);
    Bytes lying_tail = native_tail;
    // The length is stored low byte first, ahead of the four CRC bytes. The true 4146 has zeros in
    // its upper two bytes, so these two make it 65535, above the limit of 64320.
    lying_tail[lying_tail.size() - 8] = 0xFF;  // a build length of 0xFF.. bytes
    lying_tail[lying_tail.size() - 7] = 0xFF;
    auto lying = open_build_file(sparse_file(dir.path + "/lying", two_gib, lying_tail));
    EXPECT_TRUE(lying.error().ends_with("native trailer gives a build of 65535 bytes, " + larger))
        << lying.error();

    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        // One round of the writer is already more than the largest build. The call must close the
        // FIFO when it gives up, or the join at the end of the block would wait forever.
        FifoWriter endless(fifo, Bytes(65536, 0), true);
        EXPECT_EQ(open_build_file(fifo).error(), fifo + ": " + larger);
    }
    {
        // The writer closes after one pass, which gives the reader its end of file, so a build
        // from a pipe of unknown size opens normally.
        FifoWriter one_build(fifo, build, false);
        auto opened = open_build_file(fifo);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        EXPECT_EQ(opened->document.file_bytes(), build);
    }
    {
        FifoWriter endless(fifo, Bytes(4096, 'x'), true);
        // The limit belongs to the caller, and the message quotes it. The writer repeats its 4096
        // bytes, so the 25th round passes 100000.
        auto read = read_file_bytes(fifo, 100000);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), fifo + ": larger than 100000 bytes");
    }

    // The zero device, made here as root is allowed to.
    const std::string zero = dir.path + "/zero";
    // The skip ends the test here, after the checks on files and FIFOs have run. Only the device
    // checks need the extra rights.
    if (::mknod(zero.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) {
        GTEST_SKIP() << "mknod needs root";
    }
    EXPECT_EQ(open_build_file(zero).error(), zero + ": " + larger);
    auto read = read_file_bytes(zero, 1 << 20);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), zero + ": larger than 1048576 bytes");
}

// The text a reader saves or prints: the code page's characters in UTF-8, TABs kept, and
// neither the chapter marker nor the emphasis marks, which the screen shows as no character.
TEST(ReaderText, IsTheShownCharactersInUtf8) {
    // The count of 10 keeps the leading NUL in the string. 0xE0, 0xE1 and 0xE2 are the default
    // emphasis marks, so they vanish from the text instead of turning into the code page's
    // letters.
    Bytes file = build_of({std::string("\0Chapter 1", 10), "a \xE0word\xE0 and \xE1more\xE1.",
                           "caf\x82\tend", "", "\xC4\xFF\xE2x"});
    auto opened = open_build(file, "NOV22.EXE");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    // Byte 0x82 becomes é, 0xC4 the line U+2500 and 0xFF the no-break space U+00A0. Each line ends
    // with a newline, the empty one and the last included.
    EXPECT_EQ(reader_text(opened->document),
              "Chapter 1\na word and more.\ncaf\u00e9\tend\n\n\u2500\u00a0x\n");
}

}  // namespace
}  // namespace docview
