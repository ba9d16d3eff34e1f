// A console for tests: keeps what was printed, and an 80 x 25 picture of the
// screen as a DOS console would show it.
#pragma once
#include <string>

#include "kit/console.h"

class FakeConsole : public Console {
 public:
  static constexpr int COLS = 80;
  static constexpr int ROWS = 25;

  FakeConsole();
  void print(std::string_view bytes) override;
  void clear() override;                       // also adds "[clear]" to output
  void goto_xy(int col, int row) override;     // also adds "[goto col,row]"
  void flush() override { ++flushes; }

  // Row 1-25 of the picture, trailing blanks cut.
  std::string row_text(int row) const;
  int cursor_col() const { return col_ + 1; }  // 1-based, as goto_xy
  int cursor_row() const { return row_ + 1; }

  std::string output;  // printed bytes as given, with the markers above
  int clears = 0;
  int flushes = 0;

 private:
  void put(char c);
  void line_feed();

  char cells_[ROWS][COLS];
  int col_ = 0;
  int row_ = 0;
};
