// Reading from disk: whole files, builds (a native self-displaying executable too), and the
// build carried at the end of the viewer's own executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"

namespace docview {

// A whole file read, or one line naming the file and what went wrong, shaped as OpenResult.
struct FileRead {
    bool ok = false;
    std::vector<uint8_t> bytes;
    std::string error;  // "PATH: cannot open: ..." or "PATH: cannot read: ..."
};

FileRead read_file_bytes(const std::string& path);
// Reads and opens a build from disk; a native self-displaying executable is accepted too.
OpenResult open_build_file(const std::string& path);
// The build carried at the end of the executable file at `path`, read without the rest of it;
// none when the file cannot be read or carries no sound trailer.
std::optional<std::vector<uint8_t>> read_embedded_build(const std::string& path);

}  // namespace docview
