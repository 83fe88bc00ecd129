// The document as a reader keeps it outside the viewer: the web page's print, its "Save as
// text" and its text for a browser without JavaScript.
#pragma once

#include <string>

#include "image/image.h"

namespace docview {

// The lines in UTF-8, each ended by LF, TABs kept; the chapter marker (NUL) and the build's
// emphasis marks, which the screen shows as no character, left out.
std::string reader_text(const DocumentImage& doc);

}  // namespace docview
