// Start-up, exits, the main loop with its key dispatcher, and the page-number jump.
#pragma once

#include <cstdint>

#include "core/viewer_state.h"

namespace docview {

// The program's entry: start-up, then the main loop until one of the exits ends the process.
[[noreturn]] void viewer_main(Viewer& v);
void init_viewer(Viewer& v);

void hide_cursor(Viewer& v);
void restore_cursor_shape(Viewer& v);
void detect_display(Viewer& v);
void parse_switches(Viewer& v);
void reset_screen(Viewer& v);
void clear_screen(Viewer& v);
[[noreturn]] void exit_viewer(Viewer& v);
[[noreturn]] void exit_immediately(Viewer& v);
// Video memory segment of the detected display.
uint16_t video_segment(const Viewer& v);

[[noreturn]] void main_loop(Viewer& v);
// Reads one key and handles it; true means quit.
bool handle_key(Viewer& v);
// Runs the command of `key`, if any; returns whether a search step is asked for and sets
// `handed_on` to the key the dispatcher goes on with.
bool handle_command_key(Viewer& v, KeyCode key, KeyCode& handed_on);
uint16_t handle_text_key(Viewer& v, KeyCode key);
uint16_t clamp_top(const Viewer& v, int16_t candidate);

void show_page_prompt(Viewer& v);
uint16_t parse_page_number(Viewer& v);
uint16_t page_to_line(const Viewer& v, uint16_t page);

}  // namespace docview
