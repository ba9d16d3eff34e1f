// The scrollback viewer over an output window's line store, and the save of
// the whole store to a text file.
#pragma once
#include <array>
#include <functional>
#include <string_view>

class LayoutWindows;
class Sound;
class Waiter;
struct Layout;
struct Platform;
struct Settings;

constexpr int PAGE_ROWS = 20;
constexpr std::string_view TOP_MARKER = "*** TOP OF BUFFER ***";

// What the viewer's page shows and how each paging key changes it, over a store
// of lines 0 to N. The page is the window as the keys leave it: rows from the
// top, each a stored line, the top marker or blank.
class ScrollbackPage {
 public:
  static constexpr int MARKER = -1;
  static constexpr int BLANK = -2;

  // The first page: lines max(0, N - R) to N from row 0, R the output window's
  // cursor row, so the lines stand where the output window showed them.
  ScrollbackPage(int last_line, int cursor_row);

  // Each returns false, changing nothing, when refused (the viewer beeps).
  bool up();
  bool down();
  bool page_up();
  bool page_down();
  bool home();
  bool end();

  int rows() const { return count_; }
  int row(int r) const { return r < count_ ? rows_[r] : BLANK; }
  int top_line() const { return top_; }
  int bottom_line() const { return bottom_; }
  bool at_top() const { return at_top_; }
  bool at_bottom() const { return at_bottom_; }

 private:
  // Lines from..to written one after a new line each, as the last pages are:
  // a page of fewer than 20 lines leaves row 0 blank.
  void show_from_below(int from, int to);
  void show_lines(int first_row, int from, int to);

  int last_;
  std::array<int, PAGE_ROWS> rows_{};
  int count_ = 0;
  int top_ = 0;
  int bottom_ = 0;
  bool at_top_ = false;
  bool at_bottom_ = true;
};

// What S in the viewer does with lines 0 to last_line of window n's store.
using ScrollbackSave = std::function<void(int window, int last_line)>;

class Scrollback {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Scrollback(Layout& layout, Platform& platform, Settings& settings, Sound& sound, Waiter& wait_loop,
             LayoutWindows& windows)
      : layout(layout), platform(platform), settings(settings), sound(sound), wait_loop(wait_loop), windows(windows) {}
  // UP-ARROW: the viewer on output window n, until ESC; S hands the store to
  // save. Beeps when the window has no line store.
  void scrollback(int n, ScrollbackSave save);

 private:
  Layout& layout;
  Platform& platform;
  Settings& settings;
  Sound& sound;
  Waiter& wait_loop;
  LayoutWindows& windows;
};
