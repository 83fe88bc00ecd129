// DOS names of docpack's builds: the clone name that a build's Alt-F writes (given, taken from the
// source's file name, or derived from it) and the output file named after it.
#pragma once

#include <string>
#include <string_view>

namespace docpack {

// A valid clone name for a source file name: upper case, at most 10 characters in 8.3 form. A
// name part too long keeps the digits it ends in (chapter12.txt as CHAP12.TXT), so that the
// chapters of one book keep names of their own; one without digits ends in ~1.
std::string derive_clone_name(std::string_view file_name);
// Why `name` cannot be the clone name, or "" when it can.
std::string clone_name_problem(std::string_view name);

// What a build is written as.
enum class OutputForm { kDos, kNative, kHtml };
// The output file of a build whose clone name is `clone_name`, when no -o is given: the clone
// name up to its dot, with .EXE for a DOS build, .html for a web document and nothing for a
// native program (which must not take the DOS build's name).
std::string default_output_name(std::string_view clone_name, OutputForm form);

}  // namespace docpack
