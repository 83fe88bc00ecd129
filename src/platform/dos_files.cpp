// The DOS file service of dos_files.h: plain names only, a temporary file beside the target
// renamed onto it at close, the old content kept as NAME~ when it differs, and a short write on
// a full disk as DOS gives one.
#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "image/image.h"

namespace docview {
namespace {

// DOS keeps handles 0 to 4 for its standard devices; a program's first file gets the next.
constexpr uint16_t kFirstFileHandle = 5;
// A new file's permissions before the umask, as any Unix program creates one.
constexpr mode_t kNewFileMode = 0666;
// What a replaced file passes on to its successor: read and write for each class of user. Its
// execute bits never pass on (a document must not become a program that runs), nor the set-id
// and sticky bits.
constexpr mode_t kPassedOnModeBits = 0666;
constexpr size_t kCompareChunkBytes = 8192;

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}

// Why the entry `entry` found at `path` may not be replaced, if it may not: only a regular file,
// a symbolic link (itself, never what it leads to) or nothing is. A file that the user may not
// write is theirs to keep, as cp leaves it; a FIFO, socket or device is never opened.
std::optional<std::string> replace_refusal(const std::filesystem::path& path,
                                           const struct stat& entry) {
    if (S_ISDIR(entry.st_mode)) return "cannot replace: " + errno_text(EISDIR);
    if (S_ISLNK(entry.st_mode)) return std::nullopt;
    if (!S_ISREG(entry.st_mode)) {
        return std::string("cannot replace: it is ") + kind_of(entry.st_mode) +
               ", not a regular file";
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        return "cannot replace: " + errno_text(EACCES);
    }
    return std::nullopt;
}

// Whether `entry`, the regular file that lstat found at `path`, holds exactly the first `size`
// bytes of `fd`. Opened without blocking and checked to be that same file, so that whatever
// takes the name meanwhile (a FIFO above all) is neither waited for nor read.
bool same_content(const std::filesystem::path& path, const struct stat& entry, int fd,
                  uint64_t size) {
    if (!S_ISREG(entry.st_mode)) return false;
    int old = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old < 0) return false;
    struct stat opened {};
    bool same = ::fstat(old, &opened) == 0 && S_ISREG(opened.st_mode) && same_file(opened, entry) &&
                static_cast<uint64_t>(opened.st_size) == size;
    std::array<uint8_t, kCompareChunkBytes> held{};
    std::array<uint8_t, kCompareChunkBytes> written{};
    for (uint64_t at = 0; same && at < size;) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(held.size(), size - at));
        auto offset = static_cast<off_t>(at);
        same =
            ::pread(old, held.data(), want, offset) == static_cast<ssize_t>(want) &&
            ::pread(fd, written.data(), want, offset) == static_cast<ssize_t>(want) &&
            std::equal(held.begin(), held.begin() + static_cast<ptrdiff_t>(want), written.begin());
        at += want;
    }
    ::close(old);
    return same;
}

// Keeps the entry at `path` as path~, replacing an older one; the error says why it could not.
// A hard link keeps `path` in place until the new file takes its name. What holds path~ is
// replaced only as what holds the name is: a file the user may not write, a FIFO, a socket or a
// device there is theirs, and the clone is refused.
Expected<void> keep_as_previous(const std::filesystem::path& path) {
    std::filesystem::path previous = path;
    previous += kPreviousFileSuffix;
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "." + std::string in Release.
    std::string linked_name = ".";
    linked_name += path.filename().string();
    linked_name += kPreviousFileSuffix;
    linked_name += ".docview-";
    linked_name += random_name_suffix();
    std::filesystem::path linked = path.parent_path() / linked_name;
    std::string why = "cannot keep the old file as " + previous.filename().string() + ": ";
    if (struct stat entry{}; ::lstat(previous.c_str(), &entry) == 0) {
        if (std::optional<std::string> refusal = replace_refusal(previous, entry)) {
            return Unexpected(why + *refusal);
        }
    }
    if (::link(path.c_str(), linked.c_str()) == 0) {
        if (::rename(linked.c_str(), previous.c_str()) == 0) return {};
        int error = errno;
        ::unlink(linked.c_str());
        return Unexpected(why + errno_text(error));
    }
    // A file system without hard links: the old file moves aside, the new one follows at once.
    if (::rename(path.c_str(), previous.c_str()) == 0) return {};
    return Unexpected(why + errno_text());
}

