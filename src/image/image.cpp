// The document image: laying a build out byte for byte, checking a build before anything walks
// its records, the two line primitives, and the native form that carries a build at the end of
// the viewer's own executable.
#include "image/image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dos_viewer_area.h"
#include "image/cp437.h"

namespace docview {
namespace {

constexpr std::array<uint8_t, 3> kEntryJump = {0xE9, 0x18, 0x05};
static_assert(kViewerEntryOffset == 3 + 0x0518, "the entry jump lands on the viewer's code");
constexpr size_t kParagraphBytes = 16;
constexpr size_t kSegmentParagraphs = kSegmentBytes / kParagraphBytes;
constexpr size_t kPageBytes = 512;
constexpr size_t kMinBuildBytes = kExeHeaderBytes + kFirstRecordOffset;
// The largest image that leaves room for the program segment prefix below it and the stack above.
constexpr size_t kMaxImageBytes = kSegmentBytes - kImageLoadOffset - kStackReserveBytes;
constexpr size_t kMaxSourceNameChars = kSourceNameBytes - 1;
constexpr size_t kTabExtraCols = 7;  // a TAB is one byte and eight columns

uint16_t get_u16(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void put_u16(std::vector<uint8_t>& bytes, size_t offset, size_t value) {
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

uint32_t get_u32(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint32_t>(get_u16(bytes, offset)) |
           static_cast<uint32_t>(get_u16(bytes, offset + 2)) << 16;
}

void append_u32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
}

std::string hex16(size_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04zX", value);
    return text;
}

// A name as it can be shown in a message: bytes outside printable ASCII as \xNN.
std::string printable(std::string_view name) {
    std::string out;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

// One value of the executable header that every build fixes.
struct HeaderField {
    size_t file_offset;
    size_t value;
    const char* meaning;
};

// The header of a build of `file_bytes` bytes. The size fields describe the file; the rest start
// the image at offset 0x100 of a 64 KB segment whose top holds the stack. The checksum, the
// overlay number and the padding after them are written as 0 but not checked, since DOS never
// reads them when it loads a program.
std::array<HeaderField, 11> expected_header(size_t file_bytes) {
    size_t image_paragraphs =
        (file_bytes - kExeHeaderBytes + kParagraphBytes - 1) / kParagraphBytes;
    return {{
        {0x02, file_bytes % kPageBytes, "bytes in the last page"},
        {0x04, (file_bytes + kPageBytes - 1) / kPageBytes, "512-byte pages"},
        {0x06, 0, "relocation entries"},
        {0x08, kExeHeaderBytes / kParagraphBytes, "header paragraphs"},
        {0x0A, kSegmentParagraphs - image_paragraphs, "minimum extra paragraphs"},
        {0x0C, 0xFFFF, "maximum extra paragraphs"},
        {0x0E, 0xFFF0, "initial stack segment"},
        {0x10, 0xFFFE, "initial stack pointer"},
        {0x14, 0x0100, "initial instruction pointer"},
        {0x16, 0xFFF0, "initial code segment"},
        {0x18, 0x0040, "relocation table offset"},
    }};
}

// What is wrong with a line of `length` bytes, or "" when it fits a record and line_scratch.
std::string line_fault(const uint8_t* text, size_t length) {
    if (length > kMaxRecordLength) {
        return std::to_string(length) + " bytes, longer than the " +
               std::to_string(kMaxRecordLength) + " a record can hold";
    }
    size_t width_cols = length + kTabExtraCols * static_cast<size_t>(std::count(text, text + length,
                                                                                uint8_t{0x09}));
    if (width_cols > kLineScratchBytes) {
        return std::to_string(width_cols) + " columns with each TAB as 8 blanks, wider than " +
               std::to_string(kLineScratchBytes);
    }
    return "";
}

// What is wrong with a source_name, or "" when it is a bare DOS name that fits its field.
std::string source_name_fault(const std::string& name) {
    if (name.size() > kMaxSourceNameChars) {
        return "source name \"" + printable(name) + "\" is longer than " +
               std::to_string(kMaxSourceNameChars) + " characters";
    }
    if (!is_bare_dos_name(name)) {
        return "source name \"" + printable(name) +
               "\" is not a bare DOS file name (8.3, no drive or directory)";
    }
    return "";
}

std::string check_source_name_field(const uint8_t* field) {
    const uint8_t* end = field + kSourceNameBytes;
    const uint8_t* nul = std::find(field, end, uint8_t{0});
    if (nul == end) return "source_name has no NUL within its 11 bytes";
    if (std::any_of(nul, end, [](uint8_t byte) { return byte != 0; })) {
        return "source_name has bytes other than NUL after its end";
    }
    return source_name_fault(std::string(field, nul));
}

// Every check of a build, in the order a reader meets the fields; "" when the build is sound.
std::string build_fault(const std::vector<uint8_t>& file) {
    if (file.size() < kMinBuildBytes) {
        return "file is " + std::to_string(file.size()) + " bytes, shorter than the " +
               std::to_string(kMinBuildBytes) + " of a build's header and fixed fields";
    }
    if (file[0] != 'M' || file[1] != 'Z') return "no \"MZ\" signature: not a DOS executable";
    size_t image_bytes = file.size() - kExeHeaderBytes;
    if (image_bytes > kMaxImageBytes) {
        return "image of " + std::to_string(image_bytes) + " bytes leaves no room for the stack " +
               "in its 64 KB segment (at most " + std::to_string(kMaxImageBytes) + ")";
    }
    for (const HeaderField& field : expected_header(file.size())) {
        size_t stored = get_u16(file, field.file_offset);
        if (stored != field.value) {
            return "executable header " + hex16(field.file_offset) + " (" + field.meaning +
                   ") is " + hex16(stored) + ", expected " + hex16(field.value);
        }
    }
    const uint8_t* image = file.data() + kExeHeaderBytes;
    if (!std::equal(kEntryJump.begin(), kEntryJump.end(), image)) {
        return "entry jump is not E9 18 05";
    }
    if (std::string fault = check_source_name_field(image + kSourceNameOffset); !fault.empty()) {
        return fault;
    }
    size_t line_count = get_u16(file, kExeHeaderBytes + kLineCountOffset);
    if (line_count == 0) return "line_count is 0";
    size_t records = 0;
    for (size_t pos = kFirstRecordOffset; pos < image_bytes;) {
        ++records;
        std::string at = "record " + std::to_string(records) + ": ";
        size_t length = image[pos];
        if (length == 0xFF) return at + "length 255, at most " + std::to_string(kMaxRecordLength);
        if (image_bytes - pos - 1 < length) {
            return at + "length " + std::to_string(length) + " runs past the end of the file";
        }
        if (std::string fault = line_fault(image + pos + 1, length); !fault.empty()) {
            return at + fault;
        }
        pos += length + 1;
    }
    if (records != line_count) {
        return "line_count is " + std::to_string(line_count) + " but the file holds " +
               std::to_string(records) + " records";
    }
    return "";
}

enum class Trailer { absent, valid, damaged };

// Looks for the native trailer at the end of `exe`; on `valid`, `build` holds the build.
Trailer inspect_trailer(const std::vector<uint8_t>& exe, std::vector<uint8_t>& build,
                        std::string& fault) {
    if (exe.size() < kNativeTrailerBytes) return Trailer::absent;
    size_t trailer = exe.size() - kNativeTrailerBytes;
    if (!std::equal(kNativeMagic.begin(), kNativeMagic.end(), exe.begin() + trailer)) {
        return Trailer::absent;
    }
    size_t length = get_u32(exe, trailer + kNativeMagic.size());
    if (length > trailer) {
        fault = "native trailer gives a build of " + std::to_string(length) +
                " bytes, more than the file holds";
        return Trailer::damaged;
    }
    std::span<const uint8_t> bytes(exe.data() + trailer - length, length);
    if (crc32(bytes) != get_u32(exe, trailer + kNativeMagic.size() + 4)) {
        fault = "embedded build does not match its CRC-32";
        return Trailer::damaged;
    }
    build.assign(bytes.begin(), bytes.end());
    return Trailer::valid;
}

std::string help_line(std::u32string_view text) {
    std::string line;
    for (char32_t ch : text) line.push_back(static_cast<char>(unicode_to_cp437(ch).value()));
    return line + "\r\n";
}

std::array<uint8_t, kHelpTextBytes> make_shipped_help_text() {
    const std::u32string blanks(10, U' ');
    const std::u32string lines[kHelpLines] = {
        U"┌───────────── ESC: Return ───────────┐",
        U"│" + blanks + U"Help for Lumenday" + blanks + U"│",
        U"├─────────────────────────────────────┤",
        U"│ F1    :  Help       (This Screen )  │",
        U"│ F2    :  Other Chapters             │",
        U"│ F3-F6 :  Not Used                   │",
        U"│ F, F7 :  Find String                │",
        U"│ R, F8 :  Repeat Find                │",
        U"│ PgUp  :  Up a Screen                │",
        U"│ PgDn  :  Down a Screen              │",
        U"│ UpKey :  Up a Line                  │",
        U"│ DnKey :  Down a Line                │",
        U"│ Alt-F :  Send Scriptures to Disk    │",
        U"│ Alt-H :  Send Scriptures to Printer │",
        U"│ (0-9) :  Jump to Page #             │",
        U"└─────────────────────────────────────┘",
    };
    std::string text;
    for (const std::u32string& line : lines) text += help_line(line);
    std::array<uint8_t, kHelpTextBytes> bytes{};
    std::copy_n(text.begin(), std::min(text.size(), bytes.size()), bytes.begin());
    return bytes;
}

}  // namespace

std::string DocumentImage::source_name() const {
    const uint8_t* field = image() + kSourceNameOffset;
    return std::string(field, std::find(field, field + kSourceNameBytes, uint8_t{0}));
}

OpenResult open_build(std::vector<uint8_t> file, const std::string& file_name) {
    OpenResult result;
    if (std::string fault = build_fault(file); !fault.empty()) {
        result.error = file_name + ": " + fault;
        return result;
    }
    result.ok = true;
    result.document.file_ = std::move(file);
    return result;
}

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    bytes.clear();
    std::array<uint8_t, 65536> chunk;
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), stream)) > 0) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
    }
    bool failed = std::ferror(stream) != 0;
    int read_errno = errno;
    std::fclose(stream);
    if (failed) error = std::string("cannot read: ") + std::strerror(read_errno);
    return !failed;
}

