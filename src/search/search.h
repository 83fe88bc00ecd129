// Find, Repeat and the chapter-marker search, and the highlight of the match found.
#pragma once

#include <cstdint>
#include <optional>

#include "viewer/viewer_state.h"

namespace docview {

// The Find prompt: none when a search is to run, else the key the dispatcher goes on with (a
// space, for an empty pattern).
std::optional<KeyCode> start_search(Viewer& v);
void start_marker_search(Viewer& v, uint8_t marker);
// One search step; returns the line from which the page is to be drawn.
uint16_t search_next(Viewer& v);
void fold_pattern(Viewer& v);
void clear_match(Viewer& v);

void match_screen_column(Viewer& v);
void highlight_match(Viewer& v);

}  // namespace docview
