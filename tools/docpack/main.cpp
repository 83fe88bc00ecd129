// docpack: makes a build of the viewer from a text file (`build`) or a set of builds, one a day,
// from a plan (`set`), writes the text of a build back out (`extract`) and shows the values a
// build, or each day of a set, carries (`info`).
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

#include "build_summary.h"
#include "build_title.h"
#include "chapter_pattern.h"
#include "clone_name.h"
#include "file_io.h"
#include "html_document.h"
#include "image/build_file.h"
#include "image/cp437.h"
#include "image/image.h"
#include "image/make_build.h"
#include "image/native_trailer.h"
#include "options.h"
#include "set_build.h"
#include "set_plan.h"
#include "split_parts.h"
#include "text_lines.h"

namespace docpack {
namespace {

// The most days a set made with --days has: a year, leap day included.
constexpr size_t kMaxSetDays = 366;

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

// Lists problems as FILE:LINE:COL lines, the first 20 of them and how many more of the `total`
// there are, then those about the whole file (line 0) as FILE: lines.
std::string listing(const std::string& path, const std::vector<docpack::Problem>& problems,
                    size_t total, std::string_view more, std::string_view prefix) {
    std::string text;
    auto add = [&](const Problem& p) {
        if (!text.empty()) text += "\ndocpack: ";
        text += std::string(prefix) + path;
        // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on ":" + std::string.
        for (size_t place : {p.line, p.col}) {
            if (place == 0) break;
            text += ':';
            text += std::to_string(place);
        }
        text += ": ";
        text += p.message;
    };
    size_t listed = 0;
    size_t whole_file = 0;
    for (const Problem& p : problems) {
        whole_file += p.line == 0 ? 1 : 0;
        if (p.line != 0 && listed < kMaxListed) {
            add(p);
            ++listed;
        }
    }
    if (total > listed + whole_file) {
        text += "\ndocpack: " + std::string(prefix) + "and " +
                grouped(total - listed - whole_file) + " more " + std::string(more);
    }
    for (const Problem& p : problems) {
        if (p.line == 0) add(p);
    }
    return text;
}

HelpBox read_help_box(const std::string& path) {
    std::vector<docpack::Problem> problems;
    size_t problem_count = 0;
    const std::vector<uint8_t> text = read_file(path, kMaxTextFileBytes);
    std::optional<docpack::HelpBox> help = help_box_from_text(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), problems,
        problem_count);
    if (!help) throw Failure(listing(path, problems, problem_count, "problems", ""));
    return *help;
}

// The clone name: --name as given (refused with a reason and a suggestion when DOS could not
// use it), else the source's file name in upper case, else a name derived from it.
// `note` says when the name is derived, for the caller to print once it knows the final names.
std::string choose_clone_name(const Args& args, const std::string& source, std::string& note) {
    if (std::optional<std::string> name = args.value("--name")) {
        std::string problem = clone_name_problem(*name);
        if (!problem.empty()) {
            throw Failure("--name \"" + *name + "\" " + problem + "; for example --name " +
                          derive_clone_name(*name));
        }
        return *name;
    }
    std::string file_name = std::filesystem::path(source).filename().string();
    std::string upper = docview::dos_upper_case(file_name);
    if (clone_name_problem(upper).empty()) return upper;
    std::string derived = derive_clone_name(file_name);
    note = " (" + file_name + " is no 8.3 name of at most 10 characters); --name chooses another";
    return derived;
}

// The byte that --replace writes: one character that the code page has and that is no mark or
// control byte; '?' when none is given.
uint8_t replacement_byte(const std::string& given, const MarkBytes& marks) {
    if (given.empty()) return '?';
    size_t pos = 0;
    std::optional<char32_t> ch = docview::utf8_decode(given, pos);
    std::optional<uint8_t> byte;
    if (ch && pos == given.size()) byte = docview::unicode_to_cp437(*ch);
    if (!byte || *byte < 0x20 || *byte == 0x7F || marks[*byte]) {
        throw UsageError("build: --replace wants one character that code page 437 shows, not '" +
                         docview::printable_name(given) + "'");
    }
    return *byte;
}

ConvertOptions conversion_options(const Args& args, const docview::BuildContents& contents,
                                  std::optional<ChapterPattern>& chapters) {
    ConvertOptions options;
    options.raw = args.has("--raw");
    options.translit = args.has("--translit");
    options.reflow = args.has("--reflow");
    options.strip_escapes = args.has("--strip-escapes");
    // --split cuts a text too big for one build into several.
    options.one_build = !args.has("--split");
    // UTF-8 text is wrapped at the screen's width unless told otherwise; --raw bytes only when
    // asked.
    if (!args.has("--no-wrap") && (!options.raw || options.reflow)) options.wrap_cols = kScreenCols;
    if (std::optional<std::string> cols = args.value("--wrap")) {
        size_t value = kScreenCols;
        auto [end, error] = std::from_chars(cols->data(), cols->data() + cols->size(), value);
        if (!cols->empty() && (error != std::errc() || end != cols->data() + cols->size() ||
                               value < kMinWrapCols || value > kMaxLineCols)) {
            throw UsageError("build: --wrap wants a width of " + std::to_string(kMinWrapCols) +
                             " to " + std::to_string(kMaxLineCols) + " columns, not '" + *cols +
                             "'");
        }
        options.wrap_cols = value;
    }
    if (std::optional<std::string> form_feed = args.value("--form-feed")) {
        static constexpr std::pair<std::string_view, FormFeed> kKinds[] = {
            {"page", FormFeed::kPage}, {"keep", FormFeed::kKeep}, {"drop", FormFeed::kDrop}};
        auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                 [&](const auto& k) { return k.first == *form_feed; });
        if (kind == std::end(kKinds)) {
            throw UsageError("build: --form-feed wants page, keep or drop, not '" +
                             docview::printable_name(*form_feed) + "'");
        }
        options.form_feed = kind->second;
    }
    if (std::optional<std::string> pattern = args.value("--chapters")) {
        try {
            chapters.emplace(*pattern);
        } catch (const BadPattern& bad) {
            throw UsageError(std::string("build: --chapters ") + bad.what());
        }
        options.chapters = &*chapters;
    }
    std::array<uint8_t, 3> marks{};
    for (size_t i = 0; i < marks.size(); ++i) marks[i] = contents.emphasis[i].mark;
    options.marks = mark_bytes(marks);
    if (std::optional<std::string> replace = args.value("--replace")) {
        options.replacement = replacement_byte(*replace, options.marks);
    }
    return options;
}

