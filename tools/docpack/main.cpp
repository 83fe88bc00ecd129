// docpack: makes a build of the viewer from a text file (`build`), writes the text of a build
// back out (`extract`) and shows the values a build carries (`info`).
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "clone_name.h"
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
    "usage: docpack build SOURCE [-o OUTPUT] [--raw | --translit] [--wrap[=COLS]]\n"
    "                            [--chapters REGEX] [--name NAME] [--text-attr N]\n"
    "                            [--status-attr N] [--help-box FILE]\n"
    "                            [--native [--viewer PATH] | --html]\n"
    "       docpack extract BUILD [-o OUTPUT] [--raw | --help-box]\n"
    "       docpack info BUILD\n"
    "       docpack --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "build    makes a build of the viewer that carries SOURCE, one line of text per\n"
    "         line of the document. SOURCE is UTF-8 (TAB kept, U+2400 for the NUL\n"
    "         byte of a chapter heading, U+E000 + b for byte b as it is, such as\n"
    "         U+E0E0 for the emphasis mark 0xE0), or code page 437 bytes taken\n"
    "         unchanged with --raw. Lines end in LF, CR LF or a lone CR. Every\n"
    "         problem in SOURCE is listed before anything is written.\n"
    "  -o OUTPUT        the build's file (default: the clone name up to its dot,\n"
    "                   with .EXE, .html with --html or nothing with --native,\n"
    "                   in the current directory); - for stdout\n"
    "  --translit       spell characters that code page 437 lacks, or whose byte\n"
    "                   is a mark, as their nearest letters (\xE2\x80\x9C as \", \xC3\x9F as ss)\n"
    "  --wrap[=COLS]    wrap lines wider than COLS (default 80) at blanks, keeping\n"
    "                   their indent\n"
    "  --chapters REGEX give lines that match the extended regular expression the\n"
    "                   NUL chapter mark that F2 jumps to: '^#{1,3} ', '^CHAPTER '\n"
    "  --name NAME      the DOS file name that the clone command writes (default:\n"
    "                   SOURCE's file name in upper case, or if that is no 8.3 name\n"
    "                   of at most 10 characters one derived from it, keeping\n"
    "                   the digits it ends in: chapter12.txt as CHAP12.TXT)\n"
    "  --text-attr N    attribute of the page text (default 0x1F; decimal or 0x..)\n"
    "  --status-attr N  attribute of the status line (default 0x4E)\n"
    "  --help-box FILE  the help box: 16 lines of 39 characters, UTF-8 (template:\n"
    "                   samples/help-box.txt; extract --help-box gives a build's)\n"
    "  --native         make a self-displaying executable: the viewer with the\n"
    "                   build appended\n"
    "  --viewer PATH    the viewer for --native (default: docview beside docpack)\n"
    "  --html           make a self-displaying web document: one HTML file with the\n"
    "                   viewer, its font and the build, shown in a browser\n"
    "extract  writes the lines of BUILD (a build or a native build) as UTF-8 text\n"
    "         with LF line ends, to OUTPUT or, without -o or with -o -, to stdout;\n"
    "         building that text again gives the same build. --raw writes the\n"
    "         stored code page 437 bytes instead, --help-box the build's help box.\n"
    "info     shows the header values, attributes, source name, widest line and\n"
    "         how full BUILD is.\n"
    "\n"
    "Limits: 60,205 bytes of text, each line costing its bytes plus one; lines of\n"
    "up to 80 columns are shown whole, up to 128 (TAB as 8) run on into the next\n"
    "row, wider ones are refused; fewer than 32,768 lines; a clone name of at most\n"
    "10 characters (8.3); the bytes 0xE0, 0xE1, 0xE2 (emphasis marks: \xCE\xB1, \xC3\x9F, "
    "\xCE\x93)\n"
    "and 0xFF (the F3 marker: the no-break space) are refused in UTF-8 text unless\n"
    "written as U+E0E0, U+E0E1, U+E0E2, U+E0FF. A text, help box or web document is\n"
    "read up to 16 MiB, a viewer up to 256 MiB.\n";
static_assert(kMaxTextFileBytes == size_t{16} << 20 && kMaxViewerFileBytes == size_t{256} << 20,
              "the help states the read limits");

constexpr size_t kMaxListed = 20;
constexpr size_t kDefaultWrapCols = 80;
constexpr size_t kTextBytesThatFit = docview::kSegmentBytes - docview::kImageLoadOffset -
                                     docview::kStackReserveBytes - docview::kFirstRecordOffset;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How an option takes its value: none (a switch), the next argument, or only as --opt=VALUE.
