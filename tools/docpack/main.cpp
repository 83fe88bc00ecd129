// docpack: makes a build of the viewer from a text file (`build`), writes the text of a build
// back out (`extract`) and shows the values a build carries (`info`).
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"
#include "html_document.h"
#include "image/build_file.h"
#include "image/image.h"
#include "image/make_build.h"
#include "image/native_trailer.h"
#include "text_lines.h"

namespace docpack {
namespace {

constexpr char kUsage[] =
    "usage: docpack build SOURCE [-o OUTPUT] [--raw] [--name NAME] [--text-attr N]\n"
    "                            [--status-attr N] [--help-box FILE] [--native [--viewer PATH]]\n"
    "       docpack extract BUILD [-o OUTPUT] [--raw]\n"
    "       docpack info BUILD\n";

constexpr char kHelp[] =
    "\n"
    "build    makes a build of the viewer that carries SOURCE, one line of text per line of\n"
    "         the document. SOURCE is UTF-8 (TAB kept, U+2400 for the NUL byte of a chapter\n"
    "         heading), or code page 437 bytes taken unchanged with --raw. Lines end in LF or\n"
    "         CR LF.\n"
    "  -o OUTPUT         the build's file (default: the source name with .EXE); - for stdout\n"
    "  --name NAME       the DOS file name that the viewer's clone command writes (default:\n"
    "                    SOURCE's file name in upper case)\n"
    "  --text-attr N     attribute of the page text (default 0x1F; decimal or 0x..)\n"
    "  --status-attr N   attribute of the status line (default 0x4E)\n"
    "  --help-box FILE   the help box: 16 lines of 39 characters, UTF-8\n"
    "  --native          make a self-displaying executable: the viewer with the build appended\n"
    "  --viewer PATH     the viewer executable for --native (default: docview beside docpack)\n"
    "  --html            make a self-displaying web document: one HTML file with the viewer,\n"
    "                    its font and the build, which shows its document in a browser\n"
    "extract  writes the lines of BUILD (a build or a native build) as UTF-8 text with LF line\n"
    "         ends, to OUTPUT or, without -o or with -o -, to stdout; building that text again\n"
    "         gives the same build. --raw writes the stored code page 437 bytes instead.\n"
    "info     shows the header values, attributes, source name and widest line of BUILD.\n";

constexpr size_t kMaxSourceNameChars = docview::kSourceNameBytes - 1;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string input;
    std::optional<std::string> output;
    std::optional<std::string> name;
    std::optional<std::string> help_box;
    std::optional<std::string> viewer;
    std::optional<uint8_t> text_attr;
    std::optional<uint8_t> status_attr;
    bool raw = false;
    bool native = false;
    bool html = false;
};

// An attribute byte given in decimal or as 0x.. hex.
uint8_t parse_attr(const std::string& option, const std::string& text) {
    std::string_view digits = text;
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value > 0xFF) {
        throw UsageError(option + " wants a byte, 0 to 255 or 0x00 to 0xFF, not '" + text + "'");
    }
    return static_cast<uint8_t>(value);
}

Options parse_options(const std::string& command, std::span<const std::string> args,
                      std::span<const std::string_view> allowed) {
    Options options;
    bool have_input = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 1 && arg[0] == '-') {
            if (std::find(allowed.begin(), allowed.end(), arg) == allowed.end()) {
                throw UsageError(command + ": unknown option " + arg);
            }
            if (arg == "--raw") {
                options.raw = true;
                continue;
            }
            if (arg == "--native") {
                options.native = true;
                continue;
            }
            if (arg == "--html") {
                options.html = true;
                continue;
            }
            if (i + 1 == args.size()) throw UsageError(command + ": " + arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "-o") options.output = value;
            if (arg == "--name") options.name = value;
            if (arg == "--help-box") options.help_box = value;
            if (arg == "--viewer") options.viewer = value;
            if (arg == "--text-attr") options.text_attr = parse_attr(arg, value);
            if (arg == "--status-attr") options.status_attr = parse_attr(arg, value);
        } else if (have_input) {
            throw UsageError(command + ": more than one input (" + options.input + ", " + arg +
                             ")");
        } else {
            options.input = arg;
            have_input = true;
        }
    }
    if (!have_input) throw UsageError(command + ": no input file given");
    if (options.viewer && !options.native) throw UsageError("build: --viewer needs --native");
    if (options.html && options.native) throw UsageError("build: --html or --native, not both");
    return options;
}