// The notes and warnings of a conversion that went through, each on a line of its own.
void report_warnings(const std::string& source, const Converted& converted) {
    if (converted.lone_crs) {
        report(source + ": " + counted(converted.lone_crs, "line ends", "lines end") +
               " in a lone CR (classic Mac text), taken as " +
               (converted.lone_crs == 1 ? "a line end" : "line ends"));
    }
    if (converted.replaced) {
        report(listing(source, converted.replacements, converted.replaced, "characters replaced",
                       "warning: "));
    }
    if (converted.wide_line_count) {
        report(listing(source, converted.wide_lines, converted.wide_line_count,
                       "lines wider than 80 columns", "warning: "));
    }
}

// One build of a run of docpack build, and what is told of it once every build is written.
struct PlannedBuild {
    std::string source;
    size_t part = 0;  // 1 to n of a text split into n builds, 0 for a text in one build
    std::string output;
    std::string clone_name;
    // The build, held until it is written when it is the run's only one; the web document or
    // program around it is made only when it is written.
    std::vector<uint8_t> build;
    std::string title;  // the web document's title
    // Of a text split into parts, the parts' summaries count their own lines and chapters, and
    // what the options changed in the whole text is told once, with the parts' names.
    BuildSummary summary;
    std::vector<OptionChange> text_changes;
};

