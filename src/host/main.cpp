// docview: shows a build in this terminal, as the PC would show it. A native build (the viewer
// with a build appended) shows its own document and takes every argument as switch words.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/front_end.h"
#include "host/report.h"
#include "image/build_file.h"
#include "image/image.h"

namespace {

constexpr int kUsageExit = 2;
constexpr int kBadBuildExit = 1;

constexpr char kUsage[] =
    "usage: docview [--dos] BUILD [SWITCH]\n"
    "       docview --help | --version\n"
    "  BUILD   a build made by docpack (for example NOV22.EXE)\n"
    "  SWITCH  /s pages through standard output, /c wait for retrace, /p pause mode,\n"
    "          /h hard copy to the printer\n"
    "  --dos   run the build's own DOS program on an emulated CPU\n"
    "A native build (docpack build --native) shows its own document: NOV22 [SWITCH]\n"
    "The terminal must be 80x25 or larger. Esc or a right click quits, F1 shows the keys.\n";

// A usage error is one line that names the fault; the usage itself is for --help.
int usage_error(const std::string& fault) {
    docview::host::report(fault + "; try 'docview --help'");
    return kUsageExit;
}

// A program started with standard input, output or error closed would otherwise find the
// first file it opens standing in for one of them.
void open_missing_standard_fds() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) ::close(opened);
    }
}

// The command tail as DOS builds it: each word after one space.
std::string command_tail(char** words, int count) {
    std::string tail;
    for (int i = 0; i < count; ++i) tail += std::string(" ") + words[i];
    return tail;
}

int run_docview(int argc, char** argv) {
    open_missing_standard_fds();
    // The terminal's character set decides whether glyphs can be shown as they are.
    std::setlocale(LC_CTYPE, "");
    std::optional<std::vector<uint8_t>> embedded = docview::read_embedded_build("/proc/self/exe");

    // --dos runs the build's own DOS program on an emulated CPU instead of the C++ viewer.
    auto program = docview::host::ViewerProgram::native;
    if (argc > 1 && std::strcmp(argv[1], "--dos") == 0) {
        program = docview::host::ViewerProgram::dos;
        ++argv;
        --argc;
    }

    docview::Expected<docview::OpenedBuild> opened;
    int first_switch = 1;
    if (embedded) {
        opened =
            docview::open_build(std::move(*embedded),
                                std::string(argc > 0 ? argv[0] : "docview") + " (embedded build)");
    } else {
        if (argc < 2) return usage_error("no build given");
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("docview %s\n", DOCVIEW_VERSION);
            return 0;
        }
        // As docpack reads them: a word of two characters or more that starts with '-' is an
        // option, and a build of such a name is given as ./NAME.
        if (argv[1][0] == '-' && argv[1][1] != '\0') {
            if (std::strcmp(argv[1], "--dos") == 0) return usage_error("--dos is given twice");
            return usage_error(std::string("unknown option ") + argv[1]);
        }
        opened = docview::open_build_file(argv[1]);
        first_switch = 2;
    }
    if (!opened.has_value()) {
        docview::host::report(opened.error());
        return kBadBuildExit;
    }
    return docview::host::run_viewer(
        opened->document, command_tail(argv + first_switch, argc - first_switch), program);
}

}  // namespace

// Whatever goes wrong ends in one line on stderr and exit code 1; the terminal is given back on
// the way out.
int main(int argc, char** argv) {
    try {
        int status = run_docview(argc, argv);
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            std::fprintf(stderr, "docview: standard output: cannot write: %s\n",
                         std::strerror(errno));
            return 1;
        }
        return status;
    } catch (const std::bad_alloc&) {
        std::fputs("docview: out of memory\n", stderr);
    } catch (const std::exception& error) {
        docview::host::report(error.what());
    }
    return 1;
}
