// The POSIX file mechanics shared by the simulated PC's files, the terminal front end and
// docpack: a write carried through short writes and interrupted calls, an errno as words, and a
// file written under a temporary name beside the one it replaces and renamed onto it when whole.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>

#include "image/expected.h"

namespace docview {

// Writes all `count` bytes at `data` to `fd`, again after EINTR and after each short write.
// False when a write fails, with errno set (EIO for a write that took nothing).
bool write_all(int fd, const void* data, size_t count);

// The system's words for an errno value: "No such file or directory".
std::string errno_text(int error = errno);

// Six random lower-case letters and digits, for a name that no other file is likely to hold.
std::string random_name_suffix();

// Removes every temporary file of a ReplacementFile that exists now (up to the first 32 at any
// time): for the handler of a signal that ends the process, as it calls only unlink.
void remove_temporary_files_now();

// A new file written under a temporary name beside the file it is to replace, so that the
// target holds either its old content or the whole new one, never a part: written through fd(),
// then finished (permissions, fsync, close) and renamed onto the target. Until it is renamed the
// temporary file is removed when this object goes.
class ReplacementFile {
  public:
    // Which step of making the file failed, and the errno it failed with.
    struct Fault {
        enum class Step { create, write, permissions, replace } step;
        int error;
    };

    // Creates and opens (read and write, close-on-exec) the file `stem` plus a random suffix,
    // never one that exists or a link, with `mode` less the umask.
    static Expected<ReplacementFile, Fault> create(const std::string& stem, mode_t mode);
    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Sets the permissions to `mode` (none: those it was created with), flushes the content to
    // the disk and closes the file. Closed afterwards, whether it failed or not.
    Expected<void, Fault> finish(std::optional<mode_t> mode);
    // Renames the finished file onto `target`. Whatever entry holds that name is replaced, a
    // symbolic link included: the link itself, not the file it leads to. A caller that writes
    // through links gives the file at their end.
    Expected<void, Fault> replace(const std::string& target);

  private:
    ReplacementFile(int fd, std::string path);
    void forget_path();

    int fd_ = -1;
    std::string path_;  // empty once renamed into place
    int slot_ = -1;     // where remove_temporary_files_now finds the path, if anywhere
};

}  // namespace docview
