// The scrollback viewer over an output window's line store, and the save of
// the whole store to a text file.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/screen.h"

class LayoutWindows;
class Prompts;
class Sound;
class Waiter;
struct Layout;
struct Platform;
struct Settings;

constexpr int PAGE_ROWS = 20;  // the classic screen's; a page is as tall as the output window
constexpr std::string_view TOP_MARKER = "*** TOP OF BUFFER ***";
constexpr int SEARCH_LONGEST = 78;  // the longest text the viewer searches for

// What the viewer's page shows and how each paging key changes it, over a store
// of lines 0 to N. The page is the window as the keys leave it: rows from the
// top, each a stored line, the top marker or blank.
class ScrollbackPage {
 public:
  static constexpr int MARKER = -1;
  static constexpr int BLANK = -2;

  // The first page: lines max(0, N - R) to N from row 0, R the output window's
  // cursor row, so the lines stand where the output window showed them; a
  // page of page_rows rows (at least 2).
  ScrollbackPage(int last_line, int cursor_row, int page_rows = PAGE_ROWS);

  // Each returns false, changing nothing, when refused (the viewer beeps).
  bool up();
  bool down();
  bool page_up();
  bool page_down();
  bool home();
  bool end();
  // Line `line` on the top row, or the last page when it is on that.
  void go_to(int line);

  int page_rows() const { return page_rows_; }
  int rows() const { return count_; }
  int row(int r) const { return r < count_ ? rows_[r] : BLANK; }
  int top_line() const { return top_; }
  int bottom_line() const { return bottom_; }
  bool at_top() const { return at_top_; }
  bool at_bottom() const { return at_bottom_; }

 private:
  // Lines from..to written one after a new line each, as the last pages are:
  // a page of fewer lines than rows leaves row 0 blank.
  void show_from_below(int from, int to);
  void show_lines(int first_row, int from, int to);

  int last_;
  int page_rows_;
  std::vector<int> rows_;
  int count_ = 0;
  int top_ = 0;
  int bottom_ = 0;
  bool at_top_ = false;
  bool at_bottom_ = true;
};

// Where each row of the viewer's text comes from: a long stored line takes
// as many rows as it needs, broken where the output window breaks received
// text.
struct ViewerRow {
  int line;    // in the store
  int offset;  // of the row's first byte in the line
  int length;
};
// The rows of lines 0 to last of a store whose line i is line(i), at width
// columns a row as charset shows them.
std::vector<ViewerRow> viewer_rows(const std::function<std::string_view(int)>& line, int last, int width,
                                   Charset charset = Charset::CP437);

// The next line from `from` in direction forward (else back) holding text,
// case ignored, round the ends to `from` itself; -1 when none does.
int find_line(const std::function<std::string_view(int)>& line, int last, int from, bool forward,
              std::string_view text);
// Where text stands in line, case ignored: each match's first byte, in order.
std::vector<int> matches_in(std::string_view line, std::string_view text);

// What S in the viewer does with lines 0 to last_line of window n's store.
using ScrollbackSave = std::function<void(int window, int last_line)>;

class Scrollback {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Scrollback(Layout& layout, Platform& platform, Settings& settings, Sound& sound, Waiter& wait_loop,
             LayoutWindows& windows, Prompts& prompts)
      : layout(layout),
        platform(platform),
        settings(settings),
        sound(sound),
        wait_loop(wait_loop),
        windows(windows),
        prompts(prompts) {}
  // UP-ARROW: the viewer on output window n, until ESC; S hands the store to
  // save; / and ? search forward and back, n and N again. Beeps when the
  // window has no line store.
  void browse(int n, ScrollbackSave save);

 private:
  Layout& layout;
  Platform& platform;
  Settings& settings;
  Sound& sound;
  Waiter& wait_loop;
  LayoutWindows& windows;
  Prompts& prompts;
  std::string search_text_;  // the last one asked for, kept for the next viewer
};
