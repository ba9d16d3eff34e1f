/*
 * Edits a line of text inside a window, one key at a time, until a key or a click ends it.
 * edit_field draws the field, takes a key, lets the hook change key or text, then hands a click to
 * FieldEditor::click and other keys to FieldEditor::key, whose nonzero result ends the loop.
 * FieldEditor touches neither screen nor keyboard; it keeps the text, a second copy as typed, the
 * cursor and the scroll offset, which must stay in step. The caller's string is written only when
 * the field ends.
 */
#include "kit/entry_field.h"

#include <algorithm>
#include <utility>

#include "kit/keys.h"
#include "kit/platform.h"

namespace {

bool is_character(int key) { return key >= 0x20 && key < 0x100 && key != 0x7F; }

bool is_ending(int key) {
  switch (key) {
    case keys::ENTER: case keys::ESC: case keys::TAB: case keys::UP: case keys::DOWN:
    case keys::PGUP: case keys::PGDN:
      return true;
    default:
      return false;
  }
}
}  // namespace

FieldEditor::FieldEditor(const EntryField& field, std::string_view text)
    : field_(field),
      text_(text.substr(0, static_cast<size_t>(std::max(field.length, 0)))),
      typed_(text_),
      view_(field.view > 0 && field.view < field.length ? field.view : std::max(field.length, 1)) {}

// The cursor may stand just after the text, but not beyond the last position: with length 3, "ab"
// and "abc" both give 2.
int FieldEditor::last_cursor() const {
  return std::min(static_cast<int>(text_.size()), std::max(field_.length - 1, 0));
}

// The one place that moves the cursor, so the view follows it: in a view of 46 columns, position
// 50 gives offset 50 - 46 + 1 = 5.
void FieldEditor::place_cursor(int pos) {
  cursor_ = std::clamp(pos, 0, last_cursor());
  if (cursor_ < offset_) offset_ = cursor_;
  if (cursor_ >= offset_ + view_) offset_ = cursor_ - view_ + 1;
}

bool FieldEditor::accepts(int pos, int key) const {
  char m = '*';
  if (!field_.mask.empty()) m = field_.mask[std::min<size_t>(pos, field_.mask.size() - 1)];
  if (m == '#') return key >= '0' && key <= '9';
  return true;
}

bool FieldEditor::fits_from(const std::string& text, size_t from) const {
  for (size_t pos = from; pos < text.size(); ++pos)
    if (!accepts(static_cast<int>(pos), static_cast<unsigned char>(text[pos]))) return false;
  return true;
}

bool FieldEditor::take_if_fits(std::string text, size_t from) {
  // Characters that move keep to the places they land in: a mixed mask never
  // gets a letter into a digit place by a deletion or an insertion.
  if (!fits_from(text, from)) return false;
  text_ = std::move(text);
  return true;
}

void FieldEditor::replace_text(std::string_view text) {
  text_ = std::string(text.substr(0, static_cast<size_t>(std::max(field_.length, 0))));
  // Both strings must keep the same length, because key() erases and inserts at the same index in
  // each.
  typed_ = text_;
  place_cursor(cursor_);
}

std::string FieldEditor::shown() const {
  std::string s;
  for (int i = 0; i < view_; ++i) {
    size_t pos = static_cast<size_t>(offset_ + i);
    s += pos < text_.size() ? text_[pos] : field_.fill;
  }
  return s;
}

