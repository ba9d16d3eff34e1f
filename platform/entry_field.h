// The window kit's entry field: a text edited in place under a fill pattern and
// a mask, ended by one of a few keys that the caller then acts on.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "platform/screen.h"

// Fill characters of empty positions.
constexpr char FILL_SHADE = '\xB1';
constexpr char FILL_LINE = '_';

struct EntryField {
  WindowId window = NO_WINDOW;
  int col = 0;  // inside the window
  int row = 0;
  int length = 0;  // positions the text may hold
  int view = 0;    // columns shown, 0 for all; a narrower view scrolls sideways
  // One character per position: 'L' any character, letters stored in lower
  // case; '*' any character; '#' a digit. The last one stands for the rest;
  // empty means '*'.
  std::string_view mask;
  char fill = FILL_SHADE;
  Attr attr = 0x07;
  bool clear_on_first_char = false;   // a character typed first empties the field
  bool end_at_last_position = false;  // typing the last position ends as Enter does
};

// Sees every key the field reads before the field acts on it, and may change
// the text; returns the key the field acts on.
using EntryKeyHook = std::function<int(int key, std::string& text)>;
// Installs the hook of every entry field; an empty one removes it.
void set_entry_key_hook(EntryKeyHook hook);

// Edits text in place until Enter, ESC, Tab, UP, DOWN, PgUp or PgDn and returns
// that key (Enter when the last position ends it). The text comes in as shown
// first and goes out without fill characters. The idle routine and Ctrl-Break
// keep running while it waits.
int edit_field(const EntryField& field, std::string& text);
