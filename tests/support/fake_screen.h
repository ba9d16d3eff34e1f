// The window kit in memory, for tests: the same windows as on the terminal,
// composited into an 80 x 25 grid of PC bytes and attributes.
#pragma once
#include <string>

#include "kit/model_screen.h"

class FakeScreen : public ModelScreen {
 public:
  void redraw_all() override { ++redraws; }
  void flush() override { ++flushes; }
  void suspend() override { ++suspends; }
  bool mouse_present() const override { return mouse; }
  void set_mouse_reporting(bool on) override {
    mouse_reporting = on;
    ++mouse_switches;
  }

  // The terminal at a new size, as a resize leaves it.
  void resize(int cols, int rows) { set_screen_size(cols, rows); }

  // What the screen shows; blank black where no window lies.
  uint8_t byte_at(int col, int row) const;
  Attr attr_at(int col, int row) const;
  // The character a cell shows (a byte's PC glyph, or its text) and the mark on it.
  char32_t glyph_at(int col, int row) const;
  char32_t mark_at(int col, int row) const;
  std::string row_text(int row) const;              // the bytes of a screen row, as wide as the screen
  std::string text_in(WindowId w, int row) const;   // an inside row of one window
  int open_windows() const { return static_cast<int>(stack().size()); }
  CursorShape cursor_shape() const { return shape(); }

  int redraws = 0;
  int flushes = 0;
  int suspends = 0;
  bool mouse = false;  // the terminal reports clicks
  bool mouse_reporting = false;
  int mouse_switches = 0;

 private:
  const Cell* cell_at(int col, int row) const;
};
