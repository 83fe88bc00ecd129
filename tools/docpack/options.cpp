// docpack's commands and options as data: the parser, the checks of options that cannot go
// together and the usage and help texts all read the same tables, so an option is written once.
#include "options.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "file_io.h"

namespace docpack {
namespace {

// How an option takes its value: none (a switch), the next argument, or only as --opt=VALUE.
enum class Takes { kNothing, kNext, kAttached };

// The commands an option belongs to, one bit each.
using Commands = unsigned;
// The enumerator's value is the shift, so kBuild gives 1, kExtract 2, kInfo 4 and kSet 8; a table
// row that serves several commands joins their bits with |, as kBuild | kSet gives 9.
constexpr Commands bit(Command command) {
    return 1u << static_cast<unsigned>(command);
}
// info has no constant because no row of kOptions belongs to it: the parser refuses whatever
// option it is given as unknown, and its synopsis shows the operand alone.
constexpr Commands kBuild = bit(Command::kBuild);
constexpr Commands kExtract = bit(Command::kExtract);
constexpr Commands kSet = bit(Command::kSet);

// What the parser and the help need to know of a command. `operand` stands first and without
// brackets in the synopsis, as the one thing that has to be given.
struct CommandRule {
    Command command;
    std::string_view name;
    std::string_view operand;
    // When false, the parser throws at the second input instead of collecting it.
    bool many_inputs;
    std::string_view help;
};

// Each Command needs a row here, since rule_of takes the search's result without a test for the
// end. Rows are found by their `command` field, so their order is free to differ from the enum's;
// it sets the order in the usage, the help and command_names().
constexpr CommandRule kCommands[] = {
    {Command::kBuild, "build", "SOURCE...", true,
     "makes a build of the viewer that carries SOURCE, one line of text per line of the "
     "document; of several SOURCEs, a build of each, refused before anything is written when "
     "two would get the same output or clone name. SOURCE is UTF-8 (U+2400 for the NUL byte of "
     "a chapter heading, U+E000 + b for byte b as it is, such as U+E0E0 for the emphasis mark "
     "0xE0), or code page 437 bytes taken unchanged with --raw. UTF-8 text is composed (NFC), a "
     "TAB off a tab stop becomes the blanks to the next one, a form feed starts a page, and "
     "lines wider than 80 columns are wrapped. Lines end in LF, CR LF or a lone CR. Every "
     "problem in SOURCE (control bytes, characters without a byte, its size) is listed before "
     "anything is written, and a line on stderr sums up each build and what was changed."},
    {Command::kExtract, "extract", "BUILD", false,
     "writes the lines of BUILD (a build, a native build or a web document) as UTF-8 text with "
     "LF line ends; building that text again with the build's clone name and help box gives "
     "the same build."},
    {Command::kSet, "set", "PLAN", false,
     "makes a set: one build a day, as PLAN (UTF-8, see docpack(1) and samples/plan.txt) lays "
     "them out from its source texts, each day its date heading and its sections with their "
     "chapter headings; and index.html, the set as a calendar. With --days, PLAN is a source "
     "text instead, whose chapters docpack spreads over the days in a plan of its own, written "
     "as PLAN.txt beside the builds for the author to edit. Every fault of the plan is listed "
     "before anything is written. The build options apply to every day."},
    {Command::kInfo, "info", "BUILD|DIR", false,
     "shows the header values, attributes, source name, widest line and how full BUILD is; of "
     "a folder, each day of the set in it: file name, date heading, fill and chapters."},
};

// A name may have several rows as long as no two share a command: lookups take the first row that
// matches both name and command, so a second one for the same pair would be printed in the help
// but not used by the parser.
struct OptionRule {
    std::string_view name;
    Takes takes;
    std::string_view metavar;  // the value's name in the help; "" for a switch
    Commands commands;
    std::string_view help;
};

// In the order the help lists them. An option that means something else to another command
// has a row of its own.
constexpr OptionRule kOptions[] = {
    {"-o", Takes::kNext, "OUTPUT", kBuild,
     "the build's file (default: the clone name up to its dot, with .EXE, .html with --html or "
     "nothing with --native, in the current directory); - for stdout"},
    {"--raw", Takes::kNothing, "", kBuild, "SOURCE is code page 437 bytes, taken as they are"},
    {"--translit", Takes::kNothing, "", kBuild | kSet,
     "spell characters that code page 437 lacks, or whose byte is a mark, as their nearest "
     "letters (\xE2\x80\x9C as \", \xC3\x9F as ss)"},
    {"--replace", Takes::kAttached, "CHAR", kBuild | kSet,
     "write CHAR (default ?) for each character that neither code page 437 nor --translit can "
     "spell, with a warning for each, instead of refusing the text"},
    {"--wrap", Takes::kAttached, "COLS", kBuild | kSet,
     "wrap lines wider than COLS at blanks, keeping their indent; UTF-8 text is wrapped at 80 "
     "without it"},
    {"--no-wrap", Takes::kNothing, "", kBuild | kSet,
     "keep lines of 81 to 128 columns whole (the viewer shows only their first 80), as a build "
     "that has them is extracted"},
    {"--reflow", Takes::kNothing, "", kBuild | kSet,
     "join the lines of each paragraph before wrapping, as fmt does; lines that start with a "
     "list marker, a # or four blanks, and fenced code, stay as they are"},
    {"--form-feed", Takes::kAttached, "page|keep|drop", kBuild | kSet,
     "a form feed becomes blank lines up to the next page of 24 (page, the default), stays as "
     "its byte (keep) or goes (drop)"},
    {"--strip-escapes", Takes::kNothing, "", kBuild | kSet,
     "drop terminal escape sequences (ESC [ 1 m and the like: colours, cursor moves) instead of "
     "refusing them"},
    {"--chapters", Takes::kNext, "REGEX", kBuild,
     "give lines that match the extended regular expression the NUL chapter mark that F2 jumps "
     "to: '^#{1,3} ', '^CHAPTER '"},
    {"--name", Takes::kNext, "NAME", kBuild,
     "the DOS file name that the clone command writes (default: SOURCE's file name in upper "
     "case, or if that is no 8.3 name of at most 10 characters one derived from it, keeping the "
     "digits it ends in: chapter12.txt as CHAP12.TXT)"},
    {"--text-attr", Takes::kNext, "N", kBuild | kSet,
     "attribute of the page text (default 0x1F; decimal or 0x..)"},
    {"--status-attr", Takes::kNext, "N", kBuild | kSet,
     "attribute of the status line (default 0x4E)"},
    {"--title", Takes::kNext, "TEXT", kBuild,
     "the title on the help box's first line and in a web document's <title> (default: "
     "SOURCE's file name without its extension)"},
    {"--help-box", Takes::kNext, "FILE", kBuild | kSet,
     "the help box: 16 lines of 39 characters, UTF-8 (default: the viewer's keys under the "
     "title; template: share/docview/help-box.txt where docpack is installed; extract "
     "--help-box gives a build's)"},
    {"--split", Takes::kNothing, "", kBuild,
     "make a text too big for one build into several, NAME1.EXE, NAME2.EXE, ..., cut at "
     "chapter headings where it has any, else after blank lines, each starting with a line "
     "\"Part N of M\""},
    {"--native", Takes::kNothing, "", kBuild,
     "make a self-displaying executable: the viewer with the build appended"},
    {"--viewer", Takes::kNext, "PATH", kBuild | kSet,
     "the viewer for --native (default: docview beside docpack)"},
    {"--html", Takes::kNothing, "", kBuild,
     "make a self-displaying web document: one HTML file with the viewer, its font and the "
     "build, shown in a browser"},
    {"-o", Takes::kNext, "OUTPUT", kExtract, "the text's file (default, and -: stdout)"},
    {"--force", Takes::kNothing, "", kBuild | kExtract | kSet,
     "replace an output file that you may not write (read-only for you), as cp -f does; without "
     "it such a file is refused and kept"},
    {"-o", Takes::kNext, "DIR", kSet,
     "the set's folder, made if need be (default: the current directory)"},
    {"--days", Takes::kNext, "N", kSet,
     "PLAN is a source: spread its chapters over N days (1 to 366), in order, each near the "
     "same size and within one build; a chapter larger than a build is split at blank lines"},
    {"--start", Takes::kNext, "DATE", kSet, "with --days: the date of day 1, YYYY-MM-DD"},
    {"--chapters", Takes::kNext, "REGEX", kSet,
     "with --days: the extended regular expression of a chapter's heading line"},
    {"--title", Takes::kNext, "TITLE", kSet,
     "the set's title, on index.html and in each day's help box (default: the plan's, or the "
     "source's file name)"},
    {"--source", Takes::kNext, "FILE", kSet, "read FILE in place of the plan's one source"},
    {"--allow-gaps", Takes::kNothing, "", kSet,
     "make the set even though the plan leaves text out or uses some twice"},
    {"--html", Takes::kNothing, "", kSet, "also write each day's web document, NAME.html"},
    {"--native", Takes::kNothing, "", kSet,
     "also write each day's native build, NAME (the viewer with the build appended)"},
    {"--raw", Takes::kNothing, "", kExtract,
     "write the stored code page 437 bytes instead of UTF-8"},
    {"--help-box", Takes::kNothing, "", kExtract,
     "write the build's help box instead, as the text that build --help-box reads"},
};

// Two options of the commands that cannot go together, or one that needs another; `why` is the
// message that refuses the command line.
enum class Relation { kExcludes, kNeeds };
// Read from `option` to `other`. kExcludes works both ways, so one row per pair is enough; kNeeds
// works one way, which is why --days and --start have a row each. The names must be spelled as in
// kOptions, for they are looked up as text among the options given.
struct OptionRelation {
    Commands commands;
    std::string_view option;
    Relation relation;
    std::string_view other;
    std::string_view why;
};

// Checked from the top, and the first row that is broken gives the message: a set with --days but
// neither --start nor --chapters is told about --start. `why` is also printed by --help, so it has
// to read well in both places.
constexpr OptionRelation kRelations[] = {
    {kBuild | kSet, "--viewer", Relation::kNeeds, "--native", "--viewer needs --native"},
    {kBuild, "--html", Relation::kExcludes, "--native", "--html or --native, not both"},
    {kBuild, "--raw", Relation::kExcludes, "--translit",
     "--translit spells UTF-8 characters; --raw takes bytes as they are"},
    {kBuild, "--raw", Relation::kExcludes, "--replace",
     "--replace spells UTF-8 characters; --raw takes bytes as they are"},
    {kBuild, "--raw", Relation::kExcludes, "--form-feed",
     "--form-feed reads UTF-8 text; --raw takes bytes as they are"},
    {kBuild, "--raw", Relation::kExcludes, "--strip-escapes",
     "--strip-escapes reads UTF-8 text; --raw takes bytes as they are"},
    {kBuild | kSet, "--wrap", Relation::kExcludes, "--no-wrap", "--wrap or --no-wrap, not both"},
    {kBuild | kSet, "--reflow", Relation::kExcludes, "--no-wrap",
     "--reflow wraps the paragraphs it joins; --no-wrap keeps lines whole"},
    {kExtract, "--raw", Relation::kExcludes, "--help-box",
     "--raw and --help-box cannot go together"},
    {kSet, "--days", Relation::kNeeds, "--start", "--days needs --start DATE, the date of day 1"},
    {kSet, "--days", Relation::kNeeds, "--chapters",
     "--days needs --chapters REGEX, the pattern of the source's headings"},
    {kSet, "--start", Relation::kNeeds, "--days", "--start goes with --days"},
    {kSet, "--chapters", Relation::kNeeds, "--days",
     "--chapters goes with --days; a plan names its own"},
    {kSet, "--source", Relation::kExcludes, "--days",
     "--source stands for a plan's source; with --days PLAN is the source"},
};

// The options that name one file, which several inputs cannot share.
constexpr std::string_view kOneInputOptions[] = {"-o", "--name"};

// Written by hand; of its numbers only the two read limits are tied to their constants, by the
// assertion below. The others have to be kept in step with the code that enforces them.
constexpr char kLimitsHelp[] =
    "Limits: 60,205 bytes of text, each line costing its bytes plus one; lines of up to 80 "
    "columns are shown whole, up to 128 (TAB as 8) are kept with --no-wrap or --raw but show "
    "only their first 80, wider ones are refused; fewer than 32,768 lines; a clone name of at "
    "most 10 characters (8.3); the bytes 0xE0, 0xE1, 0xE2 (emphasis marks: \xCE\xB1, \xC3\x9F, "
    "\xCE\x93) and 0xFF (the F3 marker: the no-break space) are refused in UTF-8 text unless "
    "written as U+E0E0, U+E0E1, U+E0E2, U+E0FF. A text, help box or web document is read up to "
    "16 MiB, a viewer up to 256 MiB.";
// A change of either constant stops the compilation until the last sentence of kLimitsHelp is
// brought into line.
static_assert(kMaxTextFileBytes == size_t{16} << 20 && kMaxViewerFileBytes == size_t{256} << 20,
              "the help states the read limits");

// An exclusive bound: the widest filled line has 79 columns, unless a single word is wider than
// the room it has.
constexpr size_t kHelpCols = 80;
constexpr size_t kCommandNameCols = 9;  // "extract  "
// 2 + 10 + 1 + 5 + 1 columns. An option of up to 18 columns with its two leading blanks keeps its
// text beside it; a wider one, such as --form-feed with its three choices, has its text start on
// the line below.
constexpr size_t kOptionNameCols = 19;  // "  --chapters REGEX "
constexpr size_t kRelationCols = 11;    // "  extract  "

// Relies on kCommands having a row for `command`; without one this would dereference the end of
// the table.
const CommandRule& rule_of(Command command) {
    return *std::find_if(std::begin(kCommands), std::end(kCommands),
                         [&](const CommandRule& rule) { return rule.command == command; });
}

bool belongs(const OptionRule& option, Command command) {
    return (option.commands & bit(command)) != 0;
}

// The option as the help names it: "-o OUTPUT", "--wrap[=COLS]", "--raw". Appended piece by
// piece: g++ 12 warns falsely (-Wrestrict) on "[" + std::string.
std::string spelled(const OptionRule& option) {
    std::string text(option.name);
    // The value is joined to the name by a blank here, which is why synopsis() must not pass the
    // result through words_of().
    if (option.takes == Takes::kNext) text.append(" ").append(option.metavar);
    // The brackets say that the value may be left out: a bare --wrap is accepted and is stored
    // with an empty value.
    if (option.takes == Takes::kAttached) text.append("[=").append(option.metavar).append("]");
    return text;
}

// Columns of UTF-8 text, one per character.
size_t text_cols(std::string_view text) {
    // In UTF-8 each byte of a character after its first has the form 10xxxxxx, so counting the
    // other bytes counts characters: the two bytes C3 9F make one column. Double-width and
    // combining characters count as one too.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The words of a help text, split at blanks.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    for (size_t pos = 0; pos < text.size();) {
        // After the last word find() gives npos, which the minimum turns into the text's size;
        // `pos` then lands one past that and ends the loop.
        size_t end = std::min(text.find(' ', pos), text.size());
        // A blank at the start or next to another gives an empty stretch, which is skipped: "a  b"
        // yields two words, not three.
        if (end > pos) words.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return words;
}

// `words` filled into lines of fewer than kHelpCols columns: the first line starts with `first`
// (padded to `indent` columns), later ones with `indent` blanks.
std::string filled(const std::string& first, size_t indent, const std::vector<std::string>& words) {
    // `col` follows the width of the line being written, in characters rather than bytes, through
    // every append below.
    std::string text = first;
    size_t col = text_cols(first);
    // The branch not listed here is a `first` of exactly `indent` columns that is empty or ends in
    // a blank: the words follow it directly. synopsis() counts on that for its lead, and the
    // limits text, with an empty `first` and no indent, does too.
    if (col < indent) {
        text.append(indent - col, ' ');
        col = indent;
    } else if (col > indent || (!first.empty() && first.back() != ' ')) {
        // An option spelled wider than its column: its text starts on the next line.
        text += '\n';
        text.append(indent, ' ');
        col = indent;
    }
    bool line_has_word = false;
    for (const std::string& word : words) {
        // The 1 is the blank before the word. At column 70 a word of 8 ends at 79 and stays, one
        // of 9 would reach 80 and moves down. A line without a word yet takes the next one
        // whatever its width, so an overlong word is neither cut nor preceded by an empty line.
        if (line_has_word && col + 1 + text_cols(word) >= kHelpCols) {
            text += '\n';
            text.append(indent, ' ');
            col = indent;
            line_has_word = false;
        }
        if (line_has_word) {
            text += ' ';
            ++col;
        }
        text += word;
        col += text_cols(word);
        line_has_word = true;
    }
    // The line end is added even when there are no words, so callers can join results without a
    // separator.
    return text + "\n";
}

// "docpack build SOURCE [-o OUTPUT] ...", after `prefix` and filled so that each option and its
// value stay on one line.
std::string synopsis(std::string_view prefix, const CommandRule& command) {
    // Each element is one unbreakable word to filled(), so "[-o OUTPUT]" goes in whole, blank
    // included.
    std::vector<std::string> words = {std::string(command.operand)};
    for (const OptionRule& option : kOptions) {
        if (belongs(option, command.command))
            words.push_back(std::string("[").append(spelled(option)).append("]"));
    }
    std::string lead = std::string(prefix) + "docpack " + std::string(command.name) + " ";
    // With the lead's own length as indent, the words start right after it and later lines align
    // under the operand: column 21 for "usage: docpack build ". Its length in bytes serves as
    // columns because the lead is ASCII.
    return filled(lead, lead.size(), words);
}

}  // namespace

// The match is exact, with no abbreviations and no folding of case; the caller decides what an
// empty result means.
std::optional<Command> command_named(std::string_view name) {
    for (const CommandRule& rule : kCommands) {
        if (rule.name == name) return rule.command;
    }
    return std::nullopt;
}

std::string command_names() {
    std::string names;
    for (size_t i = 0; i < std::size(kCommands); ++i) {
        // The last name is joined with " or ", those between with a comma: "build, extract, set or
        // info".
        if (i > 0) names += i + 1 == std::size(kCommands) ? " or " : ", ";
        names += kCommands[i].name;
    }
    return names;
}

// One pass sorts the arguments into inputs and options, throwing UsageError at the first that does
// not fit; the checks that depend on the whole command line (inputs at all, options for one input,
// relations) come after it. Values are stored as text, and their ranges and formats are not looked
// at here.
Args parse_command_line(Command command, std::span<const std::string> args) {
    const std::string name_of_command(rule_of(command).name);
    // Sees only the rows of this command, so an option of another one is unknown here, and --raw
    // or -o finds the row with this command's meaning.
    auto rule_named = [&](std::string_view name) -> const OptionRule* {
        for (const OptionRule& option : kOptions) {
            if (option.name == name && belongs(option, command)) return &option;
        }
        return nullptr;
    };
    const bool many_inputs = rule_of(command).many_inputs;
    Args parsed;
    // A word right after an option whose value must be attached (--wrap 40), which was
    // meant as that value; named when it turns into a second input.
    std::string meant_word;
    std::string meant_as_value;
    // For --wrap 40 this gives "; a value of --wrap goes after '=': --wrap=40". Called only once
    // meant_word is set.
    auto hint = [&] {
        return "; a value of " + meant_as_value.substr(0, meant_as_value.find('=')) +
               " goes after '=': " + meant_as_value;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as inputs. There is no "--" to end the options,
        // so a file whose name starts with a dash has to be given with a path, as ./-name.
        if (arg.size() < 2 || arg[0] != '-') {
            // The word is only remembered, not refused, since it may well be the input: in `set
            // --wrap plan.txt` the option takes its default and plan.txt is the plan. The first
            // such word is the one kept for the message.
            if (i > 0 && meant_word.empty()) {
                const OptionRule* before = rule_named(args[i - 1]);
                if (before && before->takes == Takes::kAttached) {
                    meant_word = arg;
                    meant_as_value = std::string(before->name) + "=" + arg;
                }
            }
            // In `set --wrap 40 plan.txt` the 40 has become the input, so the fault shows at
            // plan.txt, and the hint points back to the real slip.
            if (!parsed.inputs.empty() && !many_inputs) {
                throw UsageError(name_of_command + ": more than one input (" + parsed.input + ", " +
                                 arg + ")" + (meant_word.empty() ? "" : hint()));
            }
            if (parsed.inputs.empty()) parsed.input = arg;
            parsed.inputs.push_back(arg);
            continue;
        }
        // Split at the first '=', so a value may hold more of them. Without one, substr() up to
        // npos takes the whole argument as the name.
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        const OptionRule* rule = rule_named(name);
        if (!rule) throw UsageError(name_of_command + ": unknown option " + name);
        std::string value;
        if (equals != std::string::npos) {
            // Tests for the '=' and not for a value, so "--raw=" is refused as well.
            if (rule->takes == Takes::kNothing) {
                throw UsageError(name_of_command + ": " + name + " takes no value");
            }
            // Serves kNext options too: --name=A.TXT and --name A.TXT are the same.
            value = arg.substr(equals + 1);
        } else if (rule->takes == Takes::kNext) {
            // Keeps the ++i below inside `args` when the option is the last argument.
            if (i + 1 == args.size()) {
                throw UsageError(name_of_command + ": " + name + " needs a value");
            }
            // The next argument is taken whatever it looks like, even with a leading dash, which
            // is what lets "-o -" name stdout; ++i keeps the loop from reading it again.
            value = args[++i];
        }
        // Assignment rather than insert, so that the later of two equal options replaces the
        // earlier value.
        parsed.given[name] = value;
    }
    if (parsed.inputs.empty()) throw UsageError(name_of_command + ": no input file given");
    // Of several inputs, such a word that names no file was meant as the option's value.
    std::error_code error;
    // Only a command with many inputs gets here with more than one. In `build --wrap 40 a.txt` the
    // 40 is an input if a file of that name exists, else the hint is given. With the error_code
    // overload a failed lookup does not throw but counts as no file.
    if (parsed.inputs.size() > 1 && !meant_word.empty() &&
        !std::filesystem::exists(meant_word, error)) {
        throw UsageError(name_of_command + ": no input " + meant_word + hint());
    }
    // Has to wait until the inputs are counted, since options may come before them.
    for (std::string_view option : kOneInputOptions) {
        if (parsed.inputs.size() > 1 && parsed.has(option)) {
            throw UsageError(name_of_command + ": " + std::string(option) +
                             " names the file of one input, not of " +
                             std::to_string(parsed.inputs.size()));
        }
    }
    for (const OptionRelation& relation : kRelations) {
        // A row counts only for its own commands and only when its first option was given.
        if ((relation.commands & bit(command)) == 0 || !parsed.has(relation.option)) continue;
        // One comparison for both kinds: with kExcludes the right side is true and the presence of
        // `other` is refused; with kNeeds it is false and the absence of `other` is refused.
        if (parsed.has(relation.other) == (relation.relation == Relation::kExcludes)) {
            throw UsageError(name_of_command + ": " + std::string(relation.why));
        }
    }
    return parsed;
}

namespace {

// The synopsis of every command, which --help starts with.
std::string usage_text() {
    std::string text;
    for (const CommandRule& command : kCommands) {
        // The seven blanks are as wide as "usage: ", so that the commands stand under each other;
        // the still empty text marks the first one.
        text += synopsis(text.empty() ? "usage: " : "       ", command);
    }
    // These two stand without a command, so they are in neither table and are spelled out here.
    return text + "       docpack --help | --version\n";
}

}  // namespace

std::string help_text() {
    // usage_text() ends its last line itself, so this line end makes an empty line.
    std::string text = usage_text() + "\n";
    for (const CommandRule& command : kCommands) {
        // The command's own help comes first, then its options in table order; an option that
        // serves three commands is described three times, once under each.
        text += filled(std::string(command.name), kCommandNameCols, words_of(command.help));
        for (const OptionRule& option : kOptions) {
            if (belongs(option, command.command)) {
                text += filled("  " + spelled(option), kOptionNameCols, words_of(option.help));
            }
        }
    }
    text += "\nOptions that rule out or need another:\n";
    for (const OptionRelation& relation : kRelations) {
        // A row for both build and set is printed once for each, with the command's name in front,
        // because the same options may be free to go together elsewhere.
        for (const CommandRule& command : kCommands) {
            if ((relation.commands & bit(command.command)) == 0) continue;
            text += filled("  " + std::string(command.name), kRelationCols, words_of(relation.why));
        }
    }
    // An empty lead and an indent of 0 make this a plain paragraph from the left margin.
    return text + "\n" + filled("", 0, words_of(kLimitsHelp));
}

}  // namespace docpack
