// The days of a set laid out, converted and built one at a time, each day's build, web document
// and native build staged out of sight as it is made; then, once every day is made and no fault
// found, those, the plan and the index page put in place in the set's folder.
#include "set_build.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "build_summary.h"
#include "build_title.h"
#include "clone_name.h"
#include "file_io.h"
#include "html_document.h"
#include "image/build_file.h"
#include "image/cp437.h"
#include "image/native_trailer.h"
#include "options.h"
#include "platform/posix_io.h"
#include "set_index.h"
#include "set_plan.h"
#include "text_lines.h"

namespace docpack {
namespace {

namespace fs = std::filesystem;

constexpr char kMadePlanName[] = "PLAN.txt";
constexpr char kIndexName[] = "index.html";
constexpr char kBuildExtension[] = ".EXE";
// The set's layout, that of the shipped documents: a blank line is one blank (a record is never
// empty), text lines and chapter headings start with a TAB, a heading's title follows a blank
// and the NUL chapter mark, and the date heading stands centred above three blank lines.
constexpr std::string_view kBlankLine = " ";
constexpr std::string_view kTextIndent = "\t";
constexpr std::string_view kHeadingStart = "\t \xE2\x90\x80";  // TAB, blank, U+2400 for NUL
constexpr size_t kBlanksBelowDate = 3;
constexpr size_t kTabCols = 8;
constexpr size_t kMaxListedFaults = PlanFaults::kKept;

// Characters in a UTF-8 line, each a column.
size_t utf8_cols(std::string_view text) {
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

std::string_view trim(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// Where a line of a day's document came from, for messages: a source line, or the plan's day
// line for the lines the layout adds.
struct Origin {
    const SourceText* source = nullptr;
    size_t line = 0;          // 1-based
    size_t cols_before = 0;   // characters the layout puts before the source's first one kept
    size_t cols_dropped = 0;  // blanks of the source that the layout leaves out before them
};

// Consecutive lines of a day's document taken from consecutive lines of one source. A day keeps
// these runs, one a section, rather than an Origin a line: a day of millions of short lines would
// otherwise hold several times its text in them.
struct OriginRun {
    size_t first_line = 0;         // 0-based, of the day's document
    size_t source = 0;             // index into the plan's sources
    size_t first_source_line = 0;  // 0-based
    size_t count = 0;
};

// Where the layout puts a source's line: a heading's trimmed title after its mark, a blank line
// as nothing, any other line after the text's indent.
Origin origin_of(const SourceText& source, size_t index, const Headings& headings,
                 size_t source_index) {
    const std::string_view line = source.lines[index];
    if (headings.is_heading(source_index, index)) {
        return {&source, index + 1, utf8_cols(kHeadingStart), line.find_first_not_of(" \t")};
    }
    if (blank_line(line)) return {&source, index + 1, 0, 0};
    return {&source, index + 1, utf8_cols(kTextIndent), 0};
}

// Hands the UTF-8 text of one day in the set's layout to `put` a piece at a time, and the runs
// of its lines that came from a source to `run`; the lines between them are the layout's own.
template <typename Put, typename Run>
void lay_out_pieces(const Plan& plan, const PlannedDay& day, const std::string& date_indent,
                    Put put, Run run) {
    size_t lines = 0;
    auto add = [&](std::string_view start, std::string_view line) {
        put(start);
        put(line);
        put("\n");
        ++lines;
    };
    add(date_indent, plan.heading_of(day));
    for (size_t i = 0; i < kBlanksBelowDate; ++i) add("", kBlankLine);
    size_t laid = 0;  // pieces laid out: each chapter or range of a run of them is one
    for (const Section& section : plan.sections_of(day)) {
        const SourceText& source = plan.sources[section.source];
        for_each_part(plan, section, [&](size_t part_first, size_t part_last, std::string_view) {
            // The piece without the blank lines at either end, found reading forwards, as the
            // source's lines are read fastest in order.
            size_t first = part_first;
            while (first < part_last && blank_line(source.lines[first])) ++first;
            size_t last = first;
            for (size_t i = first + 1; i <= part_last; ++i) {
                if (!blank_line(source.lines[i])) last = i;
            }
            if (laid++ > 0) add("", kBlankLine);
            run(OriginRun{lines, section.source, first, last - first + 1});
            for (size_t i = first; i <= last; ++i) {
                const std::string_view line = source.lines[i];
                if (plan.headings.is_heading(section.source, i)) {
                    add(kHeadingStart, trim(line));
                } else if (blank_line(line)) {
                    add("", kBlankLine);
                } else {
                    add(kTextIndent, line);
                }
            }
        });
    }
    add("", kBlankLine);
}

// The text of one day, made in a buffer of its size, counted first: a day of millions of lines
// would otherwise grow its buffer to twice that.
std::string lay_out(const Plan& plan, const PlannedDay& day, const std::string& date_indent,
                    std::vector<OriginRun>& runs) {
    size_t bytes = 0;
    lay_out_pieces(
        plan, day, date_indent, [&](std::string_view piece) { bytes += piece.size(); },
        [](const OriginRun&) {});
    std::string text;
    text.reserve(bytes);
    lay_out_pieces(
        plan, day, date_indent, [&](std::string_view piece) { text += piece; },
        [&](const OriginRun& run) { runs.push_back(run); });
    return text;
}

// The TABs and blanks that put the set's widest date heading in the middle of the screen; every
// heading starts there, so that they line up from day to day.
std::string date_indent(const Plan& plan) {
    size_t widest = 0;
    for (const PlannedDay& day : plan.days) {
        widest = std::max(widest, utf8_cols(plan.heading_of(day)));
    }
    size_t cols = widest < kScreenCols ? (kScreenCols - widest) / 2 : 0;
    return std::string(cols / kTabCols, '\t') + std::string(cols % kTabCols, ' ');
}

// What the conversion did to the days, told once for the set: the counts over every day, and
// the warnings (characters replaced, lines kept wider than the screen) at their source lines.
struct SetChanges {
    Converted totals;
    std::vector<std::string> warnings;
};

// Every day built in turn and handed to `done` with its build and web document (empty without
// --html), one day at a time, so that no more than a day is held; faults go to `faults` with the
// file and line they concern.
template <typename Done>
void build_days(const Plan& plan, const SetOptions& options, const Title& title, PlanFaults& faults,
                SetChanges& changes, Done done) {
    const std::string indent = date_indent(plan);
    for (const PlannedDay& day : plan.days) {
        const std::string at = plan.path + ":" + std::to_string(day.plan_line) + ": ";
        const std::string stem = plan.stem_of(day);
        std::vector<OriginRun> runs;
        std::string text = lay_out(plan, day, indent, runs);
        // A day too big for a build is named below, with the day's plan line; its lines past
        // what a build holds are only counted.
        ConvertOptions convert = options.convert;
        convert.one_build = false;
        convert.keep_past_fit = false;
        Converted converted = convert_text(text, convert);
        // A problem as "SOURCE:LINE:COL: message (day NOV01)", at the source line it came from.
        auto placed = [&](const Problem& p) {
            Origin origin;
            for (const OriginRun& run : runs) {
                if (p.line - 1 >= run.first_line && p.line - 1 < run.first_line + run.count) {
                    size_t index = run.first_source_line + p.line - 1 - run.first_line;
                    origin = origin_of(plan.sources[run.source], index, plan.headings, run.source);
                }
            }
            std::string where = at.substr(0, at.size() - 2);
            if (origin.source) {
                where = origin.source->read_path + ":" + std::to_string(origin.line);
                if (p.col > origin.cols_before) {
                    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on ":" + string.
                    where += ':';
                    where += std::to_string(p.col - origin.cols_before + origin.cols_dropped);
                }
            }
            return where + ": " + p.message + " (day " + stem + ")";
        };
        for (const Problem& p : converted.problems)
            faults.add_error_made([&] { return placed(p); });
        // The conversion keeps only its first problems: those past them are counted.
        faults.error_count += converted.problem_count - converted.problems.size();
        if (!converted.problems.empty()) continue;
        // Only the first warnings are listed; the rest are counted in the totals.
        for (const Problem& p : converted.replacements) {
            if (changes.warnings.size() < kMaxListedFaults) changes.warnings.push_back(placed(p));
        }
        for (const Problem& p : converted.wide_lines) {
            if (changes.warnings.size() < kMaxListedFaults) changes.warnings.push_back(placed(p));
        }
        Converted& totals = changes.totals;
        totals.replaced += converted.replaced;
        totals.wide_line_count += converted.wide_line_count;
        totals.transliterated += converted.transliterated;
        totals.wrapped += converted.wrapped;
        totals.reflowed += converted.reflowed;
        totals.tabs_expanded += converted.tabs_expanded;
        totals.composed += converted.composed;
        totals.form_feeds += converted.form_feeds;
        totals.escapes_stripped += converted.escapes_stripped;
        const size_t bytes = converted.text_bytes;
        if (bytes > docview::kMaxTextBytes) {
            faults.add_error(at + "day " + stem + " takes " + grouped(bytes) + " bytes of text, " +
                             grouped(bytes - docview::kMaxTextBytes) + " more than the " +
                             grouped(docview::kMaxTextBytes) +
                             " a build holds; move a section to another day");
            continue;
        }
        docview::BuildContents contents = options.contents;
        if (!options.help_box) contents.help_text = docview::generic_help_text(title.cp437);
        contents.lines = LineRecords::strings(converted.lines.begin(), converted.lines.end());
        contents.source_name = stem + kDayCloneExtension;
        auto made = docview::make_build(contents);
        if (!made.has_value()) {
            faults.add_error(at + "day " + stem + ": " + made.error());
            continue;
        }
        std::vector<uint8_t> html;
        if (options.html) {
            // A web document's title tells the days apart in a browser's tabs and history.
            html = make_html_document(*made,
                                      default_output_name(contents.source_name, OutputForm::kHtml),
                                      plan.heading_of(day) + " \xE2\x80\x94 " + title.text);
        }
        done(day, *made, html);
    }
}

// The first of `count` faults, one a line, and how many more there are.
std::string listed(const std::vector<std::string>& lines, size_t count, std::string_view prefix) {
    std::string text;
    for (size_t i = 0; i < lines.size() && i < kMaxListedFaults; ++i) {
        text += (i ? "\ndocpack: " : "") + std::string(prefix) + lines[i];
    }
    if (count > kMaxListedFaults) {
        text += "\ndocpack: and " + grouped(count - kMaxListedFaults) + " more";
    }
    return text;
}

// The bytes of text that lines first..last of `source` take in a day's build, converted as the
// days are (a heading's chapter mark included).
size_t lines_cost(const SourceText& source, const Headings& headings, const ConvertOptions& convert,
                  size_t first, size_t last) {
    std::string text;
    for (size_t i = first; i <= last; ++i) {
        text += kTextIndent;
        text += source.lines[i];
        text += '\n';
    }
    const size_t marks = headings.first_at(0, last + 1) - headings.first_at(0, first);
    ConvertOptions whole = convert;
    whole.one_build = false;   // the cost is wanted however large it is
    whole.keep_lines = false;  // and only the cost
    Converted converted = convert_text(text, whole);
    // With the blank and NUL before a heading's title.
    size_t bytes = marks * 2 + converted.text_bytes;
    // A line that cannot be converted is listed when the set is made; here it costs its bytes.
    return converted.problems.empty() ? bytes : text.size() + marks * 2;
}

// lines_cost for the many ranges that making a plan tries, most from one first line: those are
// counted in one pass over the lines, as far as they are asked for, and kept for the first
// kKeptLines lines (more than a build holds, so every part tried of a chapter is among them).
// Under --reflow, a paragraph still open costs its wrapping to count, so that is done only
// where a part may end, before a blank line or a heading; any other range is converted anew.
class RangeCosts {
  public:
    RangeCosts(const SourceText& source, const Headings& headings, const ConvertOptions& convert)
        : source_(source), headings_(headings), convert_(convert) {}

    size_t operator()(size_t first, size_t last) {
        if (last < first) return lines_cost(source_, headings_, convert_, first, last);
        if (!coster_ || first != first_) start(first);
        if (last < next_) {
            size_t at = last - first_;
            if (at < kept_.size() && kept_[at] != kUnknown) return kept_[at];
            return lines_cost(source_, headings_, convert_, first, last);
        }
        size_t cost = kUnknown;
        while (next_ <= last) cost = feed(next_ == last);
        return cost;
    }

  private:
    static constexpr size_t kKeptLines = docview::kMaxTextBytes + 1;
    static constexpr size_t kUnknown = std::numeric_limits<size_t>::max();
    static constexpr size_t kUtf16Prefix = 64;  // the bytes looks_like_utf16 looks at

    void start(size_t first) {
        coster_.emplace(convert_);
        first_ = first;
        next_ = first;
        raw_bytes_ = 0;
        prefix_.clear();
        utf16_.reset();
        kept_.clear();
        marks_ = 0;
    }

    // Feeds the next line, and gives the cost of the lines up to it where it is known or
    // `wanted`.
    size_t feed(bool wanted) {
        const size_t line = next_++;
        std::string_view text = source_.lines[line];
        // Resized and copied into, rather than appended to: g++ 12 warns falsely (-Wrestrict).
        line_.resize(kTextIndent.size() + text.size());
        kTextIndent.copy(line_.data(), kTextIndent.size());
        text.copy(line_.data() + kTextIndent.size(), text.size());
        coster_->add(line_);
        raw_bytes_ += kTextIndent.size() + text.size() + 1;
        if (headings_.is_heading(0, line)) ++marks_;
        if (!utf16_) {
            prefix_ += kTextIndent;
            prefix_ += text.substr(0, kUtf16Prefix);
            prefix_ += '\n';
            if (prefix_.size() >= kUtf16Prefix) {
                prefix_.resize(kUtf16Prefix);
                utf16_ = looks_like_utf16(prefix_);
            }
        }
        size_t cost = kUnknown;
        const bool may_end = line + 1 == source_.lines.size() ||
                             blank_line(source_.lines[line + 1]) ||
                             headings_.is_heading(0, line + 1);
        if (wanted || !coster_->joining() || may_end) {
            const bool refused = utf16_ ? *utf16_ : looks_like_utf16(prefix_);
            cost = refused || coster_->has_problems() ? raw_bytes_ + marks_ * 2
                                                      : coster_->text_bytes() + marks_ * 2;
        }
        if (line - first_ < kKeptLines) kept_.push_back(cost);
        return cost;
    }

    const SourceText& source_;
    const Headings& headings_;
    const ConvertOptions& convert_;
    std::optional<LineCoster> coster_;
    size_t first_ = 0;
    size_t next_ = 0;       // the line to feed next
    size_t raw_bytes_ = 0;  // of the text: each line after a TAB, with LF
    std::string prefix_;    // the text's first bytes, until they tell whether it is UTF-16
    std::optional<bool> utf16_;
    std::string line_;          // the line fed, after its TAB
    std::vector<size_t> kept_;  // the cost of lines first_ to first_ + i, or kUnknown
    size_t marks_ = 0;          // headings fed
};

// The plan, kept while the set is made in a file of its own that no name leads to (it is gone
// when the process ends, however it ends), and read again from there a line at a time, so that
// it is never held whole: the plan that docpack makes, which may be many times the size of its
// source, written as it is made, or a copy of the author's, which cannot change under the run.
// Its days and sections are counted as it is written.
class PlanFile {
  public:
    PlanFile() {
        std::error_code error;
        fs::path folder = fs::temp_directory_path(error);
        if (error) folder = "/tmp";
        std::string name = (folder / "docpack-plan-XXXXXX").string();
        fd_ = mkstemp(name.data());
        if (fd_ < 0) {
            throw Failure("cannot make a temporary file for the plan in " + folder.string() + ": " +
                          std::strerror(errno));
        }
        unlink(name.c_str());
    }
    PlanFile(const PlanFile&) = delete;
    PlanFile& operator=(const PlanFile&) = delete;
    ~PlanFile() { close(fd_); }

    int fd() const { return fd_; }
    PlanCounts counts() const { return counter_.counts(); }
    // Small pieces are gathered into a chunk; a large one is written as it comes.
    void write(std::string_view text) {
        counter_.add(text);
        if (pending_.size() + text.size() <= kChunkBytes) {
            pending_ += text;
            return;
        }
        flush();
        if (text.size() < kChunkBytes) {
            pending_ = text;
        } else {
            write_all(text);
        }
    }
    void flush() {
        write_all(pending_);
        pending_.clear();
    }
    // Hands the file's text to `put` a chunk at a time.
    void copy_to(const StagedOutputs::Pieces& put) const {
        std::array<char, kChunkBytes> chunk;
        for (size_t at = 0;;) {
            const size_t got =
                read_at(fd_, "cannot read the plan from its temporary file", at, chunk);
            if (got == 0) return;
            put(std::string_view(chunk.data(), got));
            at += got;
        }
    }

  private:
    static constexpr size_t kChunkBytes = size_t{64} << 10;
    void write_all(std::string_view text) {
        if (!docview::write_all(fd_, text.data(), text.size())) {
            throw Failure("cannot write the plan to a temporary file: " + docview::errno_text());
        }
    }

    int fd_ = -1;
    std::string pending_;
    PlanCounter counter_;
};

}  // namespace

void make_set(const std::optional<std::string>& plan_path,
              const std::optional<MadePlanRequest>& made, const SetOptions& options) {
    const fs::path folder = options.out_dir;
    std::string path;
    PlanFile plan_file;
    if (made) {
        // The plan names its source as seen from the folder it is written to.
        SourceText source{made->source, made->source, read_text_lines(made->source)};
        fs::path from_plan = fs::absolute(made->source).lexically_relative(fs::absolute(folder));
        std::string name =
            from_plan.empty() ? fs::absolute(made->source).string() : from_plan.string();
        Headings headings = find_headings(std::span<const SourceText>(&source, 1), made->chapters);
        ConvertOptions convert = options.convert;
        std::string title =
            options.title.empty() ? fs::path(made->source).stem().string() : options.title;
        RangeCosts costs(source, headings, convert);
        make_plan(
            source, name, made->chapters, headings, title, made->days, made->start,
            docview::kMaxTextBytes, [&](size_t first, size_t last) { return costs(first, last); },
            [&](std::string_view piece) { plan_file.write(piece); });
        path = (folder / kMadePlanName).string();
    } else {
        path = *plan_path;
        const std::vector<uint8_t> bytes = read_file(path, kMaxTextFileBytes);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (looks_like_utf16(text)) throw Failure(path + ": " + std::string(kUtf16Refusal));
        plan_file.write(text);
    }
    plan_file.flush();

    PlanFaults faults;
    std::optional<Plan> plan =
        read_plan(path, plan_file.fd(), plan_file.counts(), faults, options.source);
    SetChanges changes;
    // Each day's files are staged as soon as it is built, while no fault has been found that
    // would stop the set being written; the faults that stop it are told in the order that
    // checking them in turn would tell them: the days', the gaps', the viewer's, the folder's.
    StagedOutputs outputs(folder.string());
    bool staging = faults.errors.empty() && (faults.warnings.empty() || options.allow_gaps);
    std::vector<uint8_t> viewer;
    bool viewer_read = false;
    std::optional<Failure> viewer_failure;
    std::optional<Failure> write_failure;
    auto stage = [&](const PlannedDay& day, const std::vector<uint8_t>& build,
                     const std::vector<uint8_t>& html) {
        if (!staging || !faults.errors.empty()) return;
        const std::string clone = plan->stem_of(day) + kDayCloneExtension;
        try {
            if (options.native && !viewer_read) {
                viewer_read = true;
                viewer = read_file(options.viewer, kMaxViewerFileBytes);
            }
        } catch (const Failure& failure) {
            viewer_failure = failure;
            staging = false;
            return;
        }
        try {
            outputs.add(default_output_name(clone, OutputForm::kDos), build, OutputKind::kData);
            if (options.html) {
                outputs.add(default_output_name(clone, OutputForm::kHtml), html, OutputKind::kData);
            }
            if (options.native) {
                outputs.add(default_output_name(clone, OutputForm::kNative),
                            docview::append_native_trailer(viewer, build), OutputKind::kProgram);
            }
        } catch (const Failure& failure) {
            write_failure = failure;
            staging = false;
        }
    };
    // The set's title, on its index page and each day's help box: given, the plan's, or the
    // name of its first source.
    Title title;
    if (plan) {
        if (!options.title.empty()) {
            title = given_title(options.title, "set: --title");
        } else if (plan->title.empty()) {
            title = default_title(plan->sources.front().path);
        } else {
            // A fault of the plan, listed with its others.
            try {
                title = given_title(plan->title, "title");
            } catch (const UsageError& bad) {
                faults.add_error(path + ": " + bad.what());
            }
        }
        build_days(*plan, options, title, faults, changes, stage);
    }
    if (!faults.errors.empty()) {
        throw Failure(listed(faults.errors, faults.error_count, "") + "\ndocpack: " + path +
                      ": nothing written");
    }
    if (!changes.warnings.empty()) {
        // The warnings listed are the first of them; the count covers them all.
        const size_t all = changes.totals.replaced + changes.totals.wide_line_count;
        std::string text = listed(changes.warnings, changes.warnings.size(), "warning: ");
        if (all > changes.warnings.size()) {
            text += "\ndocpack: warning: and " + grouped(all - changes.warnings.size()) + " more";
        }
        report(text);
    }
    if (!faults.warnings.empty()) {
        report(listed(faults.warnings, faults.warning_count, "warning: "));
        if (!options.allow_gaps) {
            throw Failure(path + ": nothing written; --allow-gaps makes the set as planned");
        }
    }
    if (viewer_failure) throw *viewer_failure;
    if (write_failure) throw *write_failure;

    // The plan and sources stay as they are; only a plan docpack made is written.
    std::vector<std::string> inputs;
    if (!made) inputs.push_back(path);
    for (const SourceText& s : plan->sources) inputs.push_back(s.read_path);
    if (options.native) inputs.push_back(options.viewer);
    if (made) {
        outputs.add(kMadePlanName, OutputKind::kData,
                    [&](const StagedOutputs::Pieces& put) { plan_file.copy_to(put); });
    }
    std::vector<std::chrono::year_month_day> dates;
    dates.reserve(plan->days.size());
    for (const PlannedDay& day : plan->days) dates.push_back(day.date);
    auto index_day = [&](size_t i) {
        const PlannedDay& day = plan->days[i];
        const std::string clone = plan->stem_of(day) + kDayCloneExtension;
        std::string chapters;
        for (const Section& s : plan->sections_of(day)) {
            for_each_part(*plan, s, [&](size_t, size_t, std::string_view label) {
                if (!chapters.empty()) chapters += "; ";
                chapters += label;
            });
        }
        return IndexDay{
            day.date, plan->heading_of(day), default_output_name(clone, OutputForm::kDos),
            options.html ? default_output_name(clone, OutputForm::kHtml) : "", chapters};
    };
    outputs.add(kIndexName, OutputKind::kData, [&](const StagedOutputs::Pieces& put) {
        write_index_html(title.text, dates, index_day, put);
    });
    outputs.commit(inputs);
    const std::string first = plan->stem_of(plan->days.front()) + kBuildExtension;
    const std::string last = plan->stem_of(plan->days.back()) + kBuildExtension;
    report(counted(plan->days.size(), "day", "days") + ", " + first +
           (plan->days.size() > 1 ? " to " + last : std::string()) +
           (made ? std::string(", ") + kMadePlanName : std::string()) + " and " + kIndexName +
           ", in " + folder.string() +
           changes_text(text_changes(changes.totals, options.convert, options.wrap_asked)));
}

bool is_set_folder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

void print_set_info(const std::string& folder) {
    std::vector<fs::path> builds;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == kBuildExtension && entry.is_regular_file()) {
            builds.push_back(entry.path());
        }
    }
    if (error) throw Failure(folder + ": " + error.message());
    if (builds.empty()) throw Failure(folder + ": no builds (*.EXE) in this folder");
    std::sort(builds.begin(), builds.end());
    const MarkBytes marks = mark_bytes({0xE0, 0xE1, 0xE2});
    // The rows are made first, so that the headings' column is as wide as the widest.
    struct Row {
        std::string name;
        std::string heading;  // UTF-8
        size_t fill_percent = 0;
        std::string chapters;  // or the reason the build did not open
        bool opened = true;
    };
    std::vector<Row> rows;
    size_t heading_cols = 0;
    for (const fs::path& build : builds) {
        auto opened = docview::open_build_file(build.string());
        if (!opened.has_value()) {
            rows.push_back({build.filename().string(), "", 0, opened.error(), false});
            continue;
        }
        const docview::DocumentImage& doc = opened->document;
        std::string heading;
        std::vector<std::string> chapters;
        docview::LineRecord record = docview::locate_line(doc, 1);
        for (size_t n = 1; n <= doc.line_count(); ++n) {
            if (n > 1) record = docview::next_record(record);
            std::string_view line(reinterpret_cast<const char*>(record.text), record.length);
            if (n == 1) heading = std::string(trim(cp437_line_to_utf8(line, marks)));
            if (size_t mark = line.find('\0'); mark != std::string_view::npos) {
                chapters.push_back(
                    std::string(trim(cp437_line_to_utf8(line.substr(mark + 1), marks))));
            }
        }
        size_t text_bytes = doc.image_size() - docview::kFirstRecordOffset;
        std::string listed_chapters;
        for (const std::string& c : chapters) {
            listed_chapters += (listed_chapters.empty() ? "" : "; ") + c;
        }
        heading_cols = std::max(heading_cols, utf8_cols(heading));
        rows.push_back({build.filename().string(), heading,
                        (text_bytes * 100 + docview::kMaxTextBytes - 1) / docview::kMaxTextBytes,
                        listed_chapters.empty() ? "(no chapters)" : listed_chapters});
    }
    for (const Row& row : rows) {
        if (!row.opened) {
            std::printf("%s  %s\n", row.name.c_str(), row.chapters.c_str());
            continue;
        }
        const std::string padding(heading_cols - utf8_cols(row.heading), ' ');
        std::printf("%-12s %s%s %3zu %%  %s\n", row.name.c_str(), row.heading.c_str(),
                    padding.c_str(), row.fill_percent, row.chapters.c_str());
    }
}

}  // namespace docpack