// What every build of the run shares: the options read once.
struct BuildSettings {
    docview::BuildContents contents;  // attributes and marks; help box when given
    ConvertOptions options;
    std::optional<Title> title;  // --title; else each source's own
    OutputForm form = OutputForm::kDos;
    std::vector<uint8_t> viewer;      // for native programs
    std::vector<std::string> inputs;  // every file read, none of which may be an output
};

// Where the builds of a run go. A run of one build holds it until every check has passed and
// then writes it by write_output's rules. A run of several (several sources, or a text split
// into parts) stages each build as soon as it is made, with its web document or program, and
// places them all only once every build is made and checked, so that one build is held at a
// time and a run that fails leaves every output as it was. Its outputs lie in one folder: the
// current one with several sources, -o's with one.
class RunOutputs {
  public:
    explicit RunOutputs(const BuildSettings& settings) : settings_(settings) {}

    // Stages `build` for a run of several (`build.build` is let go), or keeps it. A failure to
    // stage is kept to be told after the faults that checking the builds in turn would tell
    // first, and no further build is staged.
    void add(PlannedBuild& build, bool staged);
    // After every check: a kept failure, else the staged builds placed, else those kept written.
    void write(const std::vector<PlannedBuild>& plans);

  private:
    OutputKind kind() const {
        return settings_.form == OutputForm::kNative ? OutputKind::kProgram : OutputKind::kData;
    }

    const BuildSettings& settings_;
    std::optional<StagedOutputs> staged_;
    std::optional<Failure> failure_;
};

// "notes.txt", "notes.txt (part 2)": a build as messages name it.
std::string build_name(const PlannedBuild& build) {
    return build.part ? build.source + " (part " + std::to_string(build.part) + ")" : build.source;
}

// Converts `source` and makes its builds (several with --split, when it is too big for one),
// adding them to `plans`; its problems go to `problems` as lines of a listing. With --split the
// parts are cut as the lines come, never all held: once to count them, and when there are
// several, again to make each build as its part is cut, since each part's first line says how
// many there are; a text that fits one build is kept from the first time.
void plan_source(const Args& args, const std::string& source, const BuildSettings& settings,
                 std::vector<PlannedBuild>& plans, std::string& problems, RunOutputs& outputs) {
    const bool split = args.has("--split");
    std::vector<uint8_t> text = read_file(source, kMaxTextFileBytes);
    const std::string_view text_view(reinterpret_cast<const char*>(text.data()), text.size());
    ConvertOptions options = settings.options;
    std::vector<std::string> last_part;
    PartCutter counter(
        [&](size_t, std::vector<std::string> lines) { last_part = std::move(lines); });
    if (split) options.line_sink = [&](std::string_view line) { counter.add(line); };
    Converted converted = convert_text(text_view, options);
    if (split) {
        counter.finish();
    } else {
        // The source is let go once converted, so that it and the build are not held at once.
        std::vector<uint8_t>().swap(text);
    }
    if (!converted.problems.empty()) {
        if (!problems.empty()) problems += "\ndocpack: ";
        problems += listing(source, converted.problems, converted.problem_count, "problems", "");
        return;
    }
    report_warnings(source, converted);
    const std::vector<OptionChange> changes =
        text_changes(converted, options, args.has("--wrap") || args.has("--reflow"));

    std::string derived_note;
    const std::string clone_name = choose_clone_name(args, source, derived_note);
    const Title title = settings.title ? *settings.title : default_title(source);
    const size_t count = split ? counter.parts() : 1;
    const bool any_chapters =
        split ? counter.any_heading() : summarize_lines(converted.lines).chapters != 0;
    if (!derived_note.empty()) {
        std::string names = count == 1
                                ? "clone will be written as " + clone_name
                                : "clones will be written as " + part_clone_name(clone_name, 1) +
                                      " to " + part_clone_name(clone_name, count);
        report("the " + names + derived_note);
    }
    // Makes the build of part `i` (0-based) from its lines.
    auto make = [&](size_t i, std::vector<std::string> lines) {
        PlannedBuild build;
        build.source = source;
        build.part = count > 1 ? i + 1 : 0;
        build.clone_name = build.part ? part_clone_name(clone_name, build.part) : clone_name;
        if (std::optional<std::string> output = args.value("-o")) {
            // Standard output stays one, and is refused below for a second part.
            build.output = build.part && *output != kStdoutName
                               ? part_output_name(*output, build.part)
                               : *output;
        } else {
            build.output = default_output_name(build.clone_name, settings.form);
        }
        docview::BuildContents contents = settings.contents;
        contents.lines = numbered_part(std::move(lines), i + 1, count);
        contents.source_name = build.clone_name;
        if (!args.has("--help-box")) contents.help_text = docview::generic_help_text(title.cp437);
        auto made = docview::make_build(contents);
        if (!made.has_value()) throw Failure(build_name(build) + ": " + made.error());
        build.build = std::move(*made);
        build.title = title.text;
        build.summary = summarize_lines(contents.lines);
        build.summary.output = build.output;
        // A part without a heading of its own is no pattern that matched nothing.
        if (!any_chapters) build.summary.chapters_pattern = args.value("--chapters");
        (build.part ? build.text_changes : build.summary.changes) = changes;
        outputs.add(build, args.inputs.size() > 1 || count > 1);
        plans.push_back(std::move(build));
    };
    if (!split) {
        std::vector<std::string> lines =
            LineRecords::strings(converted.lines.begin(), converted.lines.end());
        converted.lines = LineRecords();
        make(0, std::move(lines));
    } else if (count == 1) {
        make(0, std::move(last_part));
    } else {
        std::vector<std::string>().swap(last_part);  // the first pass's, made again below
        // A build that cannot be made stops the run once the conversion is through.
        std::optional<Failure> failure;
        size_t made = 0;
        PartCutter maker([&](size_t, std::vector<std::string> lines) {
            if (failure) return;
            try {
                make(made++, std::move(lines));
            } catch (const Failure& fault) {
                failure = fault;
            }
        });
        options.line_sink = [&](std::string_view line) { maker.add(line); };
        convert_text(text_view, options);
        maker.finish();
        if (failure) throw *failure;
    }
}

