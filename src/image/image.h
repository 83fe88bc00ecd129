// The document image that every build carries: a 64-byte DOS executable header, then the image
// (entry jump, header values, help box, viewer area, line records). Opening a build checks every
// invariant of the layout, so the viewer can walk records without further tests. Making a build,
// the native trailer and reading from disk have headers of their own beside this one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/expected.h"
#include "viewer_area_layout.h"

namespace docview {

// The size fields of the executable header, in file offsets, and their units.
inline constexpr size_t kExeHeaderBytes = 64;
inline constexpr size_t kExeLastPageBytesOffset = 0x02;
inline constexpr size_t kExePageCountOffset = 0x04;
inline constexpr size_t kExeMinExtraParagraphsOffset = 0x0A;
inline constexpr size_t kExePageBytes = 512;
inline constexpr size_t kParagraphBytes = 16;

// Layout of a build, in image offsets (file offset minus the 64-byte executable header).
inline constexpr size_t kLineCountOffset = 0x003;
inline constexpr size_t kTextAttrOffset = 0x005;
inline constexpr size_t kStatusAttrOffset = 0x006;
inline constexpr size_t kEmphasisOffset = 0x007;
inline constexpr size_t kReservedOffset = 0x00D;
inline constexpr size_t kSourceNameOffset = 0x01F;
inline constexpr size_t kSourceNameBytes = 11;
inline constexpr size_t kHelpTextOffset = 0x02A;
inline constexpr size_t kHelpTextBytes = 656;
inline constexpr size_t kHelpLines = 16;
inline constexpr size_t kHelpLineChars = 39;
// kViewerAreaOffset, kViewerAreaBytes, kViewerEntryOffset and kImageLoadOffset are generated.
inline constexpr size_t kFirstRecordOffset = kViewerAreaOffset + kViewerAreaBytes;
static_assert(kFirstRecordOffset == 0xFD3, "stored builds keep their records where they are");
inline constexpr size_t kMaxRecordLength = 254;
// The viewer compares line numbers as signed 16-bit values, so a build holds fewer than 32,768
// lines. Records of length 0 would otherwise let some 60,000 lines fit in the segment.
inline constexpr size_t kMaxLineCount = 32767;
inline constexpr size_t kLineScratchBytes = 128;
// The image runs at offset 0x100 of a 64 KB segment whose top 2 bytes hold the stack start.
inline constexpr size_t kSegmentBytes = 0x10000;
inline constexpr size_t kStackReserveBytes = 0x400;
// The largest image that leaves room for the program segment prefix below it and the stack above.
inline constexpr size_t kMaxImageBytes = kSegmentBytes - kImageLoadOffset - kStackReserveBytes;
// The most bytes of line records a build holds (60,205): each line costs its bytes plus one.
inline constexpr size_t kMaxTextBytes = kMaxImageBytes - kFirstRecordOffset;
// The largest build file: the executable header and the largest image.
inline constexpr size_t kMaxBuildFileBytes = kExeHeaderBytes + kMaxImageBytes;

struct EmphasisMark {
    uint8_t attr = 0;
    uint8_t mark = 0;
};

// One line of the document where it lies in the image.
struct LineRecord {
    uint8_t length = 0;
    const uint8_t* text = nullptr;
    // The record that follows this one.
    const uint8_t* next() const { return text + length; }
};

// The size fields of a build's executable header, as stored.
struct ExeSizes {
    size_t last_page_bytes = 0;  // file size mod 512
    size_t page_count = 0;       // 512-byte pages, the last one counted whole
    size_t min_extra_paragraphs = 0;
    // The file size that the two page fields give.
    size_t file_bytes() const {
        return last_page_bytes == 0 ? page_count * kExePageBytes
                                    : (page_count - 1) * kExePageBytes + last_page_bytes;
    }
};

struct OpenedBuild;

// A build that has passed every check; the viewer's read-only document for the whole run.
class DocumentImage {
  public:
    DocumentImage() = default;

