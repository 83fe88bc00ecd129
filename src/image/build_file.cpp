// Reading from disk with a bound on every read: a whole file, a build file (plain or native),
// and the build at the end of the viewer's own executable, read without the rest of it.
#include "image/build_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "image/native_trailer.h"
#include "image/private/layout_rules.h"

namespace docview {
namespace {

constexpr size_t kReadChunkBytes = 65536;

// A file opened for reading, closed when it goes out of scope.
class ReadFd {
  public:
    explicit ReadFd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

enum class ReadOutcome { ok, failed, too_large };

// Reads what `fd` gives from where it stands, until its end or until `limit` bytes have come.
bool read_until(int fd, size_t limit, std::vector<uint8_t>& bytes, std::string& error) {
    std::vector<uint8_t> chunk(kReadChunkBytes);
    while (bytes.size() < limit) {
        ssize_t got = ::read(fd, chunk.data(), std::min(chunk.size(), limit - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read: " + std::string(std::strerror(errno));
            return false;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    return true;
}

// Reads exactly `count` bytes at `offset` of a regular file.
bool read_at(int fd, uint64_t offset, size_t count, std::vector<uint8_t>& bytes,
             std::string& error) {
    bytes.assign(count, 0);
    for (size_t done = 0; done < count;) {
        ssize_t got =
            ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got < 0 ? "cannot read: " + std::string(std::strerror(errno))
                            : "cannot read: the file shrank";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// The whole of an open file, if it holds at most `max_bytes`. A regular file says its size; a
// FIFO or a device is read one byte past the bound at most.
ReadOutcome read_bounded(int fd, size_t max_bytes, std::vector<uint8_t>& bytes,
                         std::string& error) {
    bytes.clear();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = "cannot read: " + std::string(std::strerror(errno));
        return ReadOutcome::failed;
    }
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > max_bytes) {
        return ReadOutcome::too_large;
    }
    if (!read_until(fd, max_bytes + 1, bytes, error)) return ReadOutcome::failed;
    if (bytes.size() > max_bytes) {
        bytes.clear();
        return ReadOutcome::too_large;
    }
    return ReadOutcome::ok;
}

std::string larger_than_any_build() {
    return "larger than any build (" + std::to_string(kMaxBuildFileBytes) + " bytes at most)";
}

// Reads exactly `count` bytes at `offset` of a file, from disk or from memory.
using ReadAt = std::function<bool(uint64_t offset, size_t count, std::vector<uint8_t>& bytes,
                                  std::string& error)>;

ReadAt read_from(int fd) {
    return [fd](uint64_t offset, size_t count, std::vector<uint8_t>& bytes, std::string& error) {
        return read_at(fd, offset, count, bytes, error);
    };
}

// `tail` holds the last bytes of a file of `file_bytes`.
ReadAt read_from(const std::vector<uint8_t>& tail, uint64_t file_bytes) {
    return [&tail, file_bytes](uint64_t offset, size_t count, std::vector<uint8_t>& bytes,
                               std::string& error) {
        uint64_t start = file_bytes - tail.size();
        if (offset < start || count > file_bytes - offset) {
            error =
                "cannot read: only its last " + std::to_string(tail.size()) + " bytes were read";
            return false;
        }
        auto from = tail.begin() + static_cast<ptrdiff_t>(offset - start);
        bytes.assign(from, from + static_cast<ptrdiff_t>(count));
        return true;
    };
}

// The build at the end of a native executable, of which only the trailer and the build that
// the trailer gives are read. False, with `error` saying why, when there is none to be had.
bool read_native_tail(const ReadAt& read, uint64_t file_bytes, std::vector<uint8_t>& build,
                      std::string& error) {
    std::vector<uint8_t> tail;
    if (file_bytes < kNativeTrailerBytes) {
        error = "no native build at its end";
        return false;
    }
    if (!read(file_bytes - kNativeTrailerBytes, kNativeTrailerBytes, tail, error)) return false;
    if (!std::equal(kNativeMagic.begin(), kNativeMagic.end(), tail.begin())) {
        error = "no native build at its end";
        return false;
    }
    size_t length = get_u32(tail, kNativeMagic.size());
    if (length > kMaxBuildFileBytes || length > file_bytes - kNativeTrailerBytes) {
        error = "native trailer gives a build of " + std::to_string(length) + " bytes, " +
                larger_than_any_build();
        return false;
    }
    uint64_t start = file_bytes - kNativeTrailerBytes - length;
    if (!read(start, length + kNativeTrailerBytes, tail, error)) return false;
    TrailerScan trailer = inspect_trailer(tail);
    if (trailer.state != Trailer::valid) {
        error = trailer.fault;
        return false;
    }
    build = std::move(trailer.build);
    return true;
}

// A build found at the end of a native executable, marked so.
Expected<OpenedBuild> found_native(Expected<OpenedBuild> opened) {
    if (opened) opened->native = true;
    return opened;
}

// A regular file too large to be a plain build: a native executable, or nothing to open.
Expected<OpenedBuild> open_native_tail(const ReadAt& read, uint64_t file_bytes,
                                       const std::string& path) {
    std::vector<uint8_t> build;
    std::string error;
    if (!read_native_tail(read, file_bytes, build, error)) {
        if (error.starts_with("no native build")) {
            error = std::to_string(file_bytes) + " bytes, " + larger_than_any_build() + ", and " +
                    error;
        }
        return Unexpected(path + ": " + error);
    }
    return found_native(open_build(std::move(build), path + " (embedded build)"));
}

// A file read whole: a plain build, or a small native executable with its trailer at the end.
Expected<OpenedBuild> open_whole(std::vector<uint8_t> file, const std::string& path) {
    TrailerScan trailer = inspect_trailer(file);
    switch (trailer.state) {
        case Trailer::valid:
            return found_native(open_build(std::move(trailer.build), path + " (embedded build)"));
        case Trailer::damaged:
            // A plain build whose last line happens to end in the magic is still a plain build.
            if (auto plain = open_build(file, path)) return plain;
            return Unexpected(path + ": " + trailer.fault);
        case Trailer::absent:
            break;
    }
    return open_build(std::move(file), path);
}

}  // namespace

Expected<std::vector<uint8_t>> read_file_bytes(const std::string& path, size_t max_bytes) {
    ReadFd fd(path);
    if (fd.get() < 0) return Unexpected(path + ": cannot open: " + std::strerror(errno));
    std::vector<uint8_t> bytes;
    std::string error;
    switch (read_bounded(fd.get(), max_bytes, bytes, error)) {
        case ReadOutcome::ok:
            return bytes;
        case ReadOutcome::too_large:
            return Unexpected(path + ": larger than " + std::to_string(max_bytes) + " bytes");
        case ReadOutcome::failed:
            break;
    }
    return Unexpected(path + ": " + error);
}

Expected<OpenedBuild> open_build_file(const std::string& path) {
    ReadFd fd(path);
    if (fd.get() < 0) return Unexpected(path + ": cannot open: " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return Unexpected(path + ": cannot read: " + std::strerror(errno));
    }
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > kMaxBuildFileBytes) {
        return open_native_tail(read_from(fd.get()), static_cast<uint64_t>(info.st_size), path);
    }
    std::vector<uint8_t> file;
    std::string error;
    switch (read_bounded(fd.get(), kMaxBuildFileBytes, file, error)) {
        case ReadOutcome::ok:
            return open_whole(std::move(file), path);
        case ReadOutcome::too_large:
            return Unexpected(path + ": " + larger_than_any_build());
        case ReadOutcome::failed:
            break;
    }
    return Unexpected(path + ": " + error);
}

Expected<OpenedBuild> open_build_bytes(std::vector<uint8_t> bytes, uint64_t file_bytes,
                                       const std::string& path) {
    if (file_bytes > kMaxBuildFileBytes) {
        return open_native_tail(read_from(bytes, file_bytes), file_bytes, path);
    }
    return open_whole(std::move(bytes), path);
}

std::optional<std::vector<uint8_t>> read_embedded_build(const std::string& path) {
    ReadFd fd(path);
    struct stat info {};
    std::vector<uint8_t> build;
    std::string error;
    if (fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
        read_native_tail(read_from(fd.get()), static_cast<uint64_t>(info.st_size), build, error)) {
        return build;
    }
    return std::nullopt;
}

}  // namespace docview
