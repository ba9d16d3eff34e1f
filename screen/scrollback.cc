/*
 * Pages through an output window's stored lines in a screen-wide view and passes the store to the
 * caller's save function on S. scrollback() checks that the window has a store, then run_viewer()
 * loops on keys, turning each paging key into a ScrollbackPage move and redrawing the page only
 * when the move succeeds. ScrollbackPage draws nothing: it keeps a line number, MARKER or BLANK
 * for each row, and draw_page() looks up the text. Its top_, bottom_, at_top_ and at_bottom_ must
 * stay in step with the rows, since the next move is worked out from them.
 */
#include "screen/scrollback.h"

#include <algorithm>
#include <string>

#include "config/settings.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "screen/layout.h"
#include "screen/popup.h"
#include "screen/prompt.h"
#include "services/sound.h"
#include "wait/wait.h"

ScrollbackPage::ScrollbackPage(int last_line, int cursor_row) : last_(std::max(last_line, 0)) {
  const int r = std::clamp(cursor_row, 0, PAGE_ROWS - 1);
  show_lines(0, std::max(0, last_ - r), last_);
  at_bottom_ = true;
}

// Rows past the last are cut off, but bottom_ is set to the full range, so callers must pass lines
// that fit below first_row.
void ScrollbackPage::show_lines(int first_row, int from, int to) {
  count_ = first_row;
  for (int r = 0; r < first_row; ++r) rows_[r] = BLANK;
  for (int i = from; i <= to && count_ < PAGE_ROWS; ++i) rows_[count_++] = i;
  top_ = from;
  bottom_ = to;
}

void ScrollbackPage::show_from_below(int from, int to) {
  show_lines(to - from + 1 < PAGE_ROWS ? 1 : 0, from, to);
  at_top_ = false;
  at_bottom_ = bottom_ == last_;
}

bool ScrollbackPage::up() {
  if (at_top_) return false;
  int fresh = MARKER;
  if (top_ > 0)
    fresh = --top_;
  else
    at_top_ = true;
  if (count_ > 0 && rows_[0] == BLANK) {
    // The blank row a short last page starts with takes the line: it is no line
    // of the store, and scrolling it down would show a gap that is not there.
    rows_[0] = fresh;
    return true;
  }
  // A full page loses its bottom row first, which keeps the shift below inside the array: 81-100
  // becomes 80-99. A shorter page just grows and keeps its bottom line.
  if (count_ == PAGE_ROWS) {
    --count_;
    --bottom_;
    at_bottom_ = false;
  }
  std::copy_backward(rows_.begin(), rows_.begin() + count_, rows_.begin() + count_ + 1);
  rows_[0] = fresh;
  ++count_;
  return true;
}

bool ScrollbackPage::down() {
  if (at_bottom_) return false;
  ++bottom_;
  if (count_ == PAGE_ROWS) {
    if (rows_[0] >= 0) ++top_;
    std::copy(rows_.begin() + 1, rows_.end(), rows_.begin());
    --count_;
  }
  rows_[count_++] = bottom_;
  at_top_ = false;
  at_bottom_ = bottom_ == last_;
  return true;
}

bool ScrollbackPage::page_up() {
  if (at_top_) return false;
  const int from = top_ - PAGE_ROWS;
  if (from <= 0) return home();
  show_lines(0, from, from + PAGE_ROWS - 1);
  at_top_ = false;
  at_bottom_ = false;
  return true;
}

bool ScrollbackPage::home() {
  if (at_top_) return false;
  rows_[0] = MARKER;
  count_ = 1;
  for (int i = 0; i <= last_ && count_ < PAGE_ROWS; ++i) rows_[count_++] = i;
  top_ = 0;
  bottom_ = count_ - 2;
  at_top_ = true;
  at_bottom_ = bottom_ == last_;
  return true;
}

bool ScrollbackPage::page_down() {
  if (at_bottom_) return false;
  // With 18 or fewer lines left, end() fills the page with some already seen. With last_ 37 and
  // bottom_ 18, exactly 19 are left, and they go below a blank row.
  if (last_ - bottom_ < PAGE_ROWS - 1) return end();
  show_from_below(bottom_ + 1, std::min(bottom_ + PAGE_ROWS, last_));
  return true;
}