    const std::vector<uint8_t>& file_bytes() const { return file_; }
    const uint8_t* image() const { return file_.data() + kExeHeaderBytes; }
    size_t image_size() const { return file_.size() - kExeHeaderBytes; }

    uint16_t line_count() const { return read_u16(kLineCountOffset); }
    uint8_t text_attr() const { return image()[kTextAttrOffset]; }
    uint8_t status_attr() const { return image()[kStatusAttrOffset]; }
    EmphasisMark emphasis(int i) const {
        const uint8_t* p = image() + kEmphasisOffset + 2 * static_cast<size_t>(i);
        return {p[0], p[1]};
    }
    // The name up to its NUL, as stored.
    std::string source_name() const;
    const uint8_t* help_text() const { return image() + kHelpTextOffset; }
    const uint8_t* first_record() const { return image() + kFirstRecordOffset; }
    ExeSizes exe_sizes() const {
        return {file_u16(kExeLastPageBytesOffset), file_u16(kExePageCountOffset),
                file_u16(kExeMinExtraParagraphsOffset)};
    }

  private:
    friend Expected<OpenedBuild> open_build(std::vector<uint8_t> file,
                                            const std::string& file_name);
    uint16_t read_u16(size_t image_offset) const {
        return file_u16(kExeHeaderBytes + image_offset);
    }
    uint16_t file_u16(size_t file_offset) const {
        return static_cast<uint16_t>(file_[file_offset] | (file_[file_offset + 1] << 8));
    }
    std::vector<uint8_t> file_;
};

// A build opened, and where it was found.
struct OpenedBuild {
    DocumentImage document;
    bool native = false;  // the build was found at the end of a native viewer executable
};

// Checks a whole build file (executable header, image layout, every record) and keeps it. The
// error is one line naming the file and the fault.
Expected<OpenedBuild> open_build(std::vector<uint8_t> file, const std::string& file_name);
// Record n, 1-based (1 <= n <= line_count), walked from the first record.
LineRecord locate_line(const DocumentImage& doc, uint16_t n);
// Record n, 1-based, reached from the record at `first` by stepping over n - 1 records.
LineRecord locate_record(const uint8_t* first, uint16_t n);
// The record stored right after `record`.
inline LineRecord next_record(const LineRecord& record) {
    const uint8_t* p = record.next();
    return {p[0], p + 1};
}
// Writes the record with each TAB as exactly eight blanks; returns the expanded length (0-128).
uint8_t expand_tabs(const LineRecord& record, std::array<uint8_t, kLineScratchBytes>& line_scratch);

// Whether `name` is a bare DOS file name (8.3, no drive, no directory, not "." or "..").
bool is_bare_dos_name(const std::string& name);
// The name as DOS keeps it in a directory: a to z in upper case, every other byte as it is.
std::string dos_upper_case(std::string_view name);

// A name from a build or a program, fit to stand in quotes on one line of a message: bytes
// outside printable ASCII, the quote and the backslash as \xNN, so that no name can end the
// quotes or send control sequences to a terminal.
std::string printable_name(std::string_view name);

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG, as setlocale reads them) has the UTF-8
// character set, as the terminal that shows the messages then has: messages, and the terminal
// front end's glyphs, are sent as UTF-8 only then. The program's own locale is neither read nor
// set: docpack matches its chapter patterns in the C locale.
bool user_locale_is_utf8();

// A line of a message as a terminal may show it: printable UTF-8 as it is; any other byte, a
// control character (C0, DEL, C1 as U+0080-U+009F) and the marks that reorder or hide text as
// \xNN for each of its bytes. Without a UTF-8 locale every byte outside ASCII is \xNN too: a
// terminal of an 8-bit character set would show UTF-8 as other characters, and may take a byte
// of one (0x9B in U+00DB) as a C1 control. Every line either program writes to stderr goes
// through it, so that no file name, value or text from another program can act on the terminal.
std::string printable_message(std::string_view text);

}  // namespace docview
