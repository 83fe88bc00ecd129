// The viewer on this machine: the simulated PC fed with the terminal's keys and mouse (or the
// bytes of a redirected standard input), its screen drawn on the terminal, its standard output
// and printer connected to the real ones.
#pragma once

#include <string>

#include "image/image.h"

namespace docview::host {

// Which viewer runs on the PC: the C++ viewer, or the build's own DOS program on an emulated CPU.
enum class ViewerProgram { native, dos };

// Runs the viewer on `doc` with `command_tail` as DOS builds it (" /s"; "" for no switch).
// Returns the process's exit code; ends the process by the signal that asked it to end.
int run_viewer(const DocumentImage& doc, const std::string& command_tail,
               ViewerProgram program = ViewerProgram::native);

}  // namespace docview::host
