// The lines docview writes to stderr, through the one guard for messages.
#include "host/report.h"

#include <cstdio>
#include <string>

#include "image/image.h"

namespace docview::host {

void report(std::string_view text) {
    std::string line = "docview: " + printable_message(text) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace docview::host
