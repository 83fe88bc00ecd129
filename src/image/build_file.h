// Reading from disk: whole files, builds (a native self-displaying executable too), and the
// build carried at the end of the viewer's own executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace docview {

// Reads a whole file; on failure `error` says what went wrong ("cannot open: ...").
bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Reads and opens a build from disk; a native self-displaying executable is accepted too.
OpenResult open_build_file(const std::string& path);
// The build carried at the end of the executable file at `path`, read without the rest of it.
bool read_embedded_build(const std::string& path, std::vector<uint8_t>& build);

}  // namespace docview
