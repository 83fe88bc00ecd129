// One line on stderr for the person who ran docview, such as "docview: NOV22.EXE: cannot open:
// No such file or directory", made safe for their terminal whatever names or text it carries.
#pragma once

#include <string_view>

namespace docview::host {

void report(std::string_view text);

}  // namespace docview::host
