// The fixed layout: output window over rows 0-19, the status row (port window,
// version bar, clock) and the local typing window, and the record each output
// window keeps.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "kit/screen.h"

class Popups;
class Waiter;
struct Layout;
struct Platform;
struct ProgramState;
struct Settings;

constexpr int CMDWIN = 0;
constexpr int MAX_OUTPUT_WINDOWS = 1;
constexpr int LINE_CHARS = 80;

// The line store: CAPBUFF lines of up to 80 characters, oldest first. Kept as a
// ring so that dropping the oldest line when full costs nothing.
class LineStore {
 public:
  // False when the memory cannot be had; the store is then empty.
  bool allocate(int capacity);
  void release();
  int capacity() const { return capacity_; }
  // Line i, 0 the oldest slot; i == current line is the one being filled.
  char* line(int i) { return slots_[(first_ + i) % capacity_].text; }
  const char* line(int i) const { return slots_[(first_ + i) % capacity_].text; }
  // Drops the oldest line; the freed slot becomes the last one, emptied.
  void drop_oldest();

 private:
  struct Slot {
    char text[LINE_CHARS + 1];
  };
  std::vector<Slot> slots_;
  int capacity_ = 0;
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
  // Builds the status row, the typing window and output window 0; always 0.
  int setupwin();
  // Opens output window n with a fresh record and line store; 1 when it cannot be had.
  int open_output_window(int n);
  // Makes output window n the current one, in front, and redraws the version bar.
  void select_window(int n);
  // Redraws the version bar, its colours swapped while autobaud mode is on.
  void initbar(int n);
  // Writes the port, what kind of line it is and the TNC mode into the port window.
  void show_port_status();
  // Redraws the clock when the second has changed, the date when the hour has.
  void updateclock();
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
  Layout& layout;
  Platform& platform;
  ProgramState& program;
  Settings& settings;
  Popups& popups;
  Waiter& wait_loop;
};
