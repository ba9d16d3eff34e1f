// The title screen, help and information windows, the small notices, and the
// shared key waits.
#pragma once
#include <initializer_list>
#include <string_view>

#include "kit/screen.h"

class LayoutWindows;
class Popups;
class Waiter;
struct Platform;
struct ProgramState;
struct Settings;

// Where a notice of `inside_rows` rows for a text of text_width characters goes:
// the width rounded up to even, h half of it, columns 38 - h to 42 + h.
Rect notice_rect(int text_width, int top, int inside_rows);

class Notices {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Notices(bool& echo_on, Platform& platform, ProgramState& program, Settings& settings, Popups& popups,
          Waiter& wait_loop, LayoutWindows& windows)
      : echo_on(echo_on),
        platform(platform),
        program(program),
        settings(settings),
        popups(popups),
        wait_loop(wait_loop),
        windows(windows) {}
  // The title screen with the banner, until a key.
  void title_screen();
  // F1: the command listing, until a key.
  void show_help();
  // ALT-I: the program information, until a key.
  void show_info();
  // ALT-E: flips local echo and says which it is now, for a moment.
  void toggle_echo();
  // ALT-M: the free memory in a notice, until a key.
  void show_free_memory();
  // get_key_idle (the idle routine, the clock, keeps running), giving the key's
  // first byte: 0 for a two-byte key.
  int wait_key();
  // The message and "press any key to continue....", on the console or in a notice.
  void press_any_key(std::string_view message);
  // In trace mode (-d), announces a start-up step and waits for a key.
  void trace_pause(std::string_view message);
  // Double-line box on the plain screen, 1-based coordinates.
  void draw_box(int top, int left, int bottom, int right);
  // A framed notice of a few centred lines that closes by itself after `ticks`;
  // on the console, the lines are printed.
  void timed_notice(std::initializer_list<std::string_view> lines, int ticks);

 private:
  // The full-screen framed window of help and information.
  OwnedWindow full_screen_window(const char* title);

  bool& echo_on;
  Platform& platform;
  ProgramState& program;
  Settings& settings;
  Popups& popups;
  Waiter& wait_loop;
  LayoutWindows& windows;
};
