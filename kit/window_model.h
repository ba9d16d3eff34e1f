// One window of the kit as plain data: its cells (frame included), attribute
// and cursor. Both screens keep their windows in this form, so they cannot
// disagree about wrapping, scrolling or clipping.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/screen.h"
#include "kit/utf8.h"

// What a cell holds: its byte's PC glyph, a character (in a window whose
// charset reads text), or the right half of the wide character before it.
enum CellKind : uint8_t { CELL_GLYPH, CELL_TEXT, CELL_WIDE_TAIL };

struct Cell {
  uint8_t byte = ' ';  // CELL_GLYPH
  Attr attr = 0;
  CellKind kind = CELL_GLYPH;
  char32_t code = 0;  // CELL_TEXT: the character
  char32_t mark = 0;  // a combining mark on the glyph or character; 0 none
  bool plain() const { return kind == CELL_GLYPH && mark == 0; }
};

class WindowModel {
 public:
  // The rectangle must lie on the screen and be large enough for the frame
  // (see fits()).
  WindowModel(Rect r, Frame frame, Attr attr, Attr frame_attr, std::string_view title);
  // r lies on a screen of cols x rows and holds its frame's inside.
  static bool fits(Rect r, Frame frame, int cols = SCREEN_COLS, int rows = SCREEN_ROWS);

  const Rect& rect() const { return rect_; }
  int width() const { return rect_.right - rect_.left + 1; }  // outer
  int height() const { return rect_.bottom - rect_.top + 1; }
  int inset() const { return inset_; }  // 1 with a frame, else 0
  int cols() const { return width() - 2 * inset_; }  // inside
  int rows() const { return height() - 2 * inset_; }
  // Outer coordinates, 0-based from the rectangle's top-left corner.
  const Cell& cell(int x, int y) const {
    if (y >= inset_ && y < inset_ + rows()) y = stored_row(y - inset_);
    return cells_[y * width() + x];
  }

  Attr attr() const { return attr_; }
  void set_attr(Attr a) { attr_ = a; }
  // How put() and put_at() read bytes from now on; CP437 at first.
  void set_charset(Charset c) {
    charset_ = c;
    decoder_.reset();
  }
  Charset charset() const { return charset_; }
  int cursor_col() const { return col_; }
  int cursor_row() const { return row_; }

  void clear();
  void clear_eol();
  void put_at(int col, int row, std::string_view bytes);
  void put_centered(int row, std::string_view bytes);
  void put(std::string_view bytes);
  void goto_xy(int col, int row);
  void cursor_left(int n);
  void cursor_up();
  void cursor_down();
  // The inside cells other holds where the two overlap, and its cursor as far
  // as this window reaches.
  void copy_from(const WindowModel& other);

  // Outer cells changed since the last take_damage(), as one inclusive
  // rectangle in outer coordinates; left > right when nothing changed. A
  // frameless window that only scrolled up says by how many rows: moved up
  // so far first, the rest of its cells are as they were, and the rectangle
  // holds what changed besides.
  struct Damage {
    int left, top, right, bottom;
    int scrolled = 0;
    bool empty() const { return left > right && scrolled == 0; }
  };
  Damage take_damage();
  // What take_damage() would return, left in place.
  Damage pending_damage() const {
    Damage d = damage_;
    d.scrolled = scrolled_;
    return d;
  }
  void damage_all();

 private:
  // Scrolling turns the inside rows round rather than copying them: inside row
  // r is kept in stored (outer) row stored_row(r).
  int stored_row(int row) const {
    int r = row + top_;
    return (r >= rows() ? r - rows() : r) + inset_;
  }
  Cell& inside(int col, int row) { return cells_[stored_row(row) * width() + col + inset_]; }
  void touch(int col0, int row0, int col1, int row1);  // inside coordinates
  void put_bytes(std::string_view bytes);  // each its PC glyph, at the cursor
  // One glyph of a text at col, row (inside), clipped at the right edge;
  // where the next one goes after it. Wide ones wrap first when put() writes.
  int place(int col, int row, const Glyph& g, bool wrap);
  void advance(int n);  // the cursor on by n columns, wrapping and scrolling
  // Before the cursor moves: the bytes of a sequence begun there are no
  // character, and show as their PC glyphs where they came.
  void settle();
  // The halves of a wide character that writing columns col0..col1 of row
  // would split are blanked.
  void unsplit(int col0, int col1, int row);
  void blank_row(int row);
  void scroll_up();
  void scroll_down();

  Rect rect_;
  int inset_;
  Attr attr_;
  int col_ = 0;
  int row_ = 0;
  int top_ = 0;  // the stored place of inside row 0, among the inside rows
  int scrolled_ = 0;  // rows scrolled up since take_damage(), while that is all that moved
  std::vector<Cell> cells_;
  // A blank inside row in blank_attr_: a scrolled-in row is copied from it,
  // which costs far less than setting its cells one by one.
  std::vector<Cell> blank_;
  Attr blank_attr_;
  Damage damage_;
  Charset charset_ = Charset::CP437;
  Utf8Decoder decoder_;  // what put() has begun of a sequence
};
