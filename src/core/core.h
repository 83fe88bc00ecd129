// The viewer's entry: start-up in its fixed order, then the main loop with its key dispatcher
// until one of the exits ends the process.
#pragma once

#include "viewer/viewer_state.h"

namespace docview {

[[noreturn]] void viewer_main(Viewer& v);

}  // namespace docview