std::string as_text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The lines of a UTF-8 or raw text file as code page 437 bytes; faults name FILE:LINE:COL.
std::vector<std::string> read_text_lines(const std::string& path, bool raw) {
    std::string text = as_text(read_file(path));
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (!raw && text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    std::vector<std::string> lines = split_lines(text);
    if (raw) return lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        TextFault fault;
        std::optional<std::string> bytes = utf8_to_cp437_line(lines[i], fault);
        if (!bytes) {
            throw Failure(path + ":" + std::to_string(i + 1) + ":" + std::to_string(fault.col) +
                          ": " + fault.message);
        }
        lines[i] = std::move(*bytes);
    }
    return lines;
}

std::array<uint8_t, docview::kHelpTextBytes> read_help_box(const std::string& path) {
    std::vector<std::string> lines = read_text_lines(path, false);
    if (lines.size() != docview::kHelpLines) {
        throw Failure(path + ": the help box has " + std::to_string(lines.size()) +
                      " lines, it needs " + std::to_string(docview::kHelpLines));
    }
    std::array<uint8_t, docview::kHelpTextBytes> help{};
    auto out = help.begin();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() != docview::kHelpLineChars) {
            throw Failure(path + ":" + std::to_string(i + 1) + ": help box line has " +
                          std::to_string(lines[i].size()) + " characters, it needs " +
                          std::to_string(docview::kHelpLineChars));
        }
        out = std::copy(lines[i].begin(), lines[i].end(), out);
        *out++ = 0x0D;
        *out++ = 0x0A;
    }
    return help;
}

