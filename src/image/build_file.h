// Reading from disk: whole files up to a stated size, builds (a native self-displaying
// executable too), and the build carried at the end of the viewer's own executable. Nothing is
// read without a bound, whatever the file is: a huge file, a FIFO or a device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/expected.h"
#include "image/image.h"
#include "image/native_trailer.h"

namespace docview {

// Reads a whole file of at most `max_bytes`. A regular file that is larger is refused by its
// size before anything is read; a FIFO or device once `max_bytes` + 1 bytes have come. The
// error is one line naming the file: "PATH: cannot open: ...", "PATH: larger than N bytes".
Expected<std::vector<uint8_t>> read_file_bytes(const std::string& path, size_t max_bytes);
// Reads and opens a build from disk; a native self-displaying executable is accepted too. At
// most a build's largest size is read, plus one byte; of a native executable only its trailer
// and the build that the trailer gives.
Expected<OpenedBuild> open_build_file(const std::string& path);
// The most of a file that open_build_bytes needs: a whole build, or the end of a native
// executable, where its trailer and build are.
inline constexpr size_t kBuildFileTailBytes = kMaxBuildFileBytes + kNativeTrailerBytes;
// Opens a build read into memory as open_build_file opens one from disk, with the same errors:
// `bytes` is the whole file of `file_bytes`, or, of a larger file than any build, its last
// kBuildFileTailBytes or more.
Expected<OpenedBuild> open_build_bytes(std::vector<uint8_t> bytes, uint64_t file_bytes,
                                       const std::string& path);
// The build carried at the end of the executable file at `path`, read without the rest of it;
// none when the file cannot be read or carries no sound trailer.
std::optional<std::vector<uint8_t>> read_embedded_build(const std::string& path);

}  // namespace docview
