// The document image: checking a build before anything walks its records, the line primitives
// the viewer walks them with, and the rule for a bare DOS file name.
#include "image/image.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "image/private/layout_rules.h"

namespace docview {
namespace {

constexpr size_t kMinBuildBytes = kExeHeaderBytes + kFirstRecordOffset;

std::string hex16(size_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04zX", value);
    return text;
}

Expected<void> check_source_name_field(const uint8_t* field) {
    const uint8_t* end = field + kSourceNameBytes;
    const uint8_t* nul = std::find(field, end, uint8_t{0});
    if (nul == end) return Unexpected("source_name has no NUL within its 11 bytes");
    if (std::any_of(nul, end, [](uint8_t byte) { return byte != 0; })) {
        return Unexpected("source_name has bytes other than NUL after its end");
    }
    return check_source_name(std::string(field, nul));
}

// Every check of a build, in the order a reader meets the fields; the error is the first fault.
Expected<void> check_build(const std::vector<uint8_t>& file) {
    if (file.size() < kMinBuildBytes) {
        return Unexpected("file is " + std::to_string(file.size()) + " bytes, shorter than the " +
                          std::to_string(kMinBuildBytes) + " of a build's header and fixed fields");
    }
    if (file[0] != 'M' || file[1] != 'Z')
        return Unexpected("no \"MZ\" signature: not a DOS executable");
    size_t image_bytes = file.size() - kExeHeaderBytes;
    if (image_bytes > kMaxImageBytes) {
        return Unexpected("image of " + std::to_string(image_bytes) +
                          " bytes leaves no room for the stack " +
                          "in its 64 KB segment (at most " + std::to_string(kMaxImageBytes) + ")");
    }
    for (const HeaderField& field : expected_header(file.size())) {
        size_t stored = get_u16(file, field.file_offset);
        if (stored != field.value) {
            return Unexpected("executable header " + hex16(field.file_offset) + " (" +
                              field.meaning + ") is " + hex16(stored) + ", expected " +
                              hex16(field.value));
        }
    }
    const uint8_t* image = file.data() + kExeHeaderBytes;
    if (!std::equal(kEntryJump.begin(), kEntryJump.end(), image)) {
        return Unexpected("entry jump is not E9 18 05");
    }
    if (auto name = check_source_name_field(image + kSourceNameOffset); !name) return name;
    size_t line_count = get_u16(file, kExeHeaderBytes + kLineCountOffset);
    if (line_count == 0) return Unexpected("line_count is 0");
    if (line_count > kMaxLineCount) {
        return Unexpected("line_count is " + std::to_string(line_count) + ", more than the " +
                          std::to_string(kMaxLineCount) + " lines that the viewer can page");
    }
    size_t records = 0;
    for (size_t pos = kFirstRecordOffset; pos < image_bytes;) {
        ++records;
        std::string at = "record " + std::to_string(records) + ": ";
        size_t length = image[pos];
        if (length == 0xFF)
            return Unexpected(at + "length 255, at most " + std::to_string(kMaxRecordLength));
        if (image_bytes - pos - 1 < length) {
            return Unexpected(at + "length " + std::to_string(length) +
                              " runs past the end of the file");
        }
        if (auto line = check_line(image + pos + 1, length); !line) {
            return Unexpected(at + line.error());
        }
        pos += length + 1;
    }
    if (records != line_count) {
        return Unexpected("line_count is " + std::to_string(line_count) + " but the file holds " +
                          std::to_string(records) + " records");
    }
    return {};
}

}  // namespace

std::string DocumentImage::source_name() const {
    const uint8_t* field = image() + kSourceNameOffset;
    return std::string(field, std::find(field, field + kSourceNameBytes, uint8_t{0}));
}

Expected<OpenedBuild> open_build(std::vector<uint8_t> file, const std::string& file_name) {
    if (auto sound = check_build(file); !sound) return Unexpected(file_name + ": " + sound.error());
    OpenedBuild opened;
    opened.document.file_ = std::move(file);
    return opened;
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

std::string dos_upper_case(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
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

}  // namespace docview
