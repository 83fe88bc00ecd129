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

constexpr size_t kMaxDosName = 12;
// DOS keeps handles 0 to 4 for its standard devices; a program's first file gets the next.
constexpr uint16_t kFirstFileHandle = 5;
// A new file's permissions before the umask, as any Unix program creates one.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;
constexpr size_t kCompareChunkBytes = 8192;

// DOS takes a plain name in the current directory; anything that could reach another
// directory, or that no 8.3 name could be, is refused.
bool acceptable_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxDosName && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string_view::npos;
}

// Whether the entry at `path`, not followed if it is a link, is a file holding exactly the
// first `size` bytes of `fd`.
bool same_content(const std::filesystem::path& path, int fd, uint64_t size) {
    int old = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (old < 0) return false;
    struct stat entry {};
    bool same = ::fstat(old, &entry) == 0 && S_ISREG(entry.st_mode) &&
                static_cast<uint64_t>(entry.st_size) == size;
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
// A hard link keeps `path` in place until the new file takes its name.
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
}

// The temporary file beside the target means that a write that fails half-way never leaves a
// truncated copy in place of a good one.
std::optional<uint16_t> DosFiles::create(const char* name) {
    if (name == nullptr) return std::nullopt;
    size_t outcome = outcomes_.size();
    outcomes_.push_back({printable_name(name), false, 0, false, ""});
    if (!acceptable_name(name)) {
        fail(outcome, "not a plain file name in the current directory");
        return std::nullopt;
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
    open_.emplace(handle, OpenFile{config_.work_dir / name, std::move(*temp), outcome, 0});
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
    if (!write_all(file.temp.fd(), bytes, fits)) {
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
    // A temporary file not put in place goes with `file`.
    if (auto placed = put_in_place(file); !placed) return fail(file.outcome, placed.error());
    FileOutcome& outcome = outcomes_[file.outcome];
    outcome.written = true;
    outcome.bytes = file.bytes;
    outcome.failure.clear();  // a short write the program went past: the count tells
    return true;
}

// Closes the file and gives it its name. What held the name passes its permissions on, and is
// kept as NAME~ unless it holds the same bytes or this run wrote it. The error says why not.
// The name's own entry is replaced: a symbolic link there is replaced, not written through, so
// that a program's file never lands outside the work directory.
Expected<void> DosFiles::put_in_place(OpenFile& file) {
    struct stat old {};
    bool exists = ::lstat(file.final_path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return Unexpected("cannot replace: " + errno_text(EISDIR));
    bool placed_by_this_run = exists && placed_.contains({static_cast<uint64_t>(old.st_dev),
                                                          static_cast<uint64_t>(old.st_ino)});
    bool keep_previous =
        exists && !placed_by_this_run && !same_content(file.final_path, file.temp.fd(), file.bytes);
    std::optional<mode_t> mode;
    if (exists && S_ISREG(old.st_mode)) mode = old.st_mode & kPermissionBits;
    if (auto finished = file.temp.finish(mode); !finished) {
        return Unexpected(fault_text(finished.error()));
    }
    if (keep_previous) {
        if (auto kept = keep_as_previous(file.final_path); !kept) return kept;
    }
    if (auto replaced = file.temp.replace(file.final_path.string()); !replaced) {
        return Unexpected(fault_text(replaced.error()));
    }
    if (struct stat placed{}; ::lstat(file.final_path.c_str(), &placed) == 0) {
        placed_.insert(
            {static_cast<uint64_t>(placed.st_dev), static_cast<uint64_t>(placed.st_ino)});
    }
    outcomes_[file.outcome].previous_kept = keep_previous;
    return {};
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