// The file written for `build`, whose bytes are `made`: the build itself, its web document or
// its program.
std::vector<uint8_t> output_file(const std::vector<uint8_t>& made, const PlannedBuild& build,
                                 const BuildSettings& settings) {
    switch (settings.form) {
        case OutputForm::kHtml:
            return make_html_document(made, std::filesystem::path(build.output).filename().string(),
                                      build.title);
        case OutputForm::kNative:
            return docview::append_native_trailer(settings.viewer, made);
        case OutputForm::kDos:
            break;
    }
    return made;
}

void RunOutputs::add(PlannedBuild& build, bool staged) {
    // Standard output takes a build only as the run's one, which a second is refused below.
    if (!staged || build.output == kStdoutName) return;
    std::vector<uint8_t> made = std::move(build.build);
    if (failure_) return;
    const std::filesystem::path output(build.output);
    try {
        if (!staged_) staged_.emplace(output.parent_path().string(), false);
        staged_->add(output.filename().string(), output_file(made, build, settings_), kind());
    } catch (const Failure& failure) {
        failure_ = failure;
    }
}

void RunOutputs::write(const std::vector<PlannedBuild>& plans) {
    if (failure_) throw *failure_;
    if (staged_) staged_->commit(settings_.inputs);
    for (const PlannedBuild& build : plans) {
        if (!build.build.empty()) {
            write_output(build.output, output_file(build.build, build, settings_), kind(),
                         settings_.inputs);
        }
    }
}