OpenResult open_build_file(const std::string& path) {
    OpenResult result;
    std::vector<uint8_t> file;
    if (!read_file_bytes(path, file, result.error)) {
        result.error = path + ": " + result.error;
        return result;
    }
    std::vector<uint8_t> build;
    std::string trailer_fault;
    switch (inspect_trailer(file, build, trailer_fault)) {
        case Trailer::valid:
            result = open_build(std::move(build), path + " (embedded build)");
            result.native = true;
            return result;
        case Trailer::damaged:
            // A plain build whose last line happens to end in the magic is still a plain build.
            result = open_build(file, path);
            if (!result.ok) result.error = path + ": " + trailer_fault;
            return result;
        case Trailer::absent:
            break;
    }
    return open_build(std::move(file), path);
}

LineRecord locate_line(const DocumentImage& doc, uint16_t n) {
    // An n outside 1..line_count is a caller's mistake; keeping it inside keeps every read
    // inside the image.
    return locate_record(doc.first_record(), std::clamp<uint16_t>(n, 1, doc.line_count()));
}

LineRecord locate_record(const uint8_t* first, uint16_t n) {
    const uint8_t* p = first;
    for (uint16_t step = 1; step < n; ++step) p += p[0] + 1;
    return {p[0], p + 1};
}

