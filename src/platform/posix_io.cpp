// The write loop, the errno text and the replacement file of posix_io.h.
#include "platform/posix_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace docview {
namespace {

// Names tried before a create gives up: each one taken means another file of that name exists.
constexpr int kTempNameAttempts = 100;
constexpr int kRandomSuffixChars = 6;

}  // namespace

bool write_all(int fd, const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return false;
        }
        bytes += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

namespace {

// The paths of the temporary files that exist, for a signal handler to remove. A slot is taken
// (free -> filling), its path written, and only then shown to the handler (ready).
constexpr size_t kTemporarySlots = 32;
enum SlotState : int { kSlotFree, kSlotFilling, kSlotReady };
struct TemporarySlot {
    std::atomic<int> state{kSlotFree};
    char path[PATH_MAX];
};
TemporarySlot g_temporaries[kTemporarySlots];
static_assert(std::atomic<int>::is_always_lock_free);

int note_temporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (size_t i = 0; i < kTemporarySlots; ++i) {
        int expected = kSlotFree;
        if (!g_temporaries[i].state.compare_exchange_strong(expected, kSlotFilling)) continue;
        std::memcpy(g_temporaries[i].path, path.c_str(), path.size() + 1);
        g_temporaries[i].state.store(kSlotReady);
        return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

void remove_temporary_files_now() {
    for (TemporarySlot& slot : g_temporaries) {
        if (slot.state.load() == kSlotReady) ::unlink(slot.path);
    }
}

std::string errno_text(int error) {
    return std::strerror(error);
}

std::string random_name_suffix() {
    static std::mt19937 generator{std::random_device{}()};
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string out;
    for (int i = 0; i < kRandomSuffixChars; ++i) out.push_back(kChars[pick(generator)]);
    return out;
}

Expected<ReplacementFile, ReplacementFile::Fault> ReplacementFile::create(const std::string& stem,
                                                                          mode_t mode) {
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        std::string path = stem + random_name_suffix();
        int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) return ReplacementFile(fd, std::move(path));
        if (errno != EEXIST) break;
    }
    return Unexpected(Fault{Fault::Step::create, errno});
}

ReplacementFile::ReplacementFile(int fd, std::string path)
    : fd_(fd), path_(std::move(path)), slot_(note_temporary(path_)) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), slot_(other.slot_) {
    other.fd_ = -1;
    other.path_.clear();
    other.slot_ = -1;
}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    forget_path();
}

// The file is gone or has its final name: a signal no longer removes it.
void ReplacementFile::forget_path() {
    if (slot_ >= 0) g_temporaries[slot_].state.store(kSlotFree);
    slot_ = -1;
    path_.clear();
}

Expected<void, ReplacementFile::Fault> ReplacementFile::finish(std::optional<mode_t> mode) {
    std::optional<Fault> fault;
    if (mode && ::fchmod(fd_, *mode) != 0) fault = Fault{Fault::Step::permissions, errno};
    if (!fault && ::fsync(fd_) != 0) fault = Fault{Fault::Step::write, errno};
    int closed = ::close(fd_);
    fd_ = -1;
    if (!fault && closed != 0) fault = Fault{Fault::Step::write, errno};
    if (fault) return Unexpected(*fault);
    return {};
}

Expected<void, ReplacementFile::Fault> ReplacementFile::replace(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        return Unexpected(Fault{Fault::Step::replace, errno});
    }
    forget_path();
    return {};
}

}  // namespace docview