std::string upper_case(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

int run_build(const Options& options) {
    docview::BuildContents contents;
    contents.lines = read_text_lines(options.input, options.raw);
    if (options.name) {
        contents.source_name = *options.name;
    } else {
        contents.source_name = upper_case(std::filesystem::path(options.input).filename().string());
        if (contents.source_name.size() > kMaxSourceNameChars ||
            !docview::is_bare_dos_name(contents.source_name)) {
            throw Failure(options.input + ": \"" + contents.source_name +
                          "\" is not a bare DOS file name (8.3, at most 10 characters); "
                          "choose one with --name NAME");
        }
    }
    if (options.text_attr) contents.text_attr = *options.text_attr;
    if (options.status_attr) contents.status_attr = *options.status_attr;
    if (options.help_box) contents.help_text = read_help_box(*options.help_box);
    docview::MakeResult made = docview::make_build(contents);
    if (!made.ok) throw Failure(options.input + ": " + made.error);

    std::string output =
        options.output.value_or(contents.source_name.substr(0, contents.source_name.find('.')) +
                                (options.html ? ".html" : ".EXE"));
    std::vector<std::string> inputs = {options.input};
    if (options.help_box) inputs.push_back(*options.help_box);
    if (options.html) {
        std::string name = std::filesystem::path(output).filename().string();
        write_output(output, make_html_document(made.file, name), default_file_mode(), inputs);
        return 0;
    }
    if (!options.native) {
        write_output(output, made.file, default_file_mode(), inputs);
        return 0;
    }
    std::string viewer = options.viewer ? *options.viewer : default_viewer_path();
    inputs.push_back(viewer);
    std::vector<uint8_t> native = docview::append_native_trailer(read_file(viewer), made.file);
    write_output(output, native, 0755, inputs);
    return 0;
}

docview::OpenResult open_or_fail(const std::string& path) {
    docview::OpenResult opened = docview::open_build_file(path);
    if (!opened.ok) {
        std::vector<uint8_t> file;
        std::string unread;
        std::optional<std::vector<uint8_t>> carried;
        if (docview::read_file_bytes(path, file, unread))
            carried = build_in_html_document(file, path);
        if (carried) opened = docview::open_build(std::move(*carried), path + " (web document)");
    }
    if (!opened.ok) throw Failure(opened.error);
    return opened;
}

// Calls `visit` with each record in order and its 1-based line number.
template <typename Visit>
void for_each_line(const docview::DocumentImage& doc, Visit visit) {
    docview::LineRecord record = docview::locate_line(doc, 1);
    for (size_t n = 1; n <= doc.line_count(); ++n) {
        if (n > 1) record = docview::next_record(record);
        visit(n, std::string_view(reinterpret_cast<const char*>(record.text), record.length));
    }
}

int run_extract(const Options& options) {
    const docview::DocumentImage doc = open_or_fail(options.input).document;
    std::string text;
    for_each_line(doc, [&](size_t n, std::string_view line) {
        if (options.raw && line.find_first_of("\r\n") != std::string_view::npos) {
            throw Failure(options.input + ": line " + std::to_string(n) +
                          " holds a CR or LF byte, which --raw cannot write as text; "
                          "extract it without --raw");
        }
        text += options.raw ? std::string(line) : cp437_line_to_utf8(line);
        text += '\n';
    });
    const std::string inputs[] = {options.input};
    write_output(options.output.value_or(kStdoutName),
                 std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                 default_file_mode(), inputs);
    return 0;
}

int run_info(const Options& options) {
    const docview::OpenResult opened = open_or_fail(options.input);
    const docview::DocumentImage& doc = opened.document;
    const std::vector<uint8_t>& file = doc.file_bytes();
    auto header = [&](size_t offset) {
        return static_cast<size_t>(file[offset] | file[offset + 1] << 8);
    };
    size_t last_page_bytes = header(0x02);
    size_t pages = header(0x04);
    size_t min_extra = header(0x0A);
    size_t file_bytes = last_page_bytes == 0 ? pages * 512 : (pages - 1) * 512 + last_page_bytes;
    size_t image_paragraphs = (doc.image_size() + 15) / 16;

    size_t widest_cols = 0;
    size_t widest_line = 1;
    std::array<uint8_t, docview::kLineScratchBytes> scratch{};
    for_each_line(doc, [&](size_t n, std::string_view line) {
        docview::LineRecord record{static_cast<uint8_t>(line.size()),
                                   reinterpret_cast<const uint8_t*>(line.data())};
        size_t cols = docview::expand_tabs(record, scratch);
        if (cols > widest_cols) {
            widest_cols = cols;
            widest_line = n;
        }
    });

    std::printf("file size:            %zu bytes\n", file_bytes);
    std::printf("pages:                %zu of 512 bytes, %zu bytes in the last\n", pages,
                last_page_bytes);
    std::printf("image size:           %zu bytes, %zu paragraphs\n", doc.image_size(),
                image_paragraphs);
    std::printf("min extra paragraphs: %zu\n", min_extra);
    std::printf("total paragraphs:     %zu\n", image_paragraphs + min_extra);
    std::printf("line_count:           %u\n", static_cast<unsigned>(doc.line_count()));
    std::printf("text_attr:            0x%02X\n", static_cast<unsigned>(doc.text_attr()));
    std::printf("status_attr:          0x%02X\n", static_cast<unsigned>(doc.status_attr()));
    std::printf("emphasis:            ");
    for (int i = 0; i < 3; ++i) {
        docview::EmphasisMark mark = doc.emphasis(i);
        std::printf(" (attr 0x%02X, mark 0x%02X)", static_cast<unsigned>(mark.attr),
                    static_cast<unsigned>(mark.mark));
    }
    std::printf("\nsource_name:          %s\n", doc.source_name().c_str());
    std::printf("widest line:          %zu columns (text line %zu)\n", widest_cols, widest_line);
    std::printf("native:               %s\n", opened.native ? "yes" : "no");
    return 0;
}

int run(std::span<const std::string> args) {
    using namespace std::string_view_literals;
    static constexpr std::string_view kBuildOptions[] = {
        "-o"sv,         "--raw"sv,    "--name"sv,   "--text-attr"sv, "--status-attr"sv,
        "--help-box"sv, "--native"sv, "--viewer"sv, "--html"sv};
    static constexpr std::string_view kExtractOptions[] = {"-o"sv, "--raw"sv};
    if (args.empty()) throw UsageError("no command given");
    const std::string& command = args[0];
    std::span<const std::string> rest = args.subspan(1);
    if (command == "--help" || command == "-h") {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (command == "build") return run_build(parse_options(command, rest, kBuildOptions));
    if (command == "extract") return run_extract(parse_options(command, rest, kExtractOptions));
    if (command == "info") return run_info(parse_options(command, rest, {}));
    throw UsageError("unknown command '" + command + "'");
}

}  // namespace
}  // namespace docpack

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        int status = docpack::run(args);
        docpack::finish_stdout();
        return status;
    } catch (const docpack::UsageError& error) {
        std::fprintf(stderr, "docpack: %s\n%s", error.what(), docpack::kUsage);
        return 2;
    } catch (const docpack::Failure& error) {
        std::fprintf(stderr, "docpack: %s\n", error.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "docpack: out of memory\n");
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "docpack: %s\n", error.what());
        return 1;
    }
}