uint8_t expand_tabs(const LineRecord& record,
                    std::array<uint8_t, kLineScratchBytes>& line_scratch) {
    size_t out = 0;
    for (size_t i = 0; i < record.length && out < line_scratch.size(); ++i) {
        uint8_t byte = record.text[i];
        if (byte == 0x09) {
            size_t blanks = std::min<size_t>(8, line_scratch.size() - out);
            std::fill_n(line_scratch.begin() + out, blanks, uint8_t{0x20});
            out += blanks;
        } else {
            line_scratch[out++] = byte;
        }
    }
    return static_cast<uint8_t>(out);
}

const std::array<uint8_t, kHelpTextBytes>& shipped_help_text() {
    static const std::array<uint8_t, kHelpTextBytes> text = make_shipped_help_text();
    return text;
}

// The DOS program assembled from dos/viewer.asm by the build.
const std::array<uint8_t, kViewerAreaBytes>& viewer_area() {
    return kDosViewerArea;
}

bool is_bare_dos_name(const std::string& name) {
    constexpr std::string_view kIllegal = "\"*+,./:;<=>?[\\]|";
    auto valid_part = [&](std::string_view part, size_t max_chars) {
        return !part.empty() && part.size() <= max_chars &&
               std::all_of(part.begin(), part.end(), [&](char c) {
                   return c > 0x20 && c < 0x7F && kIllegal.find(c) == std::string_view::npos;
               });
    };
    std::string_view whole = name;
    size_t dot = whole.find('.');
    if (dot == std::string_view::npos) return valid_part(whole, 8);
    return valid_part(whole.substr(0, dot), 8) && valid_part(whole.substr(dot + 1), 3);
}

