// The native form of a build: a copy of the viewer's own executable with a build appended,
// followed by a 16-byte trailer: the magic "DOCVIEW1", the build's length (u32) and the CRC-32 of
// the build bytes (u32, the CRC of zip and PNG), both little-endian. The viewer finds its
// document there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace docview {

inline constexpr std::array<uint8_t, 8> kNativeMagic = {'D', 'O', 'C', 'V', 'I', 'E', 'W', '1'};
inline constexpr size_t kNativeTrailerBytes = 16;

// CRC-32 with the polynomial 0xEDB88320 (reflected), initial value and final XOR 0xFFFFFFFF.
uint32_t crc32(std::span<const uint8_t> bytes);

enum class Trailer { absent, valid, damaged };

// What the end of an executable holds: no trailer, a sound one with its build, or a damaged one
// with what is wrong with it.
struct TrailerScan {
    Trailer state = Trailer::absent;
    std::vector<uint8_t> build;
    std::string fault;
};

TrailerScan inspect_trailer(const std::vector<uint8_t>& exe);
// The build carried at the end of a native executable; none when there is no trailer or its
// length or checksum does not hold.
std::optional<std::vector<uint8_t>> find_embedded_build(const std::vector<uint8_t>& exe);
// The viewer executable with `build` and its trailer appended. A build that the executable
// already carries is dropped first, so a native build can serve as the viewer of another.
std::vector<uint8_t> append_native_trailer(std::vector<uint8_t> viewer_exe,
                                           const std::vector<uint8_t>& build);

}  // namespace docview