bool ScrollbackPage::end() {
  if (at_bottom_) return false;
  show_from_below(std::max(0, last_ - (PAGE_ROWS - 1)), last_);
  return true;
}

namespace {
constexpr std::string_view STATUS_TEXT = " SCROLLBACK...press ESC to exit (S to Save) ";

// A frameless viewer window, cleared and open.
OwnedWindow open_viewer_window(Platform& platform, Rect r, Attr attr) {
  OwnedWindow w = define_window(platform.window_kit(), r, Frame::NONE, attr);
  if (!w.ok()) return w;
  platform.window_kit().clear(w.id());
  platform.window_kit().open(w.id());
  platform.window_kit().to_front(w.id());
  return w;
}

void draw_page(Platform& platform, WindowId w, const ScrollbackPage& page, const WindowRecord& rec) {
  platform.window_kit().clear(w);
  for (int r = 0; r < page.rows(); ++r) {
    int line = page.row(r);
    // Stored text is drawn as it came, never read as a format.
    if (line == ScrollbackPage::MARKER)
      platform.window_kit().put_at(w, 0, r, TOP_MARKER);
    else if (line >= 0)
      platform.window_kit().put_at(w, 0, r, rec.lines.line(line));
  }
  platform.window_kit().goto_xy(w, 0, std::max(page.rows() - 1, 0));
}

void draw_status(Platform& platform, WindowId w) {
  platform.window_kit().clear(w);
  platform.window_kit().put_centered(w, 0, STATUS_TEXT);
}

bool move(ScrollbackPage& page, int key) {
  switch (key) {
    case keys::UP: return page.up();
    case keys::PGUP: return page.page_up();
    case keys::HOME: return page.home();
    case keys::DOWN: return page.down();
    case keys::PGDN: return page.page_down();
    case keys::END: return page.end();
    default: return false;
  }
}

// Keep this list equal to the cases in move(): a key missing there would only beep, and one
// missing here would never reach it.
bool is_paging_key(int key) {
  switch (key) {
    case keys::UP: case keys::PGUP: case keys::HOME: case keys::DOWN: case keys::PGDN: case keys::END:
      return true;
    default:
      return false;
  }
}

// top_window itself is a valid number; anything out of range falls back to window 0.
int valid_window(Layout& layout, int n) { return (n < 0 || n > layout.top_window || n >= MAX_OUTPUT_WINDOWS) ? 0 : n; }

}  // namespace

namespace {
// The viewer's windows and keys; false when its windows could not be made.
bool run_viewer(Platform& platform, Settings& settings, Sound& sound, Waiter& wait_loop, LayoutWindows& windows, int n,
                const WindowRecord& rec, ScrollbackSave save) {
  OwnedWindow page_window =
      open_viewer_window(platform, {0, 0, 79, PAGE_ROWS - 1}, make_attr(settings.SBFG, settings.SBBG));
  if (!page_window.ok()) return false;
  OwnedWindow status =
      open_viewer_window(platform, {0, PAGE_ROWS, 79, PAGE_ROWS}, make_attr(settings.STATFG, settings.STATBG));
  if (!status.ok()) return false;
  draw_status(platform, status.id());
  // Read once, so the page and each save cover the same lines.
  const int last_line = rec.current_line;
  WindowId out = windows.output_window(n);
  ScrollbackPage page(last_line, out == NO_WINDOW ? 0 : platform.window_kit().cursor_row(out));
  draw_page(platform, page_window.id(), page, rec);
  for (;;) {
    int key = wait_loop.get_key_idle();
    if (key == keys::ESC) return true;
    if (is_paging_key(key)) {
      if (move(page, key))
        draw_page(platform, page_window.id(), page, rec);
      else
        sound.beep();
    } else if (key == 'S' || key == 's') {
      save(n, last_line);
    } else if (!keys::is_extended(key)) {
      // Extended keys with no use here are ignored without a beep.
      sound.beep();
    }
    draw_status(platform, status.id());
  }
}
}  // namespace

void Scrollback::scrollback(int n, ScrollbackSave save) {
  n = valid_window(layout, n);
  if (!layout.records[n].store_ready) {
    sound.beep();
    return;
  }
  if (!run_viewer(platform, settings, sound, wait_loop, windows, n, layout.records[n], save)) return;
  windows.select_window(n);
  windows.initbar(layout.current_window);
}
