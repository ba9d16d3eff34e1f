#include "platform/ncurses_screen.h"

#define NCURSES_NOMACROS
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <ncursesw/panel.h>
#include <ncursesw/term.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "kit/cp437.h"
#include "kit/word_wrap.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

// The live screen's terminal, for the crash handler: what it writes to put
// the terminal back (attributes off, cursor shown, the normal screen, mouse
// reports off) is worked out at take-over, as curses cannot be called from a
// signal handler.
volatile sig_atomic_t live = 0;
int live_fd = -1;
termios live_modes;
bool live_modes_saved = false;
volatile sig_atomic_t live_mouse = 0;  // mouse reporting is on

// xterm's click reports (1000) in the SGR form (1006), which holds any column
// and tells presses from releases.
constexpr char MOUSE_ON[] = "\x1b[?1000h\x1b[?1006h";
constexpr char MOUSE_OFF[] = "\x1b[?1006l\x1b[?1000l";
// Meta sends ESC before the key (metaSendsEscape, 1036), as ALT keys are read
// here; the terminal's own setting is saved first and restored when the
// terminal is given back (XTSAVE, XTRESTORE), not just switched off.
constexpr char META_ESCAPE_ON[] = "\x1b[?1036s\x1b[?1036h";
constexpr char META_ESCAPE_BACK[] = "\x1b[?1036r";

void write_all(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    n -= static_cast<size_t>(done);
  }
}

// The terminal type declares mouse reports: the counterpart of a mouse driver.
bool terminal_has_mouse() {
  const char* kmous = tigetstr("kmous");
  return kmous != nullptr && kmous != reinterpret_cast<char*>(-1) && *kmous != '\0';
}

char reset_bytes[256];
size_t reset_length = 0;

int put_reset_byte(int c) {
  if (reset_length < sizeof reset_bytes) reset_bytes[reset_length++] = static_cast<char>(c);
  return c;
}

// The terminal's own string for capability cap (its padding worked out), appended.
void add_reset(const char* cap) {
  char* s = tigetstr(cap);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  tputs(s, 1, put_reset_byte);
}

bool utf8_locale() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// The terminal speaks the locale's character set: a UTF-8 sequence sent to a
// terminal that is not in UTF-8 holds bytes it may take for C1 controls.
bool take_locale() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");  // numbers in files and to the TNC stay as they are
  return utf8_locale();
}

// PC palette order to curses order.
constexpr int CURSES_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void define_pair(int pair, int fg, int bg) {
  if (init_extended_pair(pair, fg, bg) == ERR) init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
}

// The curses cell of a byte in a look: its PC glyph, or on a terminal that
// is not in UTF-8 printable ASCII, the line-drawing set, or nothing else
// that is safe to send.
void make_glyph(uint8_t byte, unsigned attrs, int pair, bool utf8, cchar_t& cell) {
  wchar_t glyph[2] = {static_cast<wchar_t>(cp437_glyph(byte)), L'\0'};
  if (!utf8) {
    if (char line = cp437_line_drawing(byte)) {
      glyph[0] = static_cast<wchar_t>(line);
      attrs |= A_ALTCHARSET;
    } else {
      glyph[0] = static_cast<wchar_t>(cp437_ascii(byte));
    }
  }
  setcchar(&cell, glyph, attrs, 0, &pair);
}

}  // namespace

struct NcursesScreen::Pane {
  Pane(int rows, int cols, int top, int left) : win(newwin(rows, cols, top, left)), rows(rows), cols(cols) {
    if (win) panel = new_panel(win);
  }
  ~Pane() {
    if (panel) del_panel(panel);
    if (win) delwin(win);
  }
  WINDOW* win;
  PANEL* panel = nullptr;
  int rows, cols;
};

// Received text comes in one attribute for long stretches: its cells are
// made once, not with a setcchar (a wcslen and a wcwidth) for every byte of
// every frame.
struct NcursesScreen::Glyphs {
  int attr = -1;
  std::bitset<256> made;
  std::array<cchar_t, 256> cells;
};

