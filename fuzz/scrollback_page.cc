// The scrollback viewer's page over any store size, page height, cursor row,
// paging keys and moves to a line (as a search makes them).
// Beyond surviving it: every row is a line of the store, the top marker (row 0
// only) or the blank a short last page starts with (row 0 only); the lines
// are consecutive and agree with top, bottom and the two ends; a refused key
// changes nothing; and a jump (PGUP, PGDN, HOME, END) shows a full page, or
// the whole store with the marker or the blank when it is shorter.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "screen/scrollback.h"

namespace {
std::vector<int> snapshot(const ScrollbackPage& p) {
  std::vector<int> s;
  for (int r = 0; r < p.rows(); ++r) s.push_back(p.row(r));
  s.push_back(p.top_line());
  s.push_back(p.bottom_line());
  s.push_back(p.at_top());
  s.push_back(p.at_bottom());
  return s;
}

void check(const ScrollbackPage& p, int last) {
  if (p.rows() < 1 || p.rows() > p.page_rows()) __builtin_trap();
  if (p.row(p.rows()) != ScrollbackPage::BLANK) __builtin_trap();
  int first_line = -1, previous = -1;
  for (int r = 0; r < p.rows(); ++r) {
    const int line = p.row(r);
    if (line == ScrollbackPage::MARKER || line == ScrollbackPage::BLANK) {
      if (r != 0) __builtin_trap();
      continue;
    }
    if (line < 0 || line > last) __builtin_trap();
    if (first_line < 0) first_line = line;
    else if (line != previous + 1) __builtin_trap();
    previous = line;
  }
  if (p.at_top() != (p.row(0) == ScrollbackPage::MARKER)) __builtin_trap();
  if (first_line < 0) {
    // Only the marker: a store of one empty page, scrolled to its top.
    if (!p.at_top()) __builtin_trap();
    return;
  }
  if (p.top_line() != first_line || p.bottom_line() != previous) __builtin_trap();
  if (p.at_bottom() != (previous == last)) __builtin_trap();
  if (p.at_top() && first_line != 0) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Stores up to 4095 lines, and cursor rows inside and outside the window.
  const int last = ((data[0] << 8) | data[1]) & 0x0FFF;
  const int cursor_row = static_cast<int8_t>(data[2]);
  const int page_rows = 2 + data[3] % 60;
  ScrollbackPage page(last, cursor_row, page_rows);
  check(page, last);
  const int full = std::min(page_rows, last + 2);  // a page, or the store with marker or blank
  for (size_t i = 4; i < size; ++i) {
    const std::vector<int> before = snapshot(page);
    bool done = false, jump = false;
    switch (data[i] % 7) {
      case 0: done = page.up(); break;
      case 1: done = page.down(); break;
      case 2: done = jump = page.page_up(); break;
      case 3: done = jump = page.page_down(); break;
      case 4: done = jump = page.home(); break;
      case 5: done = jump = page.end(); break;
      default:
        page.go_to(data[i] * 37 % (last + 1));
        done = jump = true;
        break;
    }
    if (!done && snapshot(page) != before) __builtin_trap();
    check(page, last);
    if (jump && page.rows() != full) __builtin_trap();
  }
  return 0;
}
