// Reading and writing the files of docpack with POSIX calls: a replaced file is never left half
// written, and what is not a regular file is written through rather than replaced.
#include "file_io.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "image/build_file.h"
#include "image/image.h"
#include "platform/posix_io.h"

namespace docpack {
namespace {

// As the kernel allows when it follows links itself.
constexpr int kMaxLinkHops = 40;
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kReadBits = 0444;
constexpr mode_t kExecuteBits = 0111;
// A read bit shifted this far is the execute bit of the same class (owner, group, others).
constexpr int kReadToExecuteShift = 2;
// The temporary file is its owner's alone until it takes the output's name and permissions.
constexpr mode_t kTempFileMode = 0600;

using docview::errno_text;
using docview::ReplacementFile;

// The file that `path` leads to once every symbolic link in its last component is followed.
// A link that leads nowhere yet gives the name of the file that writing it would create.
std::string follow_links(const std::string& path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat entry {};
        if (::lstat(current.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) {
            return current.string();
        }
        std::error_code error;
        std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) throw Failure(path + ": cannot read the link: " + error.message());
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    throw Failure(path + ": " + errno_text(ELOOP));
}

void write_to_stdout(std::span<const uint8_t> bytes) {
    if (std::fflush(stdout) != 0 ||
        !docview::write_all(STDOUT_FILENO, bytes.data(), bytes.size())) {
        throw Failure(std::string("standard output: cannot write: ") + errno_text());
    }
}

// An existing device, FIFO or socket takes the bytes as they are, in place.
void write_through(const std::string& path, const struct stat& node,
                   std::span<const uint8_t> bytes) {
    int fd = -1;
    if (S_ISSOCK(node.st_mode)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            throw Failure(path + ": socket path too long");
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 &&
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            int error = errno;
            ::close(fd);
            throw Failure(path + ": cannot connect: " + errno_text(error));
        }
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) throw Failure(path + ": cannot open: " + errno_text());
    bool wrote = docview::write_all(fd, bytes.data(), bytes.size());
    int error = errno;
    if (::close(fd) != 0 && wrote) {
        wrote = false;
        error = errno;
    }
    if (!wrote) throw Failure(path + ": cannot write: " + errno_text(error));
}

mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

mode_t new_file_mode(OutputKind kind) {
    return (kind == OutputKind::kProgram ? 0777 : 0666) & ~current_umask();
}

// The words of docpack's messages for a failed step of replacing a file.
const char* step_text(ReplacementFile::Fault::Step step) {
    switch (step) {
        case ReplacementFile::Fault::Step::create:
            return "cannot create";
        case ReplacementFile::Fault::Step::permissions:
            return "cannot set permissions";
        case ReplacementFile::Fault::Step::replace:
            return "cannot replace";
        case ReplacementFile::Fault::Step::write:
            break;
    }
    return "cannot write";
}

// Writes `bytes` to a temporary file beside `path` and renames it into place, so that `path`
// either keeps what it held or gets the whole new content. A file that is replaced passes on
// its permissions and, where this process may set them, its owner and group. `path` is the
// file at the end of any symbolic links: docpack writes through a link, the link stays.
void replace_file(const std::string& path, const std::optional<struct stat>& old,
                  std::span<const uint8_t> bytes, OutputKind kind) {
    auto fail = [&](const ReplacementFile::Fault& fault) {
        throw Failure(path + ": " + step_text(fault.step) + ": " + errno_text(fault.error));
    };
    auto temp = ReplacementFile::create(path + ".tmp-", kTempFileMode);
    if (!temp) fail(temp.error());
    if (!docview::write_all(temp->fd(), bytes.data(), bytes.size())) {
        fail({ReplacementFile::Fault::Step::write, errno});
    }
    if (old) {
        // Only root may give a file away; anyone else keeps the file as their own.
        [[maybe_unused]] int ignored = ::fchown(temp->fd(), old->st_uid, old->st_gid);
    }
    mode_t mode = old ? (old->st_mode & kPermissionBits) : new_file_mode(kind);
    if (kind == OutputKind::kProgram) {
        mode = (mode & ~kExecuteBits) | (mode & kReadBits) >> kReadToExecuteShift;
    }
    if (auto finished = temp->finish(mode); !finished) fail(finished.error());
    if (auto replaced = temp->replace(path); !replaced) fail(replaced.error());
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool g_replace_read_only = false;

// A regular file that the user has no write permission for is theirs to keep, as cp keeps it
// (root, who may write any file, replaces it as cp does).
void refuse_read_only(const std::string& path, const struct stat& node) {
    if (g_replace_read_only || !S_ISREG(node.st_mode)) return;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        throw Failure(path + ": cannot replace: " + errno_text(EACCES) +
                      " (read-only; --force replaces it)");
    }
}

void refuse_input_as_output(const std::string& path, const struct stat& node,
                            std::span<const std::string> inputs) {
    for (const std::string& input : inputs) {
        struct stat read_from {};
        if (::stat(input.c_str(), &read_from) == 0 && same_file(node, read_from)) {
            throw Failure(path + ": is the input " + input + "; nothing written");
        }
    }
}

}  // namespace

void check_output(const std::string& path, std::span<const std::string> inputs) {
    struct stat node {};
    if (path != kStdoutName && ::stat(path.c_str(), &node) == 0) {
        refuse_input_as_output(path, node, inputs);
        refuse_read_only(path, node);
    }
}

void replace_read_only_outputs(bool allowed) {
    g_replace_read_only = allowed;
}

std::vector<uint8_t> read_file(const std::string& path, size_t max_bytes) {
    auto read = docview::read_file_bytes(path, max_bytes);
    if (!read) {
        if (read.error().ends_with(" bytes"))
            read.error() += ", the most docpack reads of this input";
        throw Failure(read.error());
    }
    return std::move(*read);
}

void write_output(const std::string& path, std::span<const uint8_t> bytes, OutputKind kind,
                  std::span<const std::string> inputs) {
    if (path == kStdoutName) {
        write_to_stdout(bytes);
        return;
    }
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) {
        if (errno != ENOENT) throw Failure(path + ": " + errno_text());
        replace_file(follow_links(path), std::nullopt, bytes, kind);
        return;
    }
    refuse_input_as_output(path, node, inputs);
    if (S_ISDIR(node.st_mode)) throw Failure(path + ": " + errno_text(EISDIR));
    refuse_read_only(path, node);
    if (!S_ISREG(node.st_mode)) {
        write_through(path, node, bytes);
        return;
    }
    replace_file(follow_links(path), node, bytes, kind);
}

void finish_stdout() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw Failure(std::string("standard output: cannot write: ") + errno_text());
    }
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
    // The build tree's place is for the tests; a user has the installed pair.
    throw Failure("no docview beside docpack in " + dir.string() +
                  "; give the viewer with --viewer PATH");
}

void report(std::string_view text) {
    std::string out = "docpack: ";
    for (size_t start = 0;;) {
        size_t end = text.find('\n', start);
        out += docview::printable_message(text.substr(start, end - start));
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    out += '\n';
    std::fputs(out.c_str(), stderr);
}

}  // namespace docpack
