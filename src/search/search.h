// Find, Repeat and the chapter-marker search, and the highlight of the match found.
#pragma once

#include <cstdint>

#include "viewer/viewer_state.h"

namespace docview {

// The Find prompt; true when a search is to run, else `handed_on` is the space character.
bool start_search(Viewer& v, KeyCode& handed_on);
void start_marker_search(Viewer& v, uint8_t marker);
// One search step; returns the line from which the page is to be drawn.
uint16_t search_next(Viewer& v);
void fold_pattern(Viewer& v);
void clear_match(Viewer& v);

void match_screen_column(Viewer& v);
void highlight_match(Viewer& v);

}  // namespace docview
