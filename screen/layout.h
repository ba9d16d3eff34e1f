// The layout: the output window over the status row (port window, version
// bar, clock) and the four-row local typing window, at the classic 80 x 25 places or
// filling the terminal, and the record each output window keeps.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kit/screen.h"

class Popups;
class Waiter;
struct Layout;
struct Platform;
struct ProgramState;
struct Settings;

enum class ScreenMode;

constexpr int CMDWIN = 0;
// Window 0, the command window, and one window for each of nine streams.
constexpr int MAX_OUTPUT_WINDOWS = 10;

// Where the layout's windows stand.
struct LayoutPlaces {
  Rect output, port, bar, clock, local;
};
// DESIGN: the 80 x 25 places at the top-left, whatever the screen. FILL: the
// output window takes every row above the status row and every column, the
// status row and the typing window stand at the bottom, the clock at its right.
LayoutPlaces layout_places(ScreenMode mode, int cols, int rows);
// A pop-up's rectangle at its classic place (in the 80 x 20 output window,
// or for a form on the 80 x 25 screen) moved to the middle of where the
// output window (the screen) is now, and cut to the screen.
Rect popup_place(Rect design, const LayoutPlaces& places, int cols, int rows);

// The line store: CAPBUFF lines of up to a width (CAPWIDTH) of bytes each,
// oldest first, kept as they came. A ring, so that dropping the oldest line
// when full costs nothing.
class LineStore {
 public:
  // False when the memory cannot be had; the store is then empty.
  bool allocate(int capacity, int width);
  void release();
  int capacity() const { return capacity_; }
  int width() const { return width_; }  // bytes a line holds, its terminator not counted
  // Line i, 0 the oldest slot; i == current line is the one being filled.
  char* line(int i) { return &text_[slot(i)]; }
  const char* line(int i) const { return &text_[slot(i)]; }
  // Drops the oldest line; the freed slot becomes the last one, emptied.
  void drop_oldest();
  // Empties line i.
  void clear_line(int i);
  // Where in line i the operator's own (echoed) text begins, NOT_TYPED when
  // none is in it: drawn again, it takes the echo colours from there.
  static constexpr int NOT_TYPED = -1;
  int typed_from(int i) const { return typed_from_[index(i)]; }
  void mark_typed(int i, int column) {
    int& from = typed_from_[index(i)];
    if (from == NOT_TYPED || column < from) from = column;
  }

 private:
  size_t index(int i) const { return static_cast<size_t>((first_ + i) % capacity_); }
  size_t slot(int i) const { return index(i) * static_cast<size_t>(width_ + 1); }
  std::vector<char> text_;
  std::vector<int> typed_from_;
  int capacity_ = 0;
  int width_ = 0;
  int first_ = 0;
};

struct WindowRecord {
  LineStore lines;
  int current_line = 0;
  // strlen of the current line, kept as it grows; valid while length_line
  // is current_line.
  int current_length = 0;
  int length_line = -1;
  uint8_t store_ready = 0;
  WindowId window = NO_WINDOW;
  // A stream's window: the station of its last link, whether that link stands,
  // and text that came since the window was last shown.
  std::string station;
  bool linked = false;
  bool unseen = false;
};

struct Layout {
  WindowRecord records[MAX_OUTPUT_WINDOWS];
  int top_window = 0;
  int current_window = 0;
  int receive_window = 0;
  WindowId background = NO_WINDOW;
  WindowId port_window = NO_WINDOW;
  WindowId version_bar = NO_WINDOW;
  WindowId clock_window = NO_WINDOW;
  WindowId local_window = NO_WINDOW;
  int last_second = -1;
  int last_hour = -1;
  LayoutPlaces places{};
  int screen_cols = SCREEN_COLS, screen_rows = SCREEN_ROWS;  // the size the windows were laid out for
};

class LayoutWindows {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  LayoutWindows(Layout& layout, Platform& platform, ProgramState& program, Settings& settings, Popups& popups,
                Waiter& wait_loop)
      : layout(layout),
        platform(platform),
        program(program),
        settings(settings),
        popups(popups),
        wait_loop(wait_loop) {}
  // The text colours of output window n: MAIN for window 0, STREAM for the others.
  Attr main_attr(int n);
  // n when it names an output window that is open, else 0 (the command window).
  int output_window_number(int n);
  // The screen window of output window n (as output_window_number picks it).
  WindowId output_window(int n);
  // Builds the status row, the typing window and output window 0.
  void set_up();
  // Opens output window n with a fresh record and line store; 1 when it cannot
  // be had, or is open already. Windows 1-9 are the streams' of our own TNC.
  int open_output_window(int n);
  // Whether output windows beyond the command window may be opened: with the
  // TNC of our own, one for each stream.
  bool has_streams();
  // Text came into output window n: marked unseen unless it is shown.
  void text_into(int n);
  // The output window shown, the one the keyboard commands act on.
  int shown_window() { return output_window_number(layout.current_window); }
  // The record of output window n, and the highest window opened.
  const WindowRecord& record(int n) const { return layout.records[n]; }
  int top_window() const { return layout.top_window; }
  // Makes output window n the current one, in front, and redraws the version bar.
  void select_window(int n);
  // Redraws the version bar, its colours swapped while autobaud mode is on;
  // while links stand, the windows' marks in its place.
  void initbar(int n);
  // Writes the port, what kind of line it is and the TNC mode into the port window.
  void show_port_status();
  // Redraws the clock when the second has changed, the date when the hour has;
  // first follows a change of the screen's size.
  void updateclock();
  // Lays the windows out again when the screen's size has changed, and shows
  // the last lines of the line store in the output window; true when it did.
  bool follow_screen_size();
  // Where the layout stands now (see layout_places).
  const LayoutPlaces& places() const { return layout.places; }
  // The output window's text drawn again from the line store: its last lines,
  // as many as fill the window, broken as received text is.
  void redraw_output_window(int n);
  // Gives back the line store of output window n.
  void free_line_store(int n);
  // Moves the cursor of w to the start of the next row.
  void new_line(WindowId w);
  // The time of day as HH:MM:SS into buffer (at least 9 bytes).
  void time_string(char* buffer);
  // The date as "DD Mon YYYY" into buffer (at least 12 bytes).
  void date_string(char* buffer);
  // The "too many windows" pop-up, for a window that could not be had.
  void window_error_notice();
  // Closes every layout window, newest first, as the exit does.
  void close_layout();

 private:
  void tick_clock();  // updateclock's drawing

  Layout& layout;
  Platform& platform;
  ProgramState& program;
  Settings& settings;
  Popups& popups;
  Waiter& wait_loop;
};