int FieldEditor::key(int key) {
  // Whatever key comes first uses up the flag, so after END a character is added to a text that
  // clear_on_first_char would have emptied.
  const bool first = std::exchange(first_key_, false);
  if (is_ending(key)) return key;
  const int size = static_cast<int>(text_.size());
  switch (key) {
    case keys::LEFT: place_cursor(cursor_ - 1); return 0;
    case keys::RIGHT: place_cursor(cursor_ + 1); return 0;
    case keys::HOME: place_cursor(0); return 0;
    case keys::END: place_cursor(size); return 0;
    case keys::INS: insert_ = !insert_; return 0;
    case KEY_CLEAR_FIELD:
      text_.clear();
      typed_.clear();
      place_cursor(0);
      return 0;
    // The shortened text is tried on a copy, from the place where characters move: under the mask
    // "#*", "5a" would become "a", so nothing changes.
    case keys::BACKSPACE:
      if (cursor_ > 0 && take_if_fits(std::string(text_).erase(static_cast<size_t>(cursor_ - 1), 1),
                                      static_cast<size_t>(cursor_ - 1))) {
        typed_.erase(static_cast<size_t>(cursor_ - 1), 1);
        place_cursor(cursor_ - 1);
      }
      return 0;
    case keys::DEL:
      if (cursor_ < size &&
          take_if_fits(std::string(text_).erase(static_cast<size_t>(cursor_), 1), static_cast<size_t>(cursor_)))
        typed_.erase(static_cast<size_t>(cursor_), 1);
      place_cursor(cursor_);
      return 0;
    default: break;
  }
  if (!is_character(key) || field_.length <= 0) return 0;  // keys without a use here
  // Tested at place 0, where the character will land once the text is gone; a refused one must not
  // empty the field.
  if (first && field_.clear_on_first_char && accepts(0, key)) {
    text_.clear();
    typed_.clear();
    place_cursor(0);
  }
  if (!accepts(cursor_, key)) return 0;
  const char as_typed = static_cast<char>(key);
  char c = as_typed;
  char m = field_.mask.empty() ? '*' : field_.mask[std::min<size_t>(cursor_, field_.mask.size() - 1)];
  if (m == 'L' && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const size_t at = static_cast<size_t>(cursor_);
  if (insert_ && at < text_.size()) {
    // A full field takes nothing more in insert mode: no typed character is pushed out.
    if (static_cast<int>(text_.size()) >= field_.length) return 0;
    if (!take_if_fits(std::string(text_).insert(at, 1, c), at)) return 0;
    typed_.insert(at, 1, as_typed);
  } else if (at < text_.size()) {
    text_[at] = c;
    typed_[at] = as_typed;
  } else {
    text_.push_back(c);
    typed_.push_back(as_typed);
  }
  // Asked before the cursor moves: place_cursor would hold it on the last position, and the next
  // character would overwrite there.
  if (cursor_ == field_.length - 1 && field_.end_at_last_position) return keys::ENTER;
  place_cursor(cursor_ + 1);
  return 0;
}

namespace {
void draw(Screen& s, const EntryField& f, const FieldEditor& e) {
  const Attr window_attr = s.attr(f.window);
  if (e.view() < f.length) {
    const char left = e.hidden_left() ? MARK_HIDDEN_LEFT : ' ';
    const char right = e.hidden_right() ? MARK_HIDDEN_RIGHT : ' ';
    if (f.col > 0) s.put_at(f.window, f.col - 1, f.row, std::string_view(&left, 1));
    s.put_at(f.window, f.col + e.view(), f.row, std::string_view(&right, 1));
  }
  // The marks above are drawn in the window's colour; only the text takes the field's, and the
  // window then gets its own back.
  s.set_attr(f.window, f.attr);
  s.put_at(f.window, f.col, f.row, e.shown());
  s.set_attr(f.window, window_attr);
  s.goto_xy(f.window, f.col + e.cursor() - e.offset(), f.row);
}
}  // namespace

int edit_field(Platform& platform, const EntryField& field, std::string& text, KeySource& keys, std::string* typed,
               const EntryKeyHook& key_hook) {
  FieldEditor editor(field, text);
  for (;;) {
    draw(platform.window_kit(), field, editor);
    int key = keys.next_key();
    if (key_hook) {
      // The hook works on a copy. replace_text is called only on a real change, because it
      // overwrites the text as typed and its capitals would be lost.
      std::string changed = editor.text();
      key = key_hook(key, changed);
      if (changed != editor.text()) editor.replace_text(changed);
    }
    if (keys::is_mouse(key)) {
      const Rect inside = platform.window_kit().inside(field.window);
      const int col = keys::mouse_col(key) - inside.left - field.col;
      if (keys::mouse_row(key) - inside.top != field.row || col < 0 || col >= editor.view()) {
        text = editor.text();
        if (typed) *typed = editor.typed();
        return FIELD_CLICKED_OUTSIDE;
      }
      editor.click(col);
      continue;
    }
    if (int end = editor.key(key)) {
      // The loop will not come round again, so the last key's effect is drawn here.
      draw(platform.window_kit(), field, editor);
      text = editor.text();
      if (typed) *typed = editor.typed();
      return end;
    }
  }
}
