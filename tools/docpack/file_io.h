// Files of docpack: whole-file reads, outputs that appear complete or not at all, and the
// viewer executable that a native build starts from.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace docpack {

// A failure reported as one line on stderr, exit code 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<uint8_t> read_file(const std::string& path);
// Writes `bytes` to a temporary file beside `path` and renames it into place, so that `path`
// either keeps what it held or gets the whole new content. `mode` is the file's permissions.
void write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode);
// Permissions of an ordinary new file: 0666 less the umask.
mode_t default_file_mode();
// The viewer beside this docpack: installed next to it, or in the build tree's src/host.
std::string default_viewer_path();

}  // namespace docpack
