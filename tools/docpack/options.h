// docpack's command line: one table of commands and options (each option with its value's name,
// its help line and the commands it belongs to), the options that cannot go together, and the
// usage and --help texts generated from them.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace docpack {

// A command line that docpack cannot take: reported with the usage text, exit code 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Command { kBuild, kExtract, kInfo, kSet };

// The arguments of one command: its inputs (build takes several, each made into builds of its
// own; the others one) and the options given, each with its value ("" for a switch or an
// optional value left out). A later option of the same name wins.
struct Args {
    std::string input;                // the first input
    std::vector<std::string> inputs;  // all of them, in order
    std::map<std::string, std::string, std::less<>> given;
    bool has(std::string_view option) const { return given.find(option) != given.end(); }
    std::optional<std::string> value(std::string_view option) const {
        auto found = given.find(option);
        if (found == given.end()) return std::nullopt;
        return found->second;
    }
};

// The command of that name (build, extract, info, set), if there is one.
std::optional<Command> command_named(std::string_view name);
// The commands' names, for a message: "build, extract, set or info".
std::string command_names();
// Reads the arguments after the command's name against its options and refuses options that
// cannot go together.
Args parse_command_line(Command command, std::span<const std::string> args);

// The synopsis of every command, then what each command and option does, what cannot go
// together, and the limits.
std::string help_text();

}  // namespace docpack
