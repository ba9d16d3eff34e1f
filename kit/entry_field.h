// The window kit's entry field: a text edited in place under a fill pattern and
// a mask, ended by one of a few keys that the caller then acts on.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "kit/keyboard.h"
#include "kit/screen.h"

struct Platform;

// Fill characters of empty positions.
constexpr char FILL_SHADE = '\xB1';
constexpr char FILL_LINE = '_';

// Marks beside a narrow view while text is hidden on that side.
constexpr char MARK_HIDDEN_LEFT = '\x11';
constexpr char MARK_HIDDEN_RIGHT = '\x10';

// Ctrl-Y empties the field.
constexpr int KEY_CLEAR_FIELD = 25;

struct EntryField {
  WindowId window = NO_WINDOW;
  int col = 0;  // inside the window
  int row = 0;
  int length = 0;  // positions the text may hold
  // Columns shown, 0 for all. A narrower view scrolls sideways with the cursor;
  // the columns just left and right of it show the marks while text is hidden
  // there, blanks otherwise.
  int view = 0;
  // One character per position: 'L' any character, letters typed stored in
  // lower case; '*' any character; '#' a digit. The last one stands for the
  // rest; empty means '*'.
  std::string_view mask;
  char fill = FILL_SHADE;
  Attr attr = 0x07;
  bool clear_on_first_char = false;   // a character typed first empties the field
  bool end_at_last_position = false;  // typing the last position ends as Enter does
};

// Sees every key the field reads before the field acts on it, and may change
// the text; returns the key the field acts on.
using EntryKeyHook = std::function<int(int key, std::string& text)>;

// What edit_field returns when a mouse click outside the field ended it.
constexpr int FIELD_CLICKED_OUTSIDE = -1;

// Edits text in place until Enter, ESC, Tab, UP, DOWN, PgUp or PgDn and returns
// that key (Enter when the last position ends it), or FIELD_CLICKED_OUTSIDE; a
// click on the field puts the cursor there. The text comes in as shown
// first, the cursor on its first character in overwrite mode, and goes out
// without the empty places, at most `length` characters. The window's cursor is
// left where editing stopped. Its keys come from next_key, which serves what
// the caller's wait serves. typed, when given, gets the text as typed, before
// the mask turned its letters to lower case. key_hook, when given, sees every key first.
int edit_field(Platform& platform, const EntryField& field, std::string& text, KeySource& keys,
               std::string* typed = nullptr,
               const EntryKeyHook& key_hook = {});

// The editing itself, without screen or keyboard: what each key does to the
// text, the cursor and the view. The field must outlive the editor.
class FieldEditor {
 public:
  explicit FieldEditor(const EntryField& field, std::string_view text);
  // Acts on one key (after the hook); the ending key, or 0 to go on.
  int key(int key);
  // The text changed from outside (the hook); cut to the field, cursor kept inside.
  void replace_text(std::string_view text);
  // A click on column `column` of the view: the cursor goes there, or to the
  // end of the text when that lies before it.
  void click(int column) { place_cursor(offset_ + column); }

  const std::string& text() const { return text_; }
  // The text with each character as typed, before the mask changed it.
  const std::string& typed() const { return typed_; }
  int cursor() const { return cursor_; }  // position in the text
  int offset() const { return offset_; }  // first position shown
  int view() const { return view_; }
  bool inserting() const { return insert_; }
  // What the view shows: text, then fill characters.
  std::string shown() const;
  bool hidden_left() const { return offset_ > 0; }
  bool hidden_right() const { return static_cast<int>(text_.size()) > offset_ + view_; }

 private:
  bool accepts(int pos, int key) const;
  // Whether every character of text from `from` on suits the mask at its place.
  bool fits_from(const std::string& text, size_t from) const;
  // Takes text as the field's when it fits from `from` on; false changes nothing.
  bool take_if_fits(std::string text, size_t from);
  int last_cursor() const;
  void place_cursor(int pos);

  const EntryField& field_;
  std::string text_;
  std::string typed_;  // text_ as typed, position for position
  int cursor_ = 0;
  int offset_ = 0;
  int view_;
  bool insert_ = false;
  bool first_key_ = true;
};