std::unique_ptr<NcursesScreen> NcursesScreen::create(FILE* out, FILE* in, const char* term,
                                                     const termios* shell_modes) {
  bool utf8 = take_locale();
  int fd = fileno(out);
  termios modes;
  bool have_modes = tcgetattr(fd, &modes) == 0;
  // Curses takes the modes it finds for the shell's, and gives them back when
  // the program is stopped: they must be the shell's, not the keyboard's.
  if (have_modes && shell_modes) tcsetattr(fd, TCSANOW, shell_modes);

  // Ours before newterm, so that curses leaves SIGWINCH to us.
  watch_resize();

  use_tioctl(TRUE);
  SCREEN* sp = newterm(term, out, in);
  if (!sp) {
    if (have_modes && shell_modes) tcsetattr(fd, TCSANOW, &modes);
    unwatch_resize();
    return nullptr;
  }
  set_term(sp);
  live = 0;
  reset_length = 0;
  put_reset_byte('\x18');  // CAN: ends an escape sequence the crash cut short
  for (const char* cap : {"sgr0", "cnorm", "rmcup"}) add_reset(cap);
  const bool meta_escape = xterm_like(term ? term : terminal_type());
  if (meta_escape)
    for (const char* c = META_ESCAPE_BACK; *c; ++c) put_reset_byte(*c);
  raw();
  noecho();
  nonl();
  if (have_modes && shell_modes) {
    // The keyboard's modes are the program's, also after a stop.
    tcsetattr(fd, TCSANOW, &modes);
    def_prog_mode();
  }
  typeahead(-1);  // keys are read elsewhere: never hold an update back for them
  // Received text scrolls the output window a row at a time: let the terminal
  // move the rows (a scrolling region) rather than have every row sent again.
  idlok(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // Until a screen has once been left and resumed, curses writes out what it
  // has at every cursor movement: a system call per row of received text.
  // One round trip now makes every update a single write.
  endwin();
  doupdate();

  live_fd = fd;
  live_modes = modes;
  live_modes_saved = have_modes;
  live = 1;
  auto s = std::make_unique<NcursesScreen>(Token{}, sp, fd, have_modes ? &modes : nullptr);
  s->utf8_ = utf8;
  s->mouse_present_ = terminal_has_mouse();
  s->set_up_colours();
  s->meta_escape_ = meta_escape;
  s->send_meta_escape(true);
  return s;
}

NcursesScreen::NcursesScreen(Token, screen* sp, int fd, const termios* modes)
    : sp_(sp), fd_(fd), have_modes_(modes != nullptr), panes_(MAX_WINDOWS), glyphs_(std::make_unique<Glyphs>()) {
  if (modes) modes_ = *modes;
}

NcursesScreen::~NcursesScreen() {
  if (mouse_on_) send_mouse_mode(false);
  send_meta_escape(false);
  panes_.clear();
  set_term(sp_);
  endwin();
  delscreen(sp_);
  live = 0;
  if (have_modes_) tcsetattr(fd_, TCSADRAIN, &modes_);
  unwatch_resize();
}

void NcursesScreen::release_after_crash() {
  if (!live) return;
  live = 0;
  // The crash may have come in the middle of an update: whatever escape
  // sequence was half written, the reset bytes start afresh after it.
  size_t done = 0;
  while (done < reset_length) {
    ssize_t n = write(live_fd, reset_bytes + done, reset_length - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (live_mouse) write_all(live_fd, MOUSE_OFF, sizeof MOUSE_OFF - 1);
  if (live_modes_saved) tcsetattr(live_fd, TCSANOW, &live_modes);
}

void NcursesScreen::forget_glyphs() { glyphs_->attr = -1; }

void NcursesScreen::set_up_colours() {
  forget_glyphs();
  pair_colours_.fill(-1);
  for (int a = 0; a < 256; ++a) {
    int fg = a & 15, bg = a >> 4;
    looks_[a] = Look{static_cast<unsigned>((bg ? A_REVERSE : A_NORMAL) | (fg & 8 ? A_BOLD : A_NORMAL)), 0};
  }
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS > 256) {
    // All 256 PC attributes, bright backgrounds included; pair 0 (the
    // terminal's own colours) is never used.
    for (int a = 0; a < 256; ++a) {
      int fg = a & 15, bg = a >> 4;
      int cfg = CURSES_COLOUR[fg & 7] + (fg & 8), cbg = CURSES_COLOUR[bg & 7] + (bg & 8);
      define_pair(a + 1, cfg, cbg);
      looks_[a] = Look{A_NORMAL, a + 1};
      pair_colours_[a] = cfg + 256 * cbg;
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // Bright foregrounds by bold, bright backgrounds lose their brightness.
    // With only 64 pairs, pair 0 being the terminal's own colours, light grey
    // on black is drawn as black on light grey reversed.
    bool spare = COLOR_PAIRS > 64;
    for (int a = 0; a < 256; ++a) {
      int fg = CURSES_COLOUR[a & 7], bg = CURSES_COLOUR[(a >> 4) & 7];
      unsigned attrs = a & 8 ? A_BOLD : A_NORMAL;
      int pair = bg * 8 + fg;
      if (spare) {
        ++pair;
      } else if (pair == COLOR_WHITE) {
        pair = COLOR_WHITE * 8;
        attrs |= A_REVERSE;
        std::swap(fg, bg);
      } else if (pair == 0) {
        pair = COLOR_WHITE;
      }
      define_pair(pair, fg, bg);
      looks_[a] = Look{attrs, pair};
      pair_colours_[a] = fg + 256 * bg;
    }
  }
  paint_background(0);
}

void NcursesScreen::paint_background(int attr) {
  cchar_t blank;
  wchar_t space[2] = {L' ', L'\0'};
  setcchar(&blank, space, looks_[attr].attrs, 0, &looks_[attr].pair);
  wbkgrnd(stdscr, &blank);
  werase(stdscr);
}

// Curses puts the terminal back in pair 0 without attributes at the end of
// every update. Text drawn in pair 0 then needs no attribute change before or
// after it, and its blanks are written over rather than stepped across: one
// received byte costs about one byte to the terminal.
void NcursesScreen::rest_in(int attr) {
  const Look& look = looks_[attr];
  if (look.attrs != A_NORMAL || pair_colours_[attr] < 0) return;
  if (assume_default_colors(pair_colours_[attr] & 255, pair_colours_[attr] >> 8) == ERR) return;
  resting_ = attr;
  resting_pair_ = look.pair;
  looks_[attr].pair = 0;
  forget_glyphs();
}

void NcursesScreen::set_resting_attr(Attr attr) {
  if (attr == resting_) return;
  if (resting_ >= 0) looks_[resting_].pair = resting_pair_;
  resting_ = -1;
  forget_glyphs();
  rest_in(attr);
  // Rows scrolled in come up in the background's colours: the resting ones
  // need no change of attribute around the scroll.
  paint_background(resting_ >= 0 ? resting_ : 0);
  // Cells already on the terminal may have changed their pair's meaning.
  for (WindowId w : stack()) model(w)->damage_all();
  clearok(curscr, TRUE);
  changed_ = true;
}

void NcursesScreen::make_pane(WindowId w) {
  if (too_small_) return;  // made when the terminal is large enough again
  const WindowModel* m = model(w);
  const Rect& r = m->rect();
  int rows = std::min(m->height(), LINES - r.top);
  int cols = std::min(m->width(), COLS - r.left);
  panes_[w].reset();
  if (rows <= 0 || cols <= 0) return;  // off a shrunken terminal
  panes_[w] = std::make_unique<Pane>(rows, cols, r.top, r.left);
  model(w)->damage_all();
  paint(w);
}

void NcursesScreen::paint(WindowId w) {
  Pane* p = panes_[w].get();
  WindowModel* m = model(w);
  WindowModel::Damage d = m->take_damage();
  if (!p || !p->win || d.empty()) return;
  if (d.scrolled > 0) {
    if (p->rows < m->height() || p->cols < m->width()) {
      // Cut off by a shrunken terminal: rows would come up from outside the pane.
      d = WindowModel::Damage{0, 0, m->width() - 1, m->height() - 1};
    } else {
      // The rows move in curses too, so that only what is new is drawn anew.
      scrollok(p->win, TRUE);
      wscrl(p->win, d.scrolled);
      scrollok(p->win, FALSE);
    }
  }
  if (d.left > d.right) return;
  int right = std::min(d.right, p->cols - 1);
  int bottom = std::min(d.bottom, p->rows - 1);
  cchar_t row[SCREEN_COLS];
  Glyphs& g = *glyphs_;
  for (int y = d.top; y <= bottom; ++y) {
    int n = 0;
    for (int x = d.left; x <= right; ++x, ++n) {
      const Cell& c = m->cell(x, y);
      if (c.attr != g.attr) {
        g.attr = c.attr;
        g.made.reset();
      }
      if (!g.made[c.byte]) {
        make_glyph(c.byte, looks_[c.attr].attrs, looks_[c.attr].pair, utf8_, g.cells[c.byte]);
        g.made.set(c.byte);
      }
      row[n] = g.cells[c.byte];
    }
    if (n > 0) mvwadd_wchnstr(p->win, y, d.left, row, n);
  }
}

void NcursesScreen::shown_on_top(WindowId w) {
  if (panes_[w])
    top_panel(panes_[w]->panel);
  else
    make_pane(w);
}

void NcursesScreen::closing(WindowId w) { panes_[w].reset(); }

void NcursesScreen::place_cursor() {
  WindowId w = cursor_window();
  int visibility = 0;
  if (w != NO_WINDOW && shape() != CursorShape::HIDDEN) visibility = shape() == CursorShape::BLOCK ? 2 : 1;
  if (visibility != cursor_visibility_) {
    if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
    cursor_visibility_ = visibility;
  }
  if (!visibility) return;
  const WindowModel* m = model(w);
  int y = m->rect().top + m->inset() + m->cursor_row();
  int x = m->rect().left + m->inset() + m->cursor_col();
  if (y < LINES && x < COLS) {
    leaveok(newscr, FALSE);
    wmove(newscr, y, x);
  }
}

void NcursesScreen::flush() {
  if (take_resize()) follow_resize();
  if (too_small_) {
    // What changes meanwhile stays in the models, to be drawn when it fits.
    changed_ = false;
    return;
  }
  if (!changed_) return;
  for (WindowId w : stack()) paint(w);
  update_panels();
  place_cursor();
  doupdate();
  changed_ = false;
}

void NcursesScreen::redraw_all() {
  // Resized while another had the terminal (a child, the shell while we were
  // stopped): the signal went to the group in front, not to us.
  take_resize();
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && (ws.ws_row != LINES || ws.ws_col != COLS)) follow_resize();
  for (WindowId w : stack()) model(w)->damage_all();
  clearok(curscr, TRUE);
  changed_ = true;
  if (too_small_) show_too_small();
  flush();
  if (mouse_on_) send_mouse_mode(true);  // back from a child that may have reset it
  send_meta_escape(true);
}

void NcursesScreen::suspend() {
  flush();
  if (mouse_on_) send_mouse_mode(false);
  send_meta_escape(false);
  endwin();
  cursor_visibility_ = -1;
}

void NcursesScreen::send_mouse_mode(bool on) {
  live_mouse = on;
  if (on)
    write_all(fd_, MOUSE_ON, sizeof MOUSE_ON - 1);
  else
    write_all(fd_, MOUSE_OFF, sizeof MOUSE_OFF - 1);
}

void NcursesScreen::send_meta_escape(bool on) {
  // Saved once a take-over, restored once: a second save would keep our own
  // setting in place of the terminal's.
  if (!meta_escape_ || on == meta_escape_on_) return;
  meta_escape_on_ = on;
  if (on)
    write_all(fd_, META_ESCAPE_ON, sizeof META_ESCAPE_ON - 1);
  else
    write_all(fd_, META_ESCAPE_BACK, sizeof META_ESCAPE_BACK - 1);
}

void NcursesScreen::set_mouse_reporting(bool on) {
  if (!mouse_present_ || on == mouse_on_) return;
  mouse_on_ = on;
  flush();  // what curses holds goes out first, so the mode is not cut into it
  send_mouse_mode(on);
}

void NcursesScreen::follow_resize() {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  // Curses would stretch full-screen windows to the new size: build them
  // again at their own places instead.
  for (auto& p : panes_) p.reset();
  resize_term(ws.ws_row, ws.ws_col);
  // Cut off, the layout would hide the typing row without a word: say so
  // instead, and draw it all again once it fits.
  too_small_ = ws.ws_col < SCREEN_COLS || ws.ws_row < SCREEN_ROWS;
  if (too_small_) {
    show_too_small();
    return;
  }
  werase(stdscr);
  wnoutrefresh(stdscr);
  for (WindowId w : stack()) make_pane(w);
  clearok(curscr, TRUE);
  changed_ = true;
}

void NcursesScreen::show_too_small() {
  WordWrap wrap(COLS);
  std::string text;
  wrap.feed(too_small_message(COLS, LINES), text);
  wrap.finish(text);
  // A word wider than the terminal goes on in the next row.
  std::vector<std::string> rows;
  const size_t width = static_cast<size_t>(std::max(COLS, 1));
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    do {
      rows.push_back(line.substr(0, width));
      line.erase(0, std::min(line.size(), width));
    } while (!line.empty());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  werase(stdscr);
  for (int row = 0; row < LINES && row < static_cast<int>(rows.size()); ++row)
    mvwaddnstr(stdscr, row, 0, rows[static_cast<size_t>(row)].c_str(), static_cast<int>(width));
  curs_set(0);
  cursor_visibility_ = 0;
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  update_panels();
  doupdate();
}