enum class Takes { kNothing, kNext, kAttached };
struct OptionRule {
    std::string_view name;
    Takes takes;
};

// The arguments of one command: its input and the options given, each with its value ("" for
// a switch or an optional value left out). A later option of the same name wins.
struct Args {
    std::string input;
    std::map<std::string, std::string, std::less<>> given;
    bool has(std::string_view option) const { return given.find(option) != given.end(); }
    std::optional<std::string> value(std::string_view option) const {
        auto found = given.find(option);
        if (found == given.end()) return std::nullopt;
        return found->second;
    }
};

// A compiled extended regular expression, as grep -E reads it, matched against a line's bytes.
class Regex {
  public:
    explicit Regex(const std::string& pattern) {
        if (int error = regcomp(&regex_, pattern.c_str(), REG_EXTENDED | REG_NOSUB); error != 0) {
            char message[160];
            regerror(error, &regex_, message, sizeof message);
            throw UsageError("build: --chapters '" + pattern + "': " + message);
        }
    }
    ~Regex() { regfree(&regex_); }
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    const regex_t* get() const { return &regex_; }

  private:
    regex_t regex_{};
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

Args parse_args(std::string_view command, std::span<const std::string> args,
                std::span<const OptionRule> known) {
    Args parsed;
    bool have_input = false;
    // A word right after an option whose value must be attached (--wrap 40), which was
    // meant as that value; named when it turns into a second input.
    std::string meant_as_value;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            if (i > 0 && meant_as_value.empty()) {
                auto bare = std::find_if(known.begin(), known.end(), [&](const OptionRule& s) {
                    return s.takes == Takes::kAttached && s.name == args[i - 1];
                });
                if (bare != known.end()) meant_as_value = std::string(bare->name) + "=" + arg;
            }
            if (have_input) {
                std::string hint;
                if (!meant_as_value.empty()) {
                    hint = "; a value of " + meant_as_value.substr(0, meant_as_value.find('=')) +
                           " goes after '=': " + meant_as_value;
                }
                throw UsageError(std::string(command) + ": more than one input (" + parsed.input +
                                 ", " + arg + ")" + hint);
            }
            parsed.input = arg;
            have_input = true;
            continue;
        }
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        auto rule = std::find_if(known.begin(), known.end(),
                                 [&](const OptionRule& s) { return s.name == name; });
        if (rule == known.end()) {
            throw UsageError(std::string(command) + ": unknown option " + name);
        }
        std::string value;
        if (equals != std::string::npos) {
            if (rule->takes == Takes::kNothing) {
                throw UsageError(std::string(command) + ": " + name + " takes no value");
            }
            value = arg.substr(equals + 1);
        } else if (rule->takes == Takes::kNext) {
            if (i + 1 == args.size()) {
                throw UsageError(std::string(command) + ": " + name + " needs a value");
            }
            value = args[++i];
        }
        parsed.given[name] = value;
    }
    if (!have_input) throw UsageError(std::string(command) + ": no input file given");
    return parsed;
}

std::string as_text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Lists problems as FILE:LINE:COL lines, the first 20 of them, and what more there are.
std::string listing(const std::string& path, const std::vector<docpack::Problem>& problems,
                    std::string_view more, std::string_view prefix) {
    std::string text;
    for (size_t i = 0; i < problems.size() && i < kMaxListed; ++i) {
        const docpack::Problem& p = problems[i];
        if (!text.empty()) text += "\ndocpack: ";
        text += std::string(prefix) + path + ":" + std::to_string(p.line);
        // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on ":" + std::string.
        if (p.col) {
            text += ':';
            text += std::to_string(p.col);
        }
        text += ": ";
        text += p.message;
    }
    if (problems.size() > kMaxListed) {
        text += "\ndocpack: " + std::string(prefix) + "and " +
                std::to_string(problems.size() - kMaxListed) + " more " + std::string(more);
    }
    return text;
}

HelpBox read_help_box(const std::string& path) {
    std::vector<docpack::Problem> problems;
    std::optional<docpack::HelpBox> help =
        help_box_from_text(as_text(read_file(path, kMaxTextFileBytes)), problems);
    if (!help) throw Failure(listing(path, problems, "problems", ""));
    return *help;
}