MakeResult make_build(const BuildContents& contents) {
    MakeResult result;
    if (contents.lines.empty()) {
        result.error = "the document has no lines";
        return result;
    }
    size_t record_bytes = 0;
    for (size_t i = 0; i < contents.lines.size(); ++i) {
        const std::string& line = contents.lines[i];
        std::string fault = line_fault(reinterpret_cast<const uint8_t*>(line.data()), line.size());
        if (!fault.empty()) {
            result.error = "line " + std::to_string(i + 1) + ": " + fault;
            return result;
        }
        record_bytes += line.size() + 1;
    }
    if (std::string fault = source_name_fault(contents.source_name); !fault.empty()) {
        result.error = fault;
        return result;
    }
    size_t image_bytes = kFirstRecordOffset + record_bytes;
    if (image_bytes > kMaxImageBytes) {
        result.error = "the document's " + std::to_string(contents.lines.size()) + " lines take " +
                       std::to_string(record_bytes) + " bytes, more than the " +
                       std::to_string(kMaxImageBytes - kFirstRecordOffset) +
                       " that fit in the 64 KB segment";
        return result;
    }

    std::vector<uint8_t> file(kExeHeaderBytes + kFirstRecordOffset);
    file[0] = 'M';
    file[1] = 'Z';
    for (const HeaderField& field : expected_header(kExeHeaderBytes + image_bytes)) {
        put_u16(file, field.file_offset, field.value);
    }
    uint8_t* image = file.data() + kExeHeaderBytes;
    std::copy(kEntryJump.begin(), kEntryJump.end(), image);
    put_u16(file, kExeHeaderBytes + kLineCountOffset, contents.lines.size());
    image[kTextAttrOffset] = contents.text_attr;
    image[kStatusAttrOffset] = contents.status_attr;
    for (size_t i = 0; i < contents.emphasis.size(); ++i) {
        image[kEmphasisOffset + 2 * i] = contents.emphasis[i].attr;
        image[kEmphasisOffset + 2 * i + 1] = contents.emphasis[i].mark;
    }
    std::copy(contents.source_name.begin(), contents.source_name.end(), image + kSourceNameOffset);
    std::copy(contents.help_text.begin(), contents.help_text.end(), image + kHelpTextOffset);
    std::copy(viewer_area().begin(), viewer_area().end(), image + kViewerAreaOffset);
    file.reserve(kExeHeaderBytes + image_bytes);
    for (const std::string& line : contents.lines) {
        file.push_back(static_cast<uint8_t>(line.size()));
        file.insert(file.end(), line.begin(), line.end());
    }
    result.ok = true;
    result.file = std::move(file);
    return result;
}

uint32_t crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0U - (crc & 1)));
    }
    return ~crc;
}

bool find_embedded_build(const std::vector<uint8_t>& exe, std::vector<uint8_t>& build) {
    std::string fault;
    return inspect_trailer(exe, build, fault) == Trailer::valid;
}

bool read_embedded_build(const std::string& path, std::vector<uint8_t>& build) {
    // Only the trailer and the build before it are read, so a large executable costs nothing.
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) return false;
    std::vector<uint8_t> tail(kNativeTrailerBytes);
    bool found = false;
    if (std::fseek(stream, -static_cast<long>(kNativeTrailerBytes), SEEK_END) == 0 &&
        std::fread(tail.data(), 1, tail.size(), stream) == tail.size() &&
        std::equal(kNativeMagic.begin(), kNativeMagic.end(), tail.begin())) {
        size_t length = get_u32(tail, kNativeMagic.size());
        long back = static_cast<long>(length + kNativeTrailerBytes);
        if (length <= kSegmentBytes && std::fseek(stream, -back, SEEK_END) == 0) {
            tail.resize(length + kNativeTrailerBytes);
            found = std::fread(tail.data(), 1, tail.size(), stream) == tail.size() &&
                    find_embedded_build(tail, build);
        }
    }
    std::fclose(stream);
    return found;
}

std::vector<uint8_t> append_native_trailer(std::vector<uint8_t> viewer_exe,
                                           const std::vector<uint8_t>& build) {
    std::vector<uint8_t> old_build;
    if (find_embedded_build(viewer_exe, old_build)) {
        viewer_exe.resize(viewer_exe.size() - kNativeTrailerBytes - old_build.size());
    }
    viewer_exe.insert(viewer_exe.end(), build.begin(), build.end());
    viewer_exe.insert(viewer_exe.end(), kNativeMagic.begin(), kNativeMagic.end());
    append_u32(viewer_exe, static_cast<uint32_t>(build.size()));
    append_u32(viewer_exe, crc32(build));
    return viewer_exe;
}

}  // namespace docview