// The message of a replacement file's fault, in the words a DOS program's user is told.
std::string fault_text(const ReplacementFile::Fault& fault) {
    switch (fault.step) {
        case ReplacementFile::Fault::Step::create:
            return "cannot create: " + errno_text(fault.error);
        case ReplacementFile::Fault::Step::replace:
            return "cannot replace: " + errno_text(fault.error);
        case ReplacementFile::Fault::Step::write:
        case ReplacementFile::Fault::Step::permissions:
            break;
    }
    return "cannot write: " + errno_text(fault.error);
}

}  // namespace

DosFiles::DosFiles(DiskConfig config)
    : config_(std::move(config)), next_handle_(kFirstFileHandle) {}

DosFiles::~DosFiles() {
    discard_open();
    for (auto& [path, placed] : placed_) ::close(placed.fd);
}

// The temporary file beside the target means that a write that fails half-way never leaves a
// truncated copy in place of a good one.
// The name is written as DOS writes it, in upper case: a program (or a build) that asks for
// "build.sh" gets BUILD.SH, never a name that a shell or make would take up.
std::optional<uint16_t> DosFiles::create(const char* requested) {
    if (requested == nullptr) return std::nullopt;
    const std::string name = dos_upper_case(requested);
    size_t outcome = outcomes_.size();
    outcomes_.push_back({printable_name(name), false, 0, false, ""});
    if (!is_bare_dos_name(name)) {
        fail(outcome, "not a plain file name in the current directory");
        return std::nullopt;
    }
    const std::filesystem::path final_path = config_.work_dir / name;
    if (config_.file_sink) {
        uint16_t handle = next_handle_++;
        open_.emplace(handle, OpenFile{final_path, std::nullopt, outcome, 0, {}});
        return handle;
    }
    // As DOS refuses to create over a read-only file, the program is told at once.
    if (struct stat entry{}; ::lstat(final_path.c_str(), &entry) == 0) {
        if (std::optional<std::string> refusal = replace_refusal(final_path, entry)) {
            fail(outcome, *refusal);
            return std::nullopt;
        }
    }
    // Opened for reading too, to compare with a file of the name that it replaces.
    std::string stem = ".";
    stem += name;
    stem += ".docview-";
    auto temp = ReplacementFile::create((config_.work_dir / stem).string(), kNewFileMode);
    if (!temp) {
        fail(outcome, fault_text(temp.error()));
        return std::nullopt;
    }
    uint16_t handle = next_handle_++;
    open_.emplace(handle, OpenFile{final_path, std::move(*temp), outcome, 0, {}});
    return handle;
}

WriteResult DosFiles::write(uint16_t handle, const uint8_t* bytes, uint16_t count) {
    auto it = open_.find(handle);
    if (it == open_.end()) return {false, 0};
    OpenFile& file = it->second;
    if (config_.file_write_fail_after_bytes &&
        bytes_written_ + count > *config_.file_write_fail_after_bytes) {
        fail(file.outcome, "cannot write: the disk reported an error");
        return {false, 0};
    }
    // A full disk writes short and reports no error; the caller sees the smaller count.
    uint16_t fits = count;
    if (config_.disk_free_bytes) {
        uint64_t left =
            *config_.disk_free_bytes - std::min(*config_.disk_free_bytes, bytes_written_);
        fits = static_cast<uint16_t>(std::min<uint64_t>(count, left));
        if (fits < count) fail(file.outcome, "cannot write: the disk is full");
    }
    if (!file.temp) {
        file.held.insert(file.held.end(), bytes, bytes + fits);
    } else if (!write_all(file.temp->fd(), bytes, fits)) {
        fail(file.outcome, "cannot write: " + errno_text());
        return {false, 0};
    }
    bytes_written_ += fits;
    file.bytes += fits;
    return {true, fits};
}

