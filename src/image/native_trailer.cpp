// The native trailer: its CRC-32, finding the build it closes, and appending one to a viewer
// executable in place of the build it may already carry.
#include "image/native_trailer.h"

#include <algorithm>

#include "image/private/layout_rules.h"

namespace docview {
namespace {

void append_u32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
}

}  // namespace

uint32_t crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0U - (crc & 1)));
    }
    return ~crc;
}

TrailerScan inspect_trailer(const std::vector<uint8_t>& exe) {
    TrailerScan scan;
    if (exe.size() < kNativeTrailerBytes) return scan;
    size_t trailer = exe.size() - kNativeTrailerBytes;
    if (!std::equal(kNativeMagic.begin(), kNativeMagic.end(), exe.begin() + trailer)) return scan;
    scan.state = Trailer::damaged;
    size_t length = get_u32(exe, trailer + kNativeMagic.size());
    if (length > trailer) {
        scan.fault = "native trailer gives a build of " + std::to_string(length) +
                     " bytes, more than the file holds";
        return scan;
    }
    std::span<const uint8_t> bytes(exe.data() + trailer - length, length);
    if (crc32(bytes) != get_u32(exe, trailer + kNativeMagic.size() + 4)) {
        scan.fault = "embedded build does not match its CRC-32";
        return scan;
    }
    scan.state = Trailer::valid;
    scan.build.assign(bytes.begin(), bytes.end());
    return scan;
}

std::optional<std::vector<uint8_t>> find_embedded_build(const std::vector<uint8_t>& exe) {
    TrailerScan scan = inspect_trailer(exe);
    if (scan.state != Trailer::valid) return std::nullopt;
    return std::move(scan.build);
}

std::vector<uint8_t> append_native_trailer(std::vector<uint8_t> viewer_exe,
                                           const std::vector<uint8_t>& build) {
    if (auto old_build = find_embedded_build(viewer_exe)) {
        viewer_exe.resize(viewer_exe.size() - kNativeTrailerBytes - old_build->size());
    }
    viewer_exe.insert(viewer_exe.end(), build.begin(), build.end());
    viewer_exe.insert(viewer_exe.end(), kNativeMagic.begin(), kNativeMagic.end());
    append_u32(viewer_exe, static_cast<uint32_t>(build.size()));
    append_u32(viewer_exe, crc32(build));
    return viewer_exe;
}

}  // namespace docview
