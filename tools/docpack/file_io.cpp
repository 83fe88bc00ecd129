// Reading and writing the files of docpack with POSIX calls: a replaced file is never left half
// written, and what is not a regular file is written through rather than replaced.
#include "file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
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

// The permissions of an output: those of the file it replaces, or those of a new file; a
// program's execute bits follow its read bits.
mode_t output_mode(const std::optional<struct stat>& old, OutputKind kind) {
    mode_t mode = old ? (old->st_mode & kPermissionBits) : new_file_mode(kind);
    if (kind == OutputKind::kProgram) {
        mode = (mode & ~kExecuteBits) | (mode & kReadBits) >> kReadToExecuteShift;
    }
    return mode;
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
    if (auto finished = temp->finish(output_mode(old, kind)); !finished) fail(finished.error());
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

// What write_output refuses before it writes anything: `path` as one of `inputs`, a folder, or
// a file the user may not replace. What is at `path` now, or nothing when there is nothing.
std::optional<struct stat> writable_target(const std::string& path,
                                           std::span<const std::string> inputs) {
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) {
        if (errno != ENOENT) throw Failure(path + ": " + errno_text());
        return std::nullopt;
    }
    refuse_input_as_output(path, node, inputs);
    if (S_ISDIR(node.st_mode)) throw Failure(path + ": " + errno_text(EISDIR));
    refuse_read_only(path, node);
    return node;
}

// The one set of staged outputs that a signal handler removes, if any: the hidden folder, open,
// and the folders made for it, in fixed buffers, as the handler may only read memory and make
// system calls.
constexpr size_t kMaxRemovedFolders = 16;
struct StageForSignals {
    std::atomic<int> fd{-1};
    char path[PATH_MAX] = {};
    std::atomic<size_t> created{0};
    char created_paths[kMaxRemovedFolders][PATH_MAX] = {};
};
StageForSignals g_stage;
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,  SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM};
struct sigaction g_previous_actions[std::size(kEndingSignals)];

// Removes every file in the folder open as `fd`; only system calls, for a signal handler too.
void empty_folder(int fd) {
    alignas(struct dirent64) char entries[4096];
    for (;;) {
        const ssize_t got = ::getdents64(fd, entries, sizeof entries);
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
                ::unlinkat(fd, name, 0);
            }
            at += entry->d_reclen;
        }
    }
}

void remove_stage_on_signal(int signo) {
    const int saved_errno = errno;
    if (const int fd = g_stage.fd.load(); fd >= 0) {
        ::lseek(fd, 0, SEEK_SET);
        empty_folder(fd);
        ::rmdir(g_stage.path);
        for (size_t i = g_stage.created.load(); i-- > 0;) ::rmdir(g_stage.created_paths[i]);
    }
    docview::remove_temporary_files_now();
    errno = saved_errno;
    // The action is the default again (SA_RESETHAND): the signal ends the process as it would
    // have, once this handler returns.
    ::raise(signo);
}

void copy_path(char (&to)[PATH_MAX], const std::string& from) {
    const size_t bytes = std::min(from.size(), size_t{PATH_MAX - 1});
    std::memcpy(to, from.data(), bytes);
    to[bytes] = '\0';
}

// Places the finished file `staged` at `path`, giving it the permissions (and, where this
// process may, the owner) of the file `old` it replaces.
void move_into_place(const std::string& staged, const std::string& path,
                     const std::optional<struct stat>& old, OutputKind kind) {
    if (old) {
        [[maybe_unused]] int ignored = ::chown(staged.c_str(), old->st_uid, old->st_gid);
    }
    if (::chmod(staged.c_str(), output_mode(old, kind)) != 0) {
        throw Failure(path + ": " + step_text(ReplacementFile::Fault::Step::permissions) + ": " +
                      errno_text());
    }
    if (::rename(staged.c_str(), path.c_str()) != 0) {
        throw Failure(path + ": " + step_text(ReplacementFile::Fault::Step::replace) + ": " +
                      errno_text());
    }
}

// A staged output read back to be written through: at most a native build.
constexpr size_t kMaxStagedFileBytes = 2 * kMaxViewerFileBytes;

// The staged file is kept small: a piece is written once this many bytes are waiting.
constexpr size_t kStageBufferBytes = size_t{64} << 10;

}  // namespace

StagedOutputs::StagedOutputs(std::string folder, bool make_folder)
    : folder_(std::move(folder)), make_folder_(make_folder) {}

StagedOutputs::~StagedOutputs() {
    if (!committed_) remove_stage();
}

std::string StagedOutputs::path_of(const std::string& name) const {
    return (std::filesystem::path(folder_) / name).string();
}

