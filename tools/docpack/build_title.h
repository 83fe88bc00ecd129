// A build's title: the name of its text, on the help box's title line and in a web document's
// <title>. By default the source's file name without its extension; --title gives another.
#pragma once

#include <string>
#include <string_view>

namespace docpack {

struct Title {
    std::string text;   // UTF-8, as a web document shows it
    std::string cp437;  // as the help box shows it: at most kHelpTitleChars code page 437 bytes
};

// The title of a source by default: its file name without directory and extension. The help
// box shows a character it cannot hold as '?', and a name too long cut, ending in "...".
Title default_title(std::string_view source_path);
// A title the user gave; a UsageError, starting with `named` ("build: --title"), says why the
// help box cannot show it.
Title given_title(std::string_view text, std::string_view named);

}  // namespace docpack
