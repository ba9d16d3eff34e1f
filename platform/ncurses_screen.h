// The window kit on a terminal: every window an ncurses panel, painted from
// its WindowModel, every byte drawn as its PC glyph. Frames that change only
// uncovered windows are written to the terminal directly.
#pragma once
#include <termios.h>

#include <array>
#include <bitset>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "kit/model_screen.h"

struct _win_st;
struct panel;
struct screen;

class NcursesScreen : public ModelScreen {
  struct Token {};

 public:
  // Takes over the terminal written through `out` and read through `in`, of
  // type `term` (nullptr: $TERM): raw, no echo, no keypad (keys are read
  // elsewhere), black background. nullptr when curses cannot start on it.
  // shell_modes: the modes to give the terminal while the program is stopped
  // (SIGTSTP), when they are not the ones found (a keyboard has changed them).
  static std::unique_ptr<NcursesScreen> create(FILE* out, FILE* in, const char* term = nullptr,
                                               const termios* shell_modes = nullptr);
  // From a crash signal handler: puts the terminal of the live screen back.
  static void release_after_crash();

  NcursesScreen(Token, screen* sp, int fd, const termios* modes);  // through create()
  ~NcursesScreen() override;  // gives the terminal back in the modes found
  NcursesScreen(const NcursesScreen&) = delete;
  NcursesScreen& operator=(const NcursesScreen&) = delete;

  void redraw_all() override;
  void flush() override;
  void suspend() override;
  void clear_suspended() override;
  bool mouse_present() const override { return mouse_present_; }
  void set_mouse_reporting(bool on) override;
  void set_resting_attr(Attr attr) override;
  void set_least_size(int cols, int rows) override;
  void follow_terminal_size() override;
  // Every frame through curses (false), as a reference for the direct ones.
  void set_direct_frames(bool on);

 protected:
  void shown_on_top(WindowId w) override;
  void closing(WindowId w) override;
  void placed(WindowId w) override;

 private:
  struct Pane;  // the visible part of one window
  struct Direct;  // the terminal's strings for frames drawn without curses
  struct Glyphs;  // the curses cells of one attribute's bytes, made as needed
  struct Look {
    unsigned attrs;
    int pair;
  };

  void set_up_colours();
  void rest_in(int attr);
  void paint_background(int attr);  // of the terminal beneath every window
  void make_pane(WindowId w);
  void paint(WindowId w);
  void paint(WindowId w, const WindowModel::Damage& d);
  // Where the cursor is to be shown, and how (curs_set's 0, 1 or 2).
  struct CursorPlace {
    int visibility = 0;
    int row = -1, col = -1;
  };
  CursorPlace wanted_cursor() const;
  // Draws the frame straight to the terminal; false when it needs curses
  // (see the definition).
  bool direct_frame();
  // Window w's damage d can be drawn directly: nothing covers the window,
  // and a scroll of its rows moves nothing else.
  bool direct_allowed(WindowId w, const WindowModel::Damage& d) const;
  // Appends to out what draws window w's damage d on the terminal.
  void draw_direct(WindowId w, const WindowModel::Damage& d, std::string& out);
  // The same for the cell at x, y of m, at row, col of the terminal, that is
  // a character, a wide one's half, or a glyph with a mark.
  void draw_text_direct(const WindowModel& m, int x, int y, int row, int col, std::string& out);
  // The terminal's string that moves the cursor to row, col.
  std::string_view cup(int row, int col);
  // The terminal into attr's look, the cheapest way.
  void change_look(Attr attr, std::string& out);
  // The terminal's cursor to row, col, the cheapest way.
  void move_to(int row, int col, std::string& out);
  // What the terminal shows after a frame of curses': the windows, stacked.
  void remember_shown();
  // Before a frame of curses': the panes and curses' copy of the terminal
  // as the direct frames have left them.
  void catch_up_curses();
  // Before curses writes: the cursor where curses last left it.
  void cursor_to_curses();
  void forget_glyphs();  // after a look has changed
  void make_direct_looks();  // every attribute's terminal string, after the looks changed
  void place_cursor();
  void follow_resize();
  // The too-small notice on a terminal shrunk below the least size, in what space there is.
  void show_too_small();
  void send_mouse_mode(bool on);
  // Meta as ESC on an xterm-like terminal while the screen is ours, its own mode after.
  void send_meta_escape(bool on);

  screen* sp_;
  int fd_;
  termios modes_{};  // found at take-over
  bool have_modes_;
  bool utf8_ = true;
  std::array<Look, 256> looks_{};
  std::array<int, 256> pair_colours_{};  // each look's pair as foreground + 256 * background; -1 none
  int resting_ = -1;  // the attribute drawn in pair 0, which curses returns to after every update
  int resting_pair_ = 0;  // its own pair
  std::vector<std::unique_ptr<Pane>> panes_;
  std::unique_ptr<Glyphs> glyphs_;
  std::unique_ptr<Direct> direct_;  // null: every frame goes through curses
  std::bitset<MAX_WINDOWS> behind_;  // drawn directly since curses last painted them
  bool curses_frame_ = true;  // the next frame is curses' (the stack or the looks changed)
  int believed_row_ = -1, believed_col_ = -1;  // the cursor where curses left it; -1 unknown
  int cursor_row_ = -1, cursor_col_ = -1;  // the terminal's cursor; -1 unknown
  int cursor_visibility_ = -1;  // as last set with curs_set; -1 unknown
  bool mouse_present_ = false;
  bool mouse_on_ = false;
  bool too_small_ = false;  // below the least size: the notice stands in for the windows
  bool meta_escape_ = false;     // the terminal is xterm-like: it takes mode 1036
  bool meta_escape_on_ = false;  // set by us now
};