// Two builds of one run must not be written to one file, nor clone to one DOS name (DOS names
// are the same in either case), or the second would replace the first.
void refuse_shared_names(const std::vector<PlannedBuild>& plans) {
    namespace fs = std::filesystem;
    for (size_t i = 0; i < plans.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            const PlannedBuild& a = plans[j];
            const PlannedBuild& b = plans[i];
            if (a.output == kStdoutName && b.output == kStdoutName) {
                throw Failure(build_name(a) + " and " + build_name(b) +
                              " would both be written to standard output, which takes one "
                              "build; nothing written");
            }
            if (docview::dos_upper_case(a.clone_name) == docview::dos_upper_case(b.clone_name)) {
                throw Failure(build_name(a) + " and " + build_name(b) +
                              " would both have the clone name " + b.clone_name +
                              ", so one clone would replace the other; build them apart with "
                              "--name; nothing written");
            }
            if (fs::absolute(a.output).lexically_normal() ==
                fs::absolute(b.output).lexically_normal()) {
                throw Failure(build_name(a) + " and " + build_name(b) +
                              " would both be written to " + b.output + "; nothing written");
            }
        }
    }
}

int run_build(const Args& args) {
    BuildSettings settings;
    std::optional<ChapterPattern> chapters;
    settings.options = conversion_options(args, settings.contents, chapters);
    if (std::optional<std::string> attr = args.value("--text-attr")) {
        settings.contents.text_attr = parse_attr("--text-attr", *attr);
    }
    if (std::optional<std::string> attr = args.value("--status-attr")) {
        settings.contents.status_attr = parse_attr("--status-attr", *attr);
    }
    if (std::optional<std::string> title = args.value("--title")) {
        settings.title = given_title(*title, "build: --title");
    }
    settings.form = args.has("--html")     ? OutputForm::kHtml
                    : args.has("--native") ? OutputForm::kNative
                                           : OutputForm::kDos;
    settings.inputs = args.inputs;
    if (std::optional<std::string> help = args.value("--help-box")) {
        settings.contents.help_text = read_help_box(*help);
        settings.inputs.push_back(*help);
    }
    if (settings.form == OutputForm::kNative) {
        std::optional<std::string> given_viewer = args.value("--viewer");
        std::string viewer = given_viewer ? *given_viewer : default_viewer_path();
        settings.viewer = read_file(viewer, kMaxViewerFileBytes);
        settings.inputs.push_back(viewer);
    }

    std::vector<PlannedBuild> plans;
    std::string problems;
    RunOutputs outputs(settings);
    for (const std::string& source : args.inputs) {
        plan_source(args, source, settings, plans, problems, outputs);
    }
    if (!problems.empty()) {
        throw Failure(problems + "\ndocpack: " +
                      (args.inputs.size() == 1 ? args.input + ": " : "") + "nothing written");
    }
    refuse_shared_names(plans);
    for (const PlannedBuild& build : plans) check_output(build.output, settings.inputs);

    outputs.write(plans);
    for (const PlannedBuild& build : plans) report(summary_line(build.summary));
    for (size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].part != 1) continue;
        std::string names;
        size_t count = 0;
        for (size_t j = i; j < plans.size() && plans[j].source == plans[i].source && plans[j].part;
             ++j, ++count) {
            names += (count ? ", " : "") + plans[j].output;
        }
        report(plans[i].source + ": too big for one build, split into " + std::to_string(count) +
               ": " + names + changes_text(plans[i].text_changes));
    }
    return 0;
}