bool DosFiles::close(uint16_t handle) {
    auto it = open_.find(handle);
    if (it == open_.end()) return false;
    OpenFile file = std::move(it->second);
    open_.erase(it);
    if (!file.temp) {
        if (!config_.file_sink(file.final_path.filename().string(), file.held)) {
            return fail(file.outcome, "cannot write: the file was not taken");
        }
    } else if (auto placed = put_in_place(file); !placed) {
        // A temporary file not put in place goes with `file`.
        return fail(file.outcome, placed.error());
    }
    FileOutcome& outcome = outcomes_[file.outcome];
    outcome.written = true;
    outcome.bytes = file.bytes;
    outcome.failure.clear();  // a short write the program went past: the count tells
    return true;
}

// Closes the file and gives it its name. What held the name passes its read and write
// permissions on, and is kept as NAME~ unless it holds the same bytes or this run wrote it. The
// error says why not. The name's own entry is replaced: a symbolic link there is replaced, not
// written through, so that a program's file never lands outside the work directory.
Expected<void> DosFiles::put_in_place(OpenFile& file) {
    struct stat old {};
    bool exists = ::lstat(file.final_path.c_str(), &old) == 0;
    if (exists) {
        if (std::optional<std::string> refusal = replace_refusal(file.final_path, old)) {
            return Unexpected(*refusal);
        }
    }
    bool keep_previous = exists && !placed_by_this_run(file.final_path, old) &&
                         !same_content(file.final_path, old, file.temp->fd(), file.bytes);
    std::optional<mode_t> mode;
    if (exists && S_ISREG(old.st_mode)) mode = old.st_mode & kPassedOnModeBits;
    // A descriptor kept on the new file holds its inode, which no other file can take meanwhile.
    int pin = ::fcntl(file.temp->fd(), F_DUPFD_CLOEXEC, 0);
    if (auto finished = file.temp->finish(mode); !finished) {
        if (pin >= 0) ::close(pin);
        return Unexpected(fault_text(finished.error()));
    }
    Expected<void> placed = {};
    if (keep_previous) placed = keep_as_previous(file.final_path);
    if (placed) {
        if (auto replaced = file.temp->replace(file.final_path.string()); !replaced) {
            placed = Unexpected(fault_text(replaced.error()));
        }
    }
    if (!placed) {
        if (pin >= 0) ::close(pin);
        return placed;
    }
    if (struct stat now{}; pin >= 0 && ::fstat(pin, &now) == 0) {
        auto [it, inserted] = placed_.try_emplace(file.final_path, Placed{pin, now});
        if (!inserted) {
            ::close(it->second.fd);
            it->second = Placed{pin, now};
        }
    } else if (pin >= 0) {
        ::close(pin);
    }
    outcomes_[file.outcome].previous_kept = keep_previous;
    return {};
}

// Whether `entry`, what lstat finds at `path` now, is the very file this run put there last,
// unchanged since. Device and inode alone would not do: a file deleted and another written under
// its name may get its freed inode at once, which the descriptor kept on the placed file
// prevents; and a file rewritten in place keeps its inode but is the user's now, which its
// change time tells.
bool DosFiles::placed_by_this_run(const std::filesystem::path& path,
                                  const struct stat& entry) const {
    auto it = placed_.find(path);
    if (it == placed_.end()) return false;
    const struct stat& placed = it->second.when_placed;
    return same_file(placed, entry) && placed.st_size == entry.st_size &&
           placed.st_ctim.tv_sec == entry.st_ctim.tv_sec &&
           placed.st_ctim.tv_nsec == entry.st_ctim.tv_nsec;
}

// Notes why a created file is not written, the first reason only; false, for DOS's carry.
bool DosFiles::fail(size_t outcome, std::string why) {
    if (outcomes_[outcome].failure.empty()) outcomes_[outcome].failure = std::move(why);
    return false;
}

void DosFiles::discard_open() {
    for (auto& [handle, file] : open_) fail(file.outcome, "the program ended before closing it");
    open_.clear();  // each temporary file is closed and removed with its entry
}

std::string describe(const FileOutcome& outcome) {
    if (!outcome.written) return outcome.name + ": not written: " + outcome.failure;
    std::string line = outcome.name + ": written, " + std::to_string(outcome.bytes) + " bytes";
    if (outcome.previous_kept) {
        line += "; the old one is kept as " + outcome.name + kPreviousFileSuffix;
    }
    return line;
}

}  // namespace docview
