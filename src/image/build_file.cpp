// Reading from disk: a whole file, a build file (plain or native), and the build at the end of
// the viewer's own executable, read without the rest of it.
#include "image/build_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/layout_rules.h"
#include "image/native_trailer.h"

namespace docview {

FileRead read_file_bytes(const std::string& path) {
    FileRead result;
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        result.error = path + ": cannot open: " + std::strerror(errno);
        return result;
    }
    std::array<uint8_t, 65536> chunk;
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), stream)) > 0) {
        result.bytes.insert(result.bytes.end(), chunk.begin(),
                            chunk.begin() + static_cast<ptrdiff_t>(got));
    }
    bool failed = std::ferror(stream) != 0;
    int read_errno = errno;
    std::fclose(stream);
    if (failed) {
        result.bytes.clear();
        result.error = path + ": cannot read: " + std::strerror(read_errno);
        return result;
    }
    result.ok = true;
    return result;
}

OpenResult open_build_file(const std::string& path) {
    OpenResult result;
    FileRead read = read_file_bytes(path);
    if (!read.ok) {
        result.error = read.error;
        return result;
    }
    std::vector<uint8_t>& file = read.bytes;
    TrailerScan trailer = inspect_trailer(file);
    switch (trailer.state) {
        case Trailer::valid:
            result = open_build(std::move(trailer.build), path + " (embedded build)");
            result.native = true;
            return result;
        case Trailer::damaged:
            // A plain build whose last line happens to end in the magic is still a plain build.
            result = open_build(file, path);
            if (!result.ok) result.error = path + ": " + trailer.fault;
            return result;
        case Trailer::absent:
            break;
    }
    return open_build(std::move(file), path);
}

std::optional<std::vector<uint8_t>> read_embedded_build(const std::string& path) {
    // Only the trailer and the build before it are read, so a large executable costs nothing.
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) return std::nullopt;
    std::vector<uint8_t> tail(kNativeTrailerBytes);
    std::optional<std::vector<uint8_t>> found;
    if (std::fseek(stream, -static_cast<long>(kNativeTrailerBytes), SEEK_END) == 0 &&
        std::fread(tail.data(), 1, tail.size(), stream) == tail.size() &&
        std::equal(kNativeMagic.begin(), kNativeMagic.end(), tail.begin())) {
        size_t length = get_u32(tail, kNativeMagic.size());
        long back = static_cast<long>(length + kNativeTrailerBytes);
        if (length <= kSegmentBytes && std::fseek(stream, -back, SEEK_END) == 0) {
            tail.resize(length + kNativeTrailerBytes);
            if (std::fread(tail.data(), 1, tail.size(), stream) == tail.size()) {
                found = find_embedded_build(tail);
            }
        }
    }
    std::fclose(stream);
    return found;
}

}  // namespace docview
