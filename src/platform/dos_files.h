// The DOS file service on a real directory: the files a program creates, written whole or not
// at all, what held a name kept as NAME~, the full and failing disks a test asks for, and what
// became of each file for the person who ran the program. Without a disk the files are held in
// memory and handed, each whole, to a sink. The simulated PC calls it for the
// file handles of its create, write and close calls.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix_io.h"
#include "platform/services.h"

namespace docview {

// What became of a file that the program created, for the person who ran it to be told.
struct FileOutcome {
    std::string name;            // as the program gave it
    bool written = false;        // closed, and in place under its name
    uint64_t bytes = 0;          // bytes that reached the file
    bool previous_kept = false;  // what held the name before, with another content, is NAME~
    std::string failure;         // why it was not written
};
// An existing entry that the new file replaces, unless its content is the same, is kept under
// its name with this suffix ("NOV22.TXT~"), replacing an older one.
inline constexpr char kPreviousFileSuffix[] = "~";
// One line for a person: "NOV22.TXT: written, 9876 bytes" or "NOV22.TXT: not written: ...".
std::string describe(const FileOutcome& outcome);

// The directory and the disk that the files go to.
struct DiskConfig {
    // The current directory, where created files go.
    std::filesystem::path work_dir = ".";
    // Disk space left for file writes; a write past it writes short, as DOS does on a full disk.
    std::optional<uint64_t> disk_free_bytes;
    // File writes fail (carry set) once this many bytes have gone to files.
    std::optional<uint64_t> file_write_fail_after_bytes;
    // When set, the files are kept in memory and each is handed here whole, under its DOS name,
    // when it is closed; the work directory is not used (a front end without a disk of its own,
    // such as a web page). False: the file was not taken, and the close fails.
    std::function<bool(const std::string& name, const std::vector<uint8_t>& bytes)> file_sink;
};

class DosFiles {
  public:
    explicit DosFiles(DiskConfig config);
    ~DosFiles();
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // Int 0x21 fn 0x3C: the handle of a new file of the plain DOS name `name` in the work
    // directory, or none (carry set). The data goes to a temporary file beside the target, which
    // takes the target's name only when it is closed.
    std::optional<uint16_t> create(const char* name);
    // Fn 0x40 on a handle that create gave: the bytes written, short on a full disk.
    WriteResult write(uint16_t handle, const uint8_t* bytes, uint16_t count);
    // Fn 0x3E: puts the file in place under its name; false (carry set) when that fails, or
    // for a handle that is not open.
    bool close(uint16_t handle);
    // The program ended: files it left open are removed, never put in place.
    void discard_open();
    // Every file the program created, in the order of the creates, each with its outcome.
    const std::vector<FileOutcome>& outcomes() const { return outcomes_; }

  private:
    struct OpenFile {
        std::filesystem::path final_path;
        std::optional<ReplacementFile> temp;  // none: the file is held, for the file sink
        size_t outcome = 0;                   // index into outcomes_
        uint64_t bytes = 0;
        std::vector<uint8_t> held;
    };

    bool fail(size_t outcome, std::string why);
    Expected<void> put_in_place(OpenFile& file);
    bool placed_by_this_run(const std::filesystem::path& path, const struct stat& entry) const;

    DiskConfig config_;
    uint64_t bytes_written_ = 0;
    std::map<uint16_t, OpenFile> open_;
    std::vector<FileOutcome> outcomes_;
    // A file this run has put in place: a descriptor kept open on it, and what it was then.
    struct Placed {
        int fd = -1;
        struct stat when_placed {};
    };
    // Each name this run has put a file under: writing the name again while it still holds that
    // file, unchanged, replaces it without keeping it as NAME~, which goes on holding the file
    // from before the run.
    std::map<std::filesystem::path, Placed> placed_;
    uint16_t next_handle_;
};

}  // namespace docview
