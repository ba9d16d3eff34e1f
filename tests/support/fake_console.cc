#include "tests/support/fake_console.h"

#include <cstring>

FakeConsole::FakeConsole() { memset(cells_, ' ', sizeof cells_); }

void FakeConsole::print(std::string_view bytes) {
  output.append(bytes);
  for (char c : bytes) put(c);
}

void FakeConsole::clear() {
  output += "[clear]";
  ++clears;
  memset(cells_, ' ', sizeof cells_);
  col_ = row_ = 0;
}

void FakeConsole::goto_xy(int col, int row) {
  output += "[goto " + std::to_string(col) + "," + std::to_string(row) + "]";
  if (col >= 1 && col <= COLS && row >= 1 && row <= ROWS) {
    col_ = col - 1;
    row_ = row - 1;
  }
}

std::string FakeConsole::row_text(int row) const {
  if (row < 1 || row > ROWS) return {};
  std::string text(cells_[row - 1], COLS);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void FakeConsole::put(char c) {
  switch (c) {
    case '\n':  // text mode: a line end is CR LF
      col_ = 0;
      line_feed();
      return;
    case '\r':
      col_ = 0;
      return;
    case '\b':
      if (col_ > 0) --col_;
      return;
    default:
      cells_[row_][col_] = c;
      if (++col_ == COLS) {
        col_ = 0;
        line_feed();
      }
  }
}

void FakeConsole::line_feed() {
  if (row_ < ROWS - 1) {
    ++row_;
    return;
  }
  memmove(cells_[0], cells_[1], sizeof cells_ - COLS);
  memset(cells_[ROWS - 1], ' ', COLS);
}
