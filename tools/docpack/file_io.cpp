// Reading and writing the files of docpack with POSIX calls, so that a failed write leaves no
// partial output behind.
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "image/build_file.h"
#include "image/image.h"

namespace docpack {
namespace {

std::string errno_text() {
    return std::strerror(errno);
}

}  // namespace

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!docview::read_file_bytes(path, bytes, error)) throw Failure(path + ": " + error);
    return bytes;
}

void write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                           mode_t mode) {
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) throw Failure(path + ": cannot create: " + errno_text());
    auto fail = [&](const char* what) {
        std::string message = path + ": " + what + ": " + errno_text();
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        throw Failure(message);
    };
    for (size_t done = 0; done < bytes.size();) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) fail("cannot write");
        done += static_cast<size_t>(wrote);
    }
    if (fchmod(fd, mode) != 0) fail("cannot set permissions");
    if (fsync(fd) != 0) fail("cannot write");
    int closed = close(fd);
    fd = -1;
    if (closed != 0) fail("cannot write");
    if (rename(temp.c_str(), path.c_str()) != 0) fail("cannot replace");
}

mode_t default_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string default_viewer_path() {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) throw Failure("cannot find docpack's own path; give the viewer with --viewer PATH");
    // Installed, docview sits beside docpack; in the build tree docpack is tools/docpack/docpack
    // and the viewer src/host/docview.
    fs::path dir = self.parent_path();
    const fs::path candidates[] = {dir / "docview", dir / ".." / ".." / "src" / "host" / "docview"};
    for (const fs::path& candidate : candidates) {
        if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
    }
    throw Failure("no viewer at " + candidates[0].string() + " or " +
                  candidates[1].lexically_normal().string() + "; give one with --viewer PATH");
}

}  // namespace docpack
