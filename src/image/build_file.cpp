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

using Bytes = std::vector<uint8_t>;

std::string read_error() {
    return "cannot read: " + std::string(std::strerror(errno));
}

// Reads what `fd` gives from where it stands, until its end or until `limit` bytes have come.
Expected<Bytes> read_until(int fd, size_t limit) {
    Bytes bytes;
    std::vector<uint8_t> chunk(kReadChunkBytes);
    while (bytes.size() < limit) {
        ssize_t got = ::read(fd, chunk.data(), std::min(chunk.size(), limit - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Unexpected(read_error());
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    return bytes;
}

// Reads exactly `count` bytes at `offset` of a regular file.
Expected<Bytes> read_at(int fd, uint64_t offset, size_t count) {
    Bytes bytes(count, 0);
    for (size_t done = 0; done < count;) {
        ssize_t got =
            ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Unexpected(read_error());
        if (got == 0) return Unexpected("cannot read: the file shrank");
        done += static_cast<size_t>(got);
    }
    return bytes;
}

// Why a bounded read gave nothing: the file is larger than the bound, or a read failed.
struct ReadFailure {
    bool too_large = false;
    std::string why;  // when a read failed: "cannot read: ..."
};

// The whole of an open file, if it holds at most `max_bytes`. A regular file says its size; a
// FIFO or a device is read one byte past the bound at most.
Expected<Bytes, ReadFailure> read_bounded(int fd, size_t max_bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Unexpected(ReadFailure{false, read_error()});
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > max_bytes) {
        return Unexpected(ReadFailure{true, ""});
    }
    auto bytes = read_until(fd, max_bytes + 1);
    if (!bytes) return Unexpected(ReadFailure{false, bytes.error()});
    if (bytes->size() > max_bytes) return Unexpected(ReadFailure{true, ""});
    return std::move(*bytes);
}

std::string larger_than_any_build() {
    return "larger than any build (" + std::to_string(kMaxBuildFileBytes) + " bytes at most)";
}

// Reads exactly `count` bytes at `offset` of a file, from disk or from memory.
using ReadAt = std::function<Expected<Bytes>(uint64_t offset, size_t count)>;

ReadAt read_from(int fd) {
    return [fd](uint64_t offset, size_t count) { return read_at(fd, offset, count); };
}

// `tail` holds the last bytes of a file of `file_bytes`.
ReadAt read_from(const std::vector<uint8_t>& tail, uint64_t file_bytes) {
    return [&tail, file_bytes](uint64_t offset, size_t count) -> Expected<Bytes> {
        uint64_t start = file_bytes - tail.size();
        if (offset < start || count > file_bytes - offset) {
            return Unexpected("cannot read: only its last " + std::to_string(tail.size()) +
                              " bytes were read");
        }
        auto from = tail.begin() + static_cast<ptrdiff_t>(offset - start);
        return Bytes(from, from + static_cast<ptrdiff_t>(count));
    };
}

// The build at the end of a native executable, of which only the trailer and the build that
// the trailer gives are read; the error says why there is none to be had.
Expected<Bytes> read_native_tail(const ReadAt& read, uint64_t file_bytes) {
    if (file_bytes < kNativeTrailerBytes) return Unexpected("no native build at its end");
    auto trailer_bytes = read(file_bytes - kNativeTrailerBytes, kNativeTrailerBytes);
    if (!trailer_bytes) return trailer_bytes;
    if (!std::equal(kNativeMagic.begin(), kNativeMagic.end(), trailer_bytes->begin())) {
        return Unexpected("no native build at its end");
    }
    size_t length = get_u32(*trailer_bytes, kNativeMagic.size());
    if (length > kMaxBuildFileBytes || length > file_bytes - kNativeTrailerBytes) {
        return Unexpected("native trailer gives a build of " + std::to_string(length) + " bytes, " +
                          larger_than_any_build());
    }
    uint64_t start = file_bytes - kNativeTrailerBytes - length;
    auto tail = read(start, length + kNativeTrailerBytes);
    if (!tail) return tail;
    TrailerScan trailer = inspect_trailer(*tail);
    if (trailer.state != Trailer::valid) return Unexpected(trailer.fault);
    return std::move(trailer.build);
}

// A build found at the end of a native executable, marked so.
Expected<OpenedBuild> found_native(Expected<OpenedBuild> opened) {
    if (opened) opened->native = true;
    return opened;
}

// A regular file too large to be a plain build: a native executable, or nothing to open.
Expected<OpenedBuild> open_native_tail(const ReadAt& read, uint64_t file_bytes,
                                       const std::string& path) {
    auto build = read_native_tail(read, file_bytes);
    if (!build) {
        std::string& error = build.error();
        if (error.starts_with("no native build")) {
            error = std::to_string(file_bytes) + " bytes, " + larger_than_any_build() + ", and " +
                    error;
        }
        return Unexpected(path + ": " + error);
    }
    return found_native(open_build(std::move(*build), path + " (embedded build)"));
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
    auto bytes = read_bounded(fd.get(), max_bytes);
    if (bytes) return std::move(*bytes);
    if (bytes.error().too_large) {
        return Unexpected(path + ": larger than " + std::to_string(max_bytes) + " bytes");
    }
    return Unexpected(path + ": " + bytes.error().why);
}

Expected<OpenedBuild> open_build_file(const std::string& path) {
    ReadFd fd(path);
    if (fd.get() < 0) return Unexpected(path + ": cannot open: " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return Unexpected(path + ": " + read_error());
    }
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > kMaxBuildFileBytes) {
        return open_native_tail(read_from(fd.get()), static_cast<uint64_t>(info.st_size), path);
    }
    auto file = read_bounded(fd.get(), kMaxBuildFileBytes);
    if (file) return open_whole(std::move(*file), path);
    if (file.error().too_large) return Unexpected(path + ": " + larger_than_any_build());
    return Unexpected(path + ": " + file.error().why);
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
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    auto build = read_native_tail(read_from(fd.get()), static_cast<uint64_t>(info.st_size));
    if (!build) return std::nullopt;
    return std::move(*build);
}

}  // namespace docview
