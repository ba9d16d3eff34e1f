// The local typing window: line mode (a line edited, sent on Enter) and
// autobaud mode (every key sent at once).
#pragma once

constexpr int TYPED_LINE_MAX = 78;

// One key in line mode: Enter sends the line; at 78 characters any other key
// but Backspace sends the line and begins the next. reset starts a fresh row.
void line_mode_key(int key, bool reset);
// One key in autobaud mode, sent at once; reset starts a fresh row.
void autobaud_key(int key, bool reset);
// Both modes at column 0 of the typing window, the mark shown there.
void start_typing();
