// The local typing window: line mode (a line edited, sent on Enter) and
// autobaud mode (every key sent at once).
#pragma once

constexpr int TYPED_LINE_MAX = 78;

void line_mode_key(int key, bool reset);
void autobaud_key(int key, bool reset);