int run_set(const Args& args) {
    SetOptions options;
    // The chapter pattern finds the plan's headings; the set's layout marks them.
    Args convert_args = args;
    convert_args.given.erase("--chapters");
    std::optional<ChapterPattern> no_chapters;
    options.convert = conversion_options(convert_args, options.contents, no_chapters);
    options.convert.raw_offered = false;
    if (std::optional<std::string> attr = args.value("--text-attr")) {
        options.contents.text_attr = parse_attr("--text-attr", *attr);
    }
    if (std::optional<std::string> attr = args.value("--status-attr")) {
        options.contents.status_attr = parse_attr("--status-attr", *attr);
    }
    if (std::optional<std::string> help = args.value("--help-box")) {
        options.contents.help_text = read_help_box(*help);
        options.help_box = true;
    }
    options.out_dir = args.value("-o").value_or(".");
    options.html = args.has("--html");
    options.native = args.has("--native");
    if (options.native) {
        std::optional<std::string> given_viewer = args.value("--viewer");
        options.viewer = given_viewer ? *given_viewer : default_viewer_path();
    }
    options.allow_gaps = args.has("--allow-gaps");
    options.wrap_asked = args.has("--wrap") || args.has("--reflow");
    options.title = args.value("--title").value_or("");
    options.source = args.value("--source");
    if (!args.has("--days")) {
        make_set(args.input, std::nullopt, options);
        return 0;
    }
    MadePlanRequest made;
    made.source = args.input;
    const std::string days = *args.value("--days");
    auto [end, error] = std::from_chars(days.data(), days.data() + days.size(), made.days);
    if (days.empty() || error != std::errc() || end != days.data() + days.size() ||
        made.days == 0 || made.days > kMaxSetDays) {
        throw UsageError("set: --days wants 1 to " + std::to_string(kMaxSetDays) + ", not '" +
                         days + "'");
    }
    std::optional<std::chrono::year_month_day> start = parse_date(*args.value("--start"));
    if (!start) {
        throw UsageError("set: --start wants a date YYYY-MM-DD, not '" + *args.value("--start") +
                         "'");
    }
    made.start = *start;
    made.chapters = *args.value("--chapters");
    make_set(std::nullopt, made, options);
    return 0;
}

docview::OpenedBuild open_or_fail(const std::string& path) {
    auto opened = docview::open_build_file(path);
    if (!opened.has_value()) {
        auto file = docview::read_file_bytes(path, kMaxTextFileBytes);
        std::optional<std::vector<uint8_t>> carried;
        if (file) carried = build_in_html_document(*file, path);
        if (carried) opened = docview::open_build(std::move(*carried), path + " (web document)");
    }
    if (!opened.has_value()) throw Failure(opened.error());
    return std::move(*opened);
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
    if (is_set_folder(args.input)) {
        print_set_info(args.input);
        return 0;
    }
    const docview::OpenedBuild opened = open_or_fail(args.input);
    const docview::DocumentImage& doc = opened.document;
    const docview::ExeSizes sizes = doc.exe_sizes();
    size_t image_paragraphs =
        (doc.image_size() + docview::kParagraphBytes - 1) / docview::kParagraphBytes;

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

    std::printf("file size:            %zu bytes\n", sizes.file_bytes());
    std::printf("pages:                %zu of %zu bytes, %zu bytes in the last\n", sizes.page_count,
                docview::kExePageBytes, sizes.last_page_bytes);
    std::printf("image size:           %zu bytes, %zu paragraphs\n", doc.image_size(),
                image_paragraphs);
    std::printf("min extra paragraphs: %zu\n", sizes.min_extra_paragraphs);
    std::printf("total paragraphs:     %zu\n", image_paragraphs + sizes.min_extra_paragraphs);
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
    if (args.empty()) throw UsageError("no command given (" + command_names() + ")");
    const std::string& name = args[0];
    if (name == "--help" || name == "-h") {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("docpack %s\n", DOCVIEW_VERSION);
        return 0;
    }
    std::optional<Command> command = command_named(name);
    if (!command) {
        // An option typed before the command is told as that, since the command goes first.
        throw UsageError(name.starts_with('-')
                             ? "an option before the command: " + name + "; the command (" +
                                   command_names() + ") goes first"
                             : "unknown command '" + name + "' (" + command_names() + ")");
    }
    Args parsed = parse_command_line(*command, args.subspan(1));
    replace_read_only_outputs(parsed.has("--force"));
    switch (*command) {
        case Command::kBuild:
            return run_build(parsed);
        case Command::kExtract:
            return run_extract(parsed);
        case Command::kInfo:
            return run_info(parsed);
        case Command::kSet:
            return run_set(parsed);
    }
    return 2;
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
        // One line names the fault; the whole usage would bury it.
        docpack::report(std::string(error.what()) + "; try 'docpack --help'");
        return 2;
    } catch (const docpack::Failure& error) {
        docpack::report(error.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "docpack: out of memory\n");
        return 1;
    } catch (const std::exception& error) {
        docpack::report(error.what());
        return 1;
    }
}