void StagedOutputs::open_stage(const std::string& first_name) {
    namespace fs = std::filesystem;
    // The folders that creating this one makes, so that they can go again.
    std::vector<std::string> missing;
    for (fs::path at = folder_; make_folder_ && !at.empty(); at = at.parent_path()) {
        struct stat node {};
        if (::lstat(at.c_str(), &node) == 0 || errno != ENOENT) break;
        missing.push_back(at.string());
        if (at.parent_path() == at) break;
    }
    std::error_code error;
    if (make_folder_) fs::create_directories(folder_, error);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        struct stat node {};
        if (::lstat(it->c_str(), &node) == 0) created_.push_back(*it);
    }
    if (error) {
        remove_stage();
        throw Failure(folder_ + ": " + error.message());
    }
    std::string stage = path_of(".docpack-XXXXXX");
    if (::mkdtemp(stage.data()) == nullptr) {
        const int fault = errno;
        remove_stage();
        // Told as the first output's, as writing it in place would have told it.
        throw Failure(path_of(first_name) + ": cannot create: " + errno_text(fault));
    }
    stage_ = stage;
    const int fd = ::open(stage_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int fault = errno;
        remove_stage();
        throw Failure(path_of(first_name) + ": cannot create: " + errno_text(fault));
    }
    copy_path(g_stage.path, stage_);
    size_t kept = 0;
    for (const std::string& made : created_) {
        if (kept < kMaxRemovedFolders) copy_path(g_stage.created_paths[kept++], made);
    }
    g_stage.created.store(kept);
    g_stage.fd.store(fd);
    struct sigaction action {};
    action.sa_handler = remove_stage_on_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction& previous = g_previous_actions[i];
        ::sigaction(kEndingSignals[i], nullptr, &previous);
        // A signal ignored since docpack started (SIGHUP under nohup, SIGINT in a background
        // job of a script) ends nothing, so it stays ignored.
        if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(kEndingSignals[i], &action, nullptr);
    }
}

// Everything staged goes, with the folders made for it (those that are empty), and signals
// are handled as before.
void StagedOutputs::remove_stage() {
    if (!stage_.empty()) {
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &g_previous_actions[i], nullptr);
        }
        const int fd = g_stage.fd.exchange(-1);
        for (const Staged& s : staged_) ::unlink((stage_ + "/" + s.name).c_str());
        if (fd >= 0) ::close(fd);
        ::rmdir(stage_.c_str());
        stage_.clear();
    }
    if (!committed_) {
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) ::rmdir(it->c_str());
    }
    created_.clear();
    staged_.clear();
}

void StagedOutputs::add(const std::string& name, std::span<const uint8_t> bytes, OutputKind kind) {
    add(name, kind, [&](const Pieces& put) {
        put({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    });
}

void StagedOutputs::add(const std::string& name, OutputKind kind,
                        const std::function<void(const Pieces&)>& write) {
    if (stage_.empty()) open_stage(name);
    const std::string path = stage_ + "/" + name;
    auto fail = [&](const char* step, int error) {
        throw Failure(path_of(name) + ": " + step + ": " + errno_text(error));
    };
    const int fd =
        ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, kTempFileMode);
    if (fd < 0) fail("cannot create", errno);
    staged_.push_back({name, kind});
    std::string waiting;
    int error = 0;  // that of the first write that failed; nothing is written after it
    auto write_out = [&](std::string_view bytes) {
        if (error == 0 && !docview::write_all(fd, bytes.data(), bytes.size())) error = errno;
    };
    try {
        write([&](std::string_view piece) {
            if (waiting.size() + piece.size() > kStageBufferBytes) {
                write_out(waiting);
                waiting.clear();
            }
            if (piece.size() > kStageBufferBytes) {
                write_out(piece);
            } else {
                waiting += piece;
            }
        });
        write_out(waiting);
    } catch (...) {
        // What makes the output failed: the file is removed with the stage.
        ::close(fd);
        throw;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) fail("cannot write", error);
}

void StagedOutputs::commit(std::span<const std::string> inputs) {
    for (const Staged& s : staged_) writable_target(path_of(s.name), inputs);
    for (const Staged& s : staged_) {
        const std::string path = path_of(s.name);
        const std::string staged = stage_ + "/" + s.name;
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) != 0) {
            if (errno != ENOENT) throw Failure(path + ": " + errno_text());
            move_into_place(staged, path, std::nullopt, s.kind);
        } else if (S_ISREG(entry.st_mode)) {
            move_into_place(staged, path, entry, s.kind);
        } else {
            // A link, a device, a FIFO or a socket, written as write_output writes one.
            write_output(path, read_file(staged, kMaxStagedFileBytes), s.kind, inputs);
        }
    }
    committed_ = true;
    remove_stage();  // and the copies of what was written through
}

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

size_t read_at(int fd, const std::string& what, size_t offset, std::span<char> into) {
    for (;;) {
        const ssize_t got = ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) throw Failure(what + ": " + errno_text());
    }
}

void write_output(const std::string& path, std::span<const uint8_t> bytes, OutputKind kind,
                  std::span<const std::string> inputs) {
    if (path == kStdoutName) {
        write_to_stdout(bytes);
        return;
    }
    const std::optional<struct stat> node = writable_target(path, inputs);
    if (node && !S_ISREG(node->st_mode)) {
        write_through(path, *node, bytes);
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