// "1 line", "3 lines".
std::string counted(size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string upper_case(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The clone name: --name as given (refused with a reason and a suggestion when DOS could not
// use it), else the source's file name in upper case, else a name derived from it.
std::string choose_clone_name(const Args& args) {
    if (std::optional<std::string> name = args.value("--name")) {
        std::string problem = clone_name_problem(*name);
        if (!problem.empty()) {
            throw Failure("--name \"" + *name + "\" " + problem + "; for example --name " +
                          derive_clone_name(*name));
        }
        return *name;
    }
    std::string file_name = std::filesystem::path(args.input).filename().string();
    std::string upper = upper_case(file_name);
    if (clone_name_problem(upper).empty()) return upper;
    std::string derived = derive_clone_name(file_name);
    std::fprintf(stderr,
                 "docpack: the clone will be written as %s (%s is no 8.3 name of at most 10 "
                 "characters); --name chooses another\n",
                 derived.c_str(), file_name.c_str());
    return derived;
}

ConvertOptions conversion_options(const Args& args, const docview::BuildContents& contents,
                                  std::optional<Regex>& chapters) {
    ConvertOptions options;
    options.raw = args.has("--raw");
    options.translit = args.has("--translit");
    if (options.raw && options.translit) {
        throw UsageError(
            "build: --translit spells UTF-8 characters; --raw takes bytes as they are");
    }
    if (std::optional<std::string> cols = args.value("--wrap")) {
        size_t value = kDefaultWrapCols;
        auto [end, error] = std::from_chars(cols->data(), cols->data() + cols->size(), value);
        if (!cols->empty() && (error != std::errc() || end != cols->data() + cols->size() ||
                               value < kMinWrapCols || value > kMaxLineCols)) {
            throw UsageError("build: --wrap wants a width of " + std::to_string(kMinWrapCols) +
                             " to " + std::to_string(kMaxLineCols) + " columns, not '" + *cols +
                             "'");
        }
        options.wrap_cols = value;
    }
    if (std::optional<std::string> pattern = args.value("--chapters")) {
        chapters.emplace(*pattern);
        options.chapters = chapters->get();
    }
    std::array<uint8_t, 3> marks{};
    for (size_t i = 0; i < marks.size(); ++i) marks[i] = contents.emphasis[i].mark;
    options.marks = mark_bytes(marks);
    return options;
}

int run_build(const Args& args) {
    docview::BuildContents contents;
    std::optional<Regex> chapters;
    ConvertOptions options = conversion_options(args, contents, chapters);
    if (std::optional<std::string> attr = args.value("--text-attr")) {
        contents.text_attr = parse_attr("--text-attr", *attr);
    }
    if (std::optional<std::string> attr = args.value("--status-attr")) {
        contents.status_attr = parse_attr("--status-attr", *attr);
    }
    const std::string& source = args.input;
    Converted converted = convert_text(as_text(read_file(source, kMaxTextFileBytes)), options);
    if (!converted.problems.empty()) {
        throw Failure(listing(source, converted.problems, "problems", "") + "\ndocpack: " + source +
                      ": nothing written");
    }
    contents.lines = std::move(converted.lines);
    contents.source_name = choose_clone_name(args);
    if (std::optional<std::string> help = args.value("--help-box")) {
        contents.help_text = read_help_box(*help);
    }
    docview::MakeResult made = docview::make_build(contents);
    if (!made.ok) throw Failure(source + ": " + made.error);

    if (converted.lone_crs) {
        std::fprintf(stderr, "docpack: %s: %s in a lone CR (classic Mac text), taken as %s\n",
                     source.c_str(), counted(converted.lone_crs, "line ends", "lines end").c_str(),
                     converted.lone_crs == 1 ? "a line end" : "line ends");
    }
    if (converted.transliterated) {
        std::fprintf(stderr, "docpack: %s: %s transliterated\n", source.c_str(),
                     counted(converted.transliterated, "character", "characters").c_str());
    }
    if (converted.wrapped) {
        std::fprintf(stderr, "docpack: %s: %s wrapped at %zu columns\n", source.c_str(),
                     counted(converted.wrapped, "line", "lines").c_str(), *options.wrap_cols);
    }
    if (!converted.wide_lines.empty()) {
        std::fprintf(
            stderr, "docpack: %s\n",
            listing(source, converted.wide_lines, "lines wider than 80 columns", "warning: ")
                .c_str());
    }

    const bool html = args.has("--html");
    const bool native = args.has("--native");
    std::string output = args.value("-o").value_or(
        default_output_name(contents.source_name, html     ? OutputForm::kHtml
                                                  : native ? OutputForm::kNative
                                                           : OutputForm::kDos));
    std::vector<std::string> inputs = {source};
    if (std::optional<std::string> help = args.value("--help-box")) inputs.push_back(*help);
    if (html) {
        std::string name = std::filesystem::path(output).filename().string();
        write_output(output, make_html_document(made.file, name), OutputKind::kData, inputs);
        return 0;
    }
    if (!native) {
        write_output(output, made.file, OutputKind::kData, inputs);
        return 0;
    }
    std::optional<std::string> given_viewer = args.value("--viewer");
    std::string viewer = given_viewer ? *given_viewer : default_viewer_path();
    std::vector<uint8_t> program =
        docview::append_native_trailer(read_file(viewer, kMaxViewerFileBytes), made.file);
    inputs.push_back(viewer);
    write_output(output, program, OutputKind::kProgram, inputs);
    return 0;
}

docview::OpenResult open_or_fail(const std::string& path) {
    docview::OpenResult opened = docview::open_build_file(path);
    if (!opened.ok) {
        docview::FileRead file = docview::read_file_bytes(path, kMaxTextFileBytes);
        std::optional<std::vector<uint8_t>> carried;
        if (file.ok) carried = build_in_html_document(file.bytes, path);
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

int run_extract(const Args& args) {
    const bool raw = args.has("--raw");
    if (raw && args.has("--help-box")) {
        throw UsageError("extract: --raw and --help-box cannot go together");
    }
    const docview::DocumentImage doc = open_or_fail(args.input).document;
    std::string text;
    if (args.has("--help-box")) {
        HelpBox help;
        std::copy_n(doc.help_text(), help.size(), help.begin());
        std::optional<std::string> box = help_box_to_text(help);
        if (!box) {
            throw Failure(args.input +
                          ": the help box's lines do not each end in CR LF, so it "
                          "cannot be written as text");
        }
        text = std::move(*box);
    } else {
        std::array<uint8_t, 3> emphasis{};
        for (size_t i = 0; i < emphasis.size(); ++i) {
            emphasis[i] = doc.emphasis(static_cast<int>(i)).mark;
        }
        const MarkBytes marks = mark_bytes(emphasis);
        for_each_line(doc, [&](size_t n, std::string_view line) {
            if (raw && line.find_first_of("\r\n") != std::string_view::npos) {
                throw Failure(args.input + ": line " + std::to_string(n) +
                              " holds a CR or LF byte, which --raw cannot write as text; "
                              "extract it without --raw");
            }
            text += raw ? std::string(line) : cp437_line_to_utf8(line, marks);
            text += '\n';
        });
    }
    const std::string inputs[] = {args.input};
    write_output(args.value("-o").value_or(kStdoutName),
                 std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                 OutputKind::kData, inputs);
    return 0;
}

int run_info(const Args& args) {
    const docview::OpenResult opened = open_or_fail(args.input);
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
    size_t text_bytes = doc.image_size() - docview::kFirstRecordOffset;
    std::printf("text bytes:           %zu of the %zu that fit (%zu %%)\n", text_bytes,
                kTextBytesThatFit, (text_bytes * 100 + kTextBytesThatFit - 1) / kTextBytesThatFit);
    std::printf("native:               %s\n", opened.native ? "yes" : "no");
    return 0;
}

int run(std::span<const std::string> args) {
    static constexpr OptionRule kBuildOptions[] = {
        {"-o", Takes::kNext},
        {"--raw", Takes::kNothing},
        {"--translit", Takes::kNothing},
        {"--wrap", Takes::kAttached},
        {"--chapters", Takes::kNext},
        {"--name", Takes::kNext},
        {"--text-attr", Takes::kNext},
        {"--status-attr", Takes::kNext},
        {"--help-box", Takes::kNext},
        {"--native", Takes::kNothing},
        {"--viewer", Takes::kNext},
        {"--html", Takes::kNothing},
    };
    static constexpr OptionRule kExtractOptions[] = {
        {"-o", Takes::kNext}, {"--raw", Takes::kNothing}, {"--help-box", Takes::kNothing}};
    struct Command {
        std::string_view name;
        std::span<const OptionRule> options;
        int (*run)(const Args&);
    };
    static constexpr Command kCommands[] = {
        {"build", kBuildOptions, run_build},
        {"extract", kExtractOptions, run_extract},
        {"info", {}, run_info},
    };
    if (args.empty()) throw UsageError("no command given");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (command == "--version") {
        std::printf("docpack %s\n", DOCVIEW_VERSION);
        return 0;
    }
    for (const Command& known : kCommands) {
        if (known.name != command) continue;
        Args parsed = parse_args(command, args.subspan(1), known.options);
        if (parsed.has("--viewer") && !parsed.has("--native")) {
            throw UsageError("build: --viewer needs --native");
        }
        if (parsed.has("--html") && parsed.has("--native")) {
            throw UsageError("build: --html or --native, not both");
        }
        return known.run(parsed);
    }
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
