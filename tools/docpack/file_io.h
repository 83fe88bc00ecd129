// Files of docpack: whole-file reads, outputs written as a user of a Unix tool expects (a file
// replaced whole or not at all, a device or FIFO written through, "-" for standard output), and
// the viewer executable that a native build starts from.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace docpack {

// A failure reported as one line on stderr, exit code 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes "docpack: TEXT" and a line end to stderr, each line of the text through the guard for
// messages, so that no name, value or text read can act on the terminal.
void report(std::string_view text);

// The output name that stands for standard output.
inline constexpr char kStdoutName[] = "-";

// The most docpack reads of a text, a help box or a web document: 16 MiB, far more than the
// 60,205 bytes of text that a build holds can take in any encoding.
inline constexpr size_t kMaxTextFileBytes = size_t{16} << 20;
// The most it reads of the viewer executable that a native build starts from: 256 MiB.
inline constexpr size_t kMaxViewerFileBytes = size_t{256} << 20;

// The whole file, if it holds at most `max_bytes`; a larger one is refused without reading it
// whole, a FIFO or a device included.
std::vector<uint8_t> read_file(const std::string& path, size_t max_bytes);
// Reads the file open as `fd` at `offset` into `into`, again after an interrupted call: the bytes
// read, none at its end. A read that fails is a Failure "`what`: error".
size_t read_at(int fd, const std::string& what, size_t offset, std::span<char> into);
// What an output is: a file to read, or a program to run.
enum class OutputKind { kData, kProgram };

// Writes `bytes` to the output `path`:
// - "-": standard output;
// - an existing character or block device, FIFO or socket: opened and written through;
// - a symbolic link: the file it leads to is written by these rules, the link stays;
// - an existing regular file: replaced atomically (a temporary file beside it, renamed into
//   place), keeping its permissions, except that a program's execute bits are set to match its
//   read bits: whoever could read the file it replaced can run it;
// - a new file: 0666 less the umask, a program 0777 less the umask.
// An output that is one of `inputs` (same device and inode) is refused before anything is
// written, so the input stays as it was.
void write_output(const std::string& path, std::span<const uint8_t> bytes, OutputKind kind,
                  std::span<const std::string> inputs);
// With `allowed` (--force), an existing file that the user may not write is replaced all the
// same; otherwise write_output and check_output refuse it, as cp does, and it is kept.
void replace_read_only_outputs(bool allowed);
// The check that write_output makes first, for a run that writes several outputs to make
// before it writes any: a Failure when `path` is one of `inputs`, or a file it may not replace.
void check_output(const std::string& path, std::span<const std::string> inputs);
// The outputs of a run that writes many files into one folder, each written as soon as it is
// made into a hidden folder inside it, and put in place by write_output's rules only when all
// are made (commit), so that a run that fails midway leaves the folder as it was. The folder,
// and any missing folder above it, is created when the first output is added; until commit
// (and when it fails, or a signal ends the process) what was staged is removed again, and the
// folders created with it. With `make_folder` false the folder must be there already, as it must
// for write_output: a missing one is told as the first output's "cannot create".
class StagedOutputs {
  public:
    explicit StagedOutputs(std::string folder, bool make_folder = true);
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;
    ~StagedOutputs();

    // Where `name` goes in the folder.
    std::string path_of(const std::string& name) const;
    void add(const std::string& name, std::span<const uint8_t> bytes, OutputKind kind);
    // An output made a piece at a time: `write` hands each piece to the function it is given.
    using Pieces = std::function<void(std::string_view)>;
    void add(const std::string& name, OutputKind kind,
             const std::function<void(const Pieces&)>& write);
    // Checks every output against `inputs` and what is at its name (as write_output does) before
    // any is placed, then places them in the order they were added.
    void commit(std::span<const std::string> inputs);

  private:
    struct Staged {
        std::string name;
        OutputKind kind;
    };
    void open_stage(const std::string& first_name);
    void remove_stage();

    std::string folder_;
    bool make_folder_;
    std::string stage_;                 // the hidden folder, once made
    std::vector<std::string> created_;  // folders made for the outputs, the deepest last
    std::vector<Staged> staged_;
    bool committed_ = false;
};
// Flushes what was printed to standard output; a failed write there is a Failure.
void finish_stdout();
// The viewer beside this docpack: installed next to it, or in the build tree's src/host.
std::string default_viewer_path();

}  // namespace docpack
