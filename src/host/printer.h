// The PC's standard printer (DOS handle 4) on this machine: a file or device that the setting
// DOCVIEW_PRINTER names (appended to), a command that the bytes are piped into ("|lp -d x"), or,
// with no setting, the system's `lp`. Opened at the first byte of a print job, closed when the
// job is complete, so that each print becomes one job.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace docview::host {

struct PrinterTarget {
    enum class Kind : uint8_t { none, file, command };
    Kind kind = Kind::none;
    std::string where;  // the path, the shell command, or why there is no printer
    bool operator==(const PrinterTarget&) const = default;
};

// The printer that the setting (nullptr: not set) and the search path (PATH) give.
PrinterTarget resolve_printer(const char* setting, const char* search_path);

class Printer {
  public:
    // Waits until the printer `fd` takes more bytes, watching whatever else needs watching
    // meanwhile (the terminal, signals); false: the write gives up.
    using Waiter = std::function<bool(int fd)>;
    // Without a waiter, a write waits for the printer alone.
    explicit Printer(PrinterTarget target, Waiter wait_writable = {});
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Sends bytes to the printer, opening it first if no job is open. False: the printer
    // failed, as DOS reports a printer that is not ready.
    bool write(const uint8_t* bytes, size_t count);
    // The job so far is complete: the file or pipe is closed, finished commands are reaped.
    void end_job();
    // Ends the job and the printer commands still running: each is given a moment to finish a
    // job it had whole, then its process group is ended. `at_once`: no moment for anyone.
    void finish(bool at_once = false);
    // What went wrong since the last call, one line each, for the user once the screen is gone.
    std::vector<std::string> take_problems();

  private:
    struct Command {
        pid_t pid = -1;               // also the id of its process group
        std::FILE* errors = nullptr;  // what the command wrote on its standard error
        bool job_whole = false;       // its job went to it complete and was closed
        bool ended = false;           // its group was ended by this program
    };
    bool open_job();
    bool spawn_command();
    bool write_fd(const uint8_t* bytes, size_t count);
    void reap();
    void end_commands(bool at_once);
    void note(std::string problem);

    PrinterTarget target_;
    Waiter wait_writable_;
    int fd_ = -1;
    bool job_failed_ = false;
    bool job_cut_ = false;  // a write of this job was left while it waited
    std::vector<Command> running_;
    std::vector<std::string> problems_;
};

}  // namespace docview::host
