// The document as a reader keeps it outside the viewer: for the browser's print, "Save as
// text" and the page without JavaScript.
#pragma once

#include <string>

#include "image/image.h"

namespace docview::web {

// The lines in UTF-8, each ended by LF, TABs kept; the chapter marker (NUL) and the build's
// emphasis marks, which the screen shows as no character, left out.
std::string reader_text(const DocumentImage& doc);

}  // namespace docview::web
