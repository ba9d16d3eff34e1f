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
#include <charconv>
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

// The curses cell of a character, or of a glyph with a mark on it; on a
// terminal not in UTF-8, a plain stand-in.
void make_text_cell(const Cell& c, unsigned attrs, int pair, bool utf8, cchar_t& cell) {
  if (!utf8) {
    if (c.kind == CELL_TEXT) {
      wchar_t plain[2] = {L'?', L'\0'};
      setcchar(&cell, plain, attrs, 0, &pair);
    } else {
      make_glyph(c.byte, attrs, pair, false, cell);
    }
    return;
  }
  const char32_t base = c.kind == CELL_TEXT ? c.code : cp437_glyph(c.byte);
  wchar_t text[3] = {static_cast<wchar_t>(base), static_cast<wchar_t>(c.mark), L'\0'};
  setcchar(&cell, text, attrs, 0, &pair);
}

// What the terminal shows in a cell, to compare against: a plain glyph as
// byte | attr << 8, anything else with its kind, character and mark beside.
int64_t shown_key(const Cell& c) {
  if (c.plain()) return c.byte | c.attr << 8;
  const int64_t base = c.kind == CELL_TEXT ? c.code : c.byte;
  return int64_t{1} << 62 | int64_t{c.kind} << 58 | int64_t{c.attr} << 50 | int64_t{c.mark} << 25 | base;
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
  std::vector<cchar_t> row;  // a row of cells for curses, as wide as the terminal

  // The curses cell of byte in attribute a's look.
  const cchar_t& cell(uint8_t byte, int a, const Look& look, bool utf8) {
    if (a != attr) {
      attr = a;
      made.reset();
    }
    if (!made[byte]) {
      make_glyph(byte, look.attrs, look.pair, utf8, cells[byte]);
      made.set(byte);
    }
    return cells[byte];
  }
};

// A frame of received text costs curses far more than the text: the panels
// are merged, every touched row compared and the moves worked out anew. Where
// only windows that nothing covers have changed, the frame is drawn here from
// the models against a copy of what the terminal shows, the cursor and the
// attributes tracked as it goes. Curses' panes and its copy of the terminal
// are brought up to date only when it draws again, for anything else (the
// stack, the looks, a resize, a cursor shape).
struct NcursesScreen::Direct {
  const char* cup;
  const char* csr;
  const char* sc;
  const char* rc;
  const char* sgr0;
  const char* ind;
  const char* ech;  // may be missing
  bool ansi_cup = false;  // cup is the ANSI one
  char move[32];
  std::array<std::string, 256> looks;  // each attribute's look from no attributes
  std::bitset<256> resting;  // drawn with no attributes at all (pair 0)
  std::bitset<256> colours_only;  // a look of colours and no attributes
  std::array<std::string, 256> setaf, setab;  // each colour
  std::string rest;  // from anything to no attributes in pair 0
  bool bce = false;  // erased cells take the background colour in use
  std::array<std::string, 256> glyphs;  // each byte's PC glyph in UTF-8
  std::string out;
  int look = -1;  // the attribute the terminal is in; -1 none (pair 0), as curses leaves it
  bool looks_made = false;
  // What the terminal shows, a cell a byte and its attribute (byte | attr << 8,
  // -1 not known), so that only what changed is sent. Made again from the
  // windows after every frame of curses'.
  std::vector<int64_t> shown;
  int shown_cols = 0;
  bool shown_valid = false;
  int64_t& at(int row, int col) { return shown[static_cast<size_t>(row * shown_cols + col)]; }

  // The scrolling region's string, the two in use worked out once.
  const std::string& region(int top, int bottom) {
    for (Region& k : regions)
      if (k.top == top && k.bottom == bottom) return k.text;
    Region& k = regions[next_region];
    next_region ^= 1;
    k = Region{top, bottom, tiparm(csr, top, bottom)};
    return k.text;
  }
  // The string that erases n cells, each n worked out once.
  const std::string& erase(int n) {
    if (erases.size() <= static_cast<size_t>(n)) erases.resize(static_cast<size_t>(n) + 1);
    std::string& text = erases[static_cast<size_t>(n)];
    if (text.empty()) text = tiparm(ech, n);
    return text;
  }
  struct Region {
    int top = -1, bottom = -1;
    std::string text;
  };
  std::array<Region, 2> regions;
  int next_region = 0;
  std::vector<std::string> erases;
};

namespace {
const char* capability(const char* name) {
  char* s = tigetstr(name);
  return s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0' ? nullptr : s;
}
}  // namespace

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
  if (COLS >= s->least_cols() && LINES >= s->least_rows()) s->set_screen_size(COLS, LINES);
  s->utf8_ = utf8;
  s->mouse_present_ = terminal_has_mouse();
  s->set_up_colours();
  s->meta_escape_ = meta_escape;
  s->send_meta_escape(true);
  s->set_direct_frames(true);
  return s;
}

NcursesScreen::NcursesScreen(Token, screen* sp, int fd, const termios* modes)
    : sp_(sp), fd_(fd), have_modes_(modes != nullptr), panes_(MAX_WINDOWS), glyphs_(std::make_unique<Glyphs>()) {
  if (modes) modes_ = *modes;
}

NcursesScreen::~NcursesScreen() {
  cursor_to_curses();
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

void NcursesScreen::forget_glyphs() {
  glyphs_->attr = -1;
  curses_frame_ = true;
  if (direct_) direct_->looks_made = false;
}

void NcursesScreen::make_direct_looks() {
  // Whatever a look is in curses, here it is the same attributes and colours.
  Direct& d = *direct_;
  d.looks_made = true;
  const char* bold = capability("bold");
  const char* rev = capability("rev");
  const char* setaf = capability("setaf");
  const char* setab = capability("setab");
  for (int a = 0; a < 256; ++a) {
    const Look& look = looks_[a];
    std::string& s = d.looks[a];
    s = d.sgr0;
    if (look.attrs & A_BOLD && bold) s += bold;
    if (look.attrs & A_REVERSE && rev) s += rev;
    // Pair 0 stands for the resting attribute's colours, which curses sends.
    d.colours_only[a] = false;
    if ((look.pair != 0 || a == resting_) && setaf && setab && pair_colours_[a] >= 0) {
      s += tiparm(setaf, pair_colours_[a] & 255);
      s += tiparm(setab, pair_colours_[a] >> 8);
      d.colours_only[a] = look.attrs == A_NORMAL;
    }
    d.resting[a] = look.attrs == A_NORMAL && look.pair == 0;
  }
  for (int c = 0; c < 256; ++c) {
    d.setaf[c] = setaf && setab ? tiparm(setaf, c) : "";
    d.setab[c] = setaf && setab ? tiparm(setab, c) : "";
  }
  // Where curses leaves the terminal after an update: no attributes, pair 0.
  d.rest = resting_ >= 0 ? d.looks[resting_] : std::string(d.sgr0);
}

void NcursesScreen::set_direct_frames(bool on) {
  direct_.reset();
  curses_frame_ = true;
  // Only in UTF-8: the line-drawing set would need its own shifts tracked.
  if (!on || !utf8_) return;
  auto d = std::make_unique<Direct>();
  d->cup = capability("cup");
  d->csr = capability("csr");
  d->sc = capability("sc");
  d->rc = capability("rc");
  d->sgr0 = capability("sgr0");
  d->ind = capability("ind");
  if (!d->cup || !d->csr || !d->sc || !d->rc || !d->sgr0 || !d->ind) return;
  d->ech = capability("ech");
  d->ansi_cup = std::strcmp(d->cup, "\x1b[%i%p1%d;%p2%dH") == 0;
  d->bce = tigetflag("bce") > 0;
  for (int b = 0; b < 256; ++b) append_utf8(d->glyphs[b], cp437_glyph(static_cast<uint8_t>(b)));
  direct_ = std::move(d);
}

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
  curses_frame_ = true;
  panes_[w] = std::make_unique<Pane>(rows, cols, r.top, r.left);
  model(w)->damage_all();
  paint(w);
}

void NcursesScreen::paint(WindowId w) { paint(w, model(w)->take_damage()); }

void NcursesScreen::paint(WindowId w, const WindowModel::Damage& damage) {
  Pane* p = panes_[w].get();
  WindowModel* m = model(w);
  WindowModel::Damage d = damage;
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
  std::vector<cchar_t>& row = glyphs_->row;
  if (row.size() < static_cast<size_t>(p->cols)) row.resize(static_cast<size_t>(p->cols));
  for (int y = d.top; y <= bottom; ++y) {
    int n = 0;
    int left = d.left;
    // A wide character's right half is drawn with its left.
    if (left > 0 && m->cell(left, y).kind == CELL_WIDE_TAIL) --left;
    for (int x = left; x <= right; ++x) {
      const Cell& c = m->cell(x, y);
      if (c.plain()) {
        row[n++] = glyphs_->cell(c.byte, c.attr, looks_[c.attr], utf8_);
      } else if (c.kind == CELL_WIDE_TAIL) {
        // In UTF-8 curses gives the wide one both columns.
        if (!utf8_) row[n++] = glyphs_->cell(' ', c.attr, looks_[c.attr], utf8_);
      } else {
        make_text_cell(c, looks_[c.attr].attrs, looks_[c.attr].pair, utf8_, row[n++]);
      }
    }
    if (n > 0) mvwadd_wchnstr(p->win, y, left, row.data(), n);
  }
}

NcursesScreen::CursorPlace NcursesScreen::wanted_cursor() const {
  CursorPlace place;
  const WindowId w = cursor_window();
  if (w == NO_WINDOW || shape() == CursorShape::HIDDEN) return place;
  place.visibility = shape() == CursorShape::BLOCK ? 2 : 1;
  const WindowModel* m = model(w);
  place.row = m->rect().top + m->inset() + m->cursor_row();
  place.col = m->rect().left + m->inset() + m->cursor_col();
  return place;
}

bool NcursesScreen::direct_allowed(WindowId w, const WindowModel::Damage& d) const {
  const Pane* p = panes_[w].get();
  const WindowModel* m = model(w);
  const Rect& r = m->rect();
  if (!p || !p->win || p->rows != m->height() || p->cols != m->width()) return false;  // cut off
  auto meets = [](const Rect& a, const Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
  };
  const std::vector<WindowId>& s = stack();
  auto at = std::find(s.begin(), s.end(), w);
  for (auto above = at + 1; above != s.end(); ++above)
    if (meets(model(*above)->rect(), r)) return false;  // covered in part
  // The last cell of the terminal would scroll it.
  if (d.left <= d.right && r.top + d.bottom >= LINES - 1 && r.left + d.right >= COLS - 1) return false;
  if (d.scrolled > 0) {
    // The terminal scrolls whole rows: beside the window they must hold only
    // the background, in the colours the terminal blanks with.
    if (r.left != 0) return false;
    if (r.right < COLS - 1) {
      if (resting_ < 0 || !direct_->bce) return false;
      const Rect beside{r.right + 1, r.top, COLS - 1, r.bottom};
      for (WindowId v : s)
        if (v != w && meets(model(v)->rect(), beside)) return false;
    }
  }
  return true;
}

void NcursesScreen::draw_direct(WindowId w, const WindowModel::Damage& damage, std::string& out) {
  Direct& t = *direct_;
  const WindowModel* m = model(w);
  const Rect& r = m->rect();
  WindowModel::Damage d = damage;
  if (d.scrolled >= m->height()) {
    d = WindowModel::Damage{0, 0, m->width() - 1, m->height() - 1};
  } else if (d.scrolled > 0) {
    // Blank rows come up in the colours of pair 0, as curses' copies have them.
    if (t.look >= 0) out += t.rest;
    t.look = -1;
    out += t.region(r.top, r.bottom);
    out += cup(r.bottom, r.left);
    for (int i = 0; i < d.scrolled; ++i) out += t.ind;
    out += t.region(0, LINES - 1);
    cursor_row_ = cursor_col_ = -1;  // homed, or not, by the region's change
    const int n = d.scrolled, width = t.shown_cols;
    auto row_at = [&](int row) { return t.shown.begin() + static_cast<ptrdiff_t>(row * width); };
    std::copy(row_at(r.top + n), row_at(r.bottom + 1), row_at(r.top));
    // Without background colour erase the blanks are the terminal's own colours.
    const int64_t blank = t.bce && resting_ >= 0 ? ' ' | resting_ << 8 : -1;
    std::fill(row_at(r.bottom + 1 - n), row_at(r.bottom + 1), blank);
  }
  if (d.left > d.right) return;
  const int right = std::min(d.right, m->width() - 1);
  for (int y = d.top; y <= d.bottom && y < m->height(); ++y) {
    const int row = r.top + y;
    for (int x = d.left; x <= right; ++x) {
      const int col = r.left + x;
      const Cell& c = m->cell(x, y);
      if (!c.plain()) {
        draw_text_direct(*m, x, y, row, col, out);
        continue;
      }
      const int64_t cell = c.byte | c.attr << 8;
      if (t.at(row, col) == cell) continue;
      // A long run of blanks is erased, in the background colour in use.
      int blanks = 0;
      if (c.byte == ' ' && t.ech && t.bce && looks_[c.attr].attrs == A_NORMAL)
        while (x + blanks <= right && m->cell(x + blanks, y).plain() && m->cell(x + blanks, y).byte == ' ' &&
               m->cell(x + blanks, y).attr == c.attr)
          ++blanks;
      move_to(row, col, out);
      change_look(c.attr, out);
      constexpr int ERASE_FROM = 8;  // blanks; fewer are cheaper written
      if (blanks >= ERASE_FROM) {
        out += t.erase(blanks);
        std::fill_n(&t.at(row, col), blanks, cell);
        x += blanks - 1;  // the cursor stays where it was
        continue;
      }
      t.at(row, col) = cell;
      out += t.glyphs[c.byte];
      cursor_row_ = row;
      cursor_col_ = col + 1 < COLS ? col + 1 : -1;  // at the margin the next move is unknown
      if (cursor_col_ < 0) cursor_row_ = -1;
    }
  }
}

void NcursesScreen::draw_text_direct(const WindowModel& m, int x, int y, int row, int col, std::string& out) {
  Direct& t = *direct_;
  const Cell& c = m.cell(x, y);
  if (c.kind == CELL_WIDE_TAIL) {
    // The right half alone cannot be written: its left half again, when
    // that was not drawn (and the half noted) just before.
    if (t.at(row, col) == shown_key(c) || x == 0) return;
    --x;
    --col;
  }
  const Cell& head = m.cell(x, y);
  const bool wide = x + 1 < m.width() && m.cell(x + 1, y).kind == CELL_WIDE_TAIL;
  if (t.at(row, col) == shown_key(head) && (!wide || t.at(row, col + 1) == shown_key(m.cell(x + 1, y)))) return;
  move_to(row, col, out);
  change_look(head.attr, out);
  append_utf8(out, head.kind == CELL_TEXT ? head.code : cp437_glyph(head.byte));
  if (head.mark) append_utf8(out, head.mark);
  t.at(row, col) = shown_key(head);
  if (wide && col + 1 < t.shown_cols) t.at(row, col + 1) = shown_key(m.cell(x + 1, y));
  const int next = col + (wide ? 2 : 1);
  cursor_row_ = next < COLS ? row : -1;
  cursor_col_ = next < COLS ? next : -1;  // at the margin the next move is unknown
}

std::string_view NcursesScreen::cup(int row, int col) {
  Direct& t = *direct_;
  if (!t.ansi_cup) return tiparm(t.cup, row, col);
  // The common form, without working the terminal's string out each time.
  char* p = t.move;
  *p++ = '\x1b';
  *p++ = '[';
  p = std::to_chars(p, t.move + sizeof t.move, row + 1).ptr;
  *p++ = ';';
  p = std::to_chars(p, t.move + sizeof t.move, col + 1).ptr;
  *p++ = 'H';
  return std::string_view(t.move, static_cast<size_t>(p - t.move));
}

void NcursesScreen::change_look(Attr attr, std::string& out) {
  Direct& t = *direct_;
  const int look = t.resting[attr] ? -1 : attr;
  if (look == t.look) return;
  // Between two looks of colours alone, only the colour that differs.
  const int from = t.look < 0 ? resting_ : t.look;
  if (from >= 0 && t.colours_only[from] && t.colours_only[attr]) {
    const int fg = pair_colours_[attr] & 255, bg = pair_colours_[attr] >> 8;
    if (fg != (pair_colours_[from] & 255)) out += t.setaf[fg];
    if (bg != pair_colours_[from] >> 8) out += t.setab[bg];
  } else {
    out += look < 0 ? t.rest : t.looks[attr];
  }
  t.look = look;
}

void NcursesScreen::move_to(int row, int col, std::string& out) {
  if (row == cursor_row_ && col == cursor_col_) return;
  Direct& t = *direct_;
  // A gap this short is cheaper written again than stepped over.
  constexpr int SHORT_GAP = 4;
  const int gap = col - cursor_col_;
  bool rewrite = row == cursor_row_ && gap > 0 && gap <= SHORT_GAP;
  for (int k = cursor_col_; rewrite && k < col; ++k) {
    const int64_t cell = t.at(row, k);
    rewrite = cell >= 0 && cell < 0x10000 && (t.resting[cell >> 8] ? -1 : cell >> 8) == t.look;
  }
  if (rewrite)
    for (int k = cursor_col_; k < col; ++k) out += t.glyphs[t.at(row, k) & 255];
  else
    out += cup(row, col);
  cursor_row_ = row;
  cursor_col_ = col;
}

void NcursesScreen::remember_shown() {
  Direct& t = *direct_;
  t.shown_cols = COLS;
  t.shown.assign(static_cast<size_t>(LINES * COLS), resting_ >= 0 ? ' ' | resting_ << 8 : -1);
  for (WindowId w : stack()) {
    const WindowModel* m = model(w);
    const Rect& r = m->rect();
    for (int y = 0; y < m->height() && r.top + y < LINES; ++y)
      for (int x = 0; x < m->width() && r.left + x < COLS; ++x) {
        const Cell& c = m->cell(x, y);
        t.at(r.top + y, r.left + x) = shown_key(c);
      }
  }
  t.shown_valid = true;
}

bool NcursesScreen::direct_frame() {
  if (!direct_ || curses_frame_) return false;
  const CursorPlace place = wanted_cursor();
  const int visibility = place.visibility, want_row = place.row, want_col = place.col;
  if (visibility != cursor_visibility_) return false;
  if (visibility && (want_row >= LINES || want_col >= COLS || believed_row_ < 0)) return false;
  for (WindowId w : stack()) {
    WindowModel::Damage d = model(w)->pending_damage();
    if (!d.empty() && !direct_allowed(w, d)) return false;
  }

  Direct& t = *direct_;
  if (!t.looks_made) make_direct_looks();
  if (!t.shown_valid || t.shown_cols != COLS || t.shown.size() != static_cast<size_t>(LINES * COLS)) return false;
  std::string& out = t.out;
  out.clear();
  // With the cursor hidden curses' idea of where it is cannot be known: the
  // terminal keeps it (and the attributes) across the frame.
  if (!visibility) out += t.sc;
  const int saved_row = cursor_row_, saved_col = cursor_col_;
  for (WindowId w : stack()) {
    WindowModel::Damage d = model(w)->take_damage();
    if (d.empty()) continue;
    draw_direct(w, d, out);
    behind_.set(static_cast<size_t>(w));
  }
  if (t.look >= 0) out += t.rest;
  t.look = -1;
  if (visibility) {
    move_to(want_row, want_col, out);
  } else {
    out += t.rc;
    cursor_row_ = saved_row;
    cursor_col_ = saved_col;
  }
  write_all(fd_, out.data(), out.size());
  return true;
}

void NcursesScreen::catch_up_curses() {
  if (behind_.none()) return;
  // The windows drawn directly, in their panes again.
  for (WindowId w : stack())
    if (behind_[static_cast<size_t>(w)]) {
      WindowModel* m = model(w);
      m->take_damage();  // what is pending, a scroll too, is in the whole of it
      paint(w, WindowModel::Damage{0, 0, m->width() - 1, m->height() - 1});
    }
  behind_.reset();
  // And what the terminal shows, in curses' copy of it; a cell not known
  // never matches, so that curses sends it.
  const Direct& t = *direct_;
  std::vector<cchar_t> row(static_cast<size_t>(t.shown_cols) + 1);
  cchar_t unknown;
  wchar_t none[2] = {L'\uFFFD', L'\0'};
  setcchar(&unknown, none, A_NORMAL, 0, nullptr);
  const int rows = std::min(LINES, static_cast<int>(t.shown.size()) / std::max(t.shown_cols, 1));
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < t.shown_cols; ++x) {
      const int64_t v = t.shown[static_cast<size_t>(y * t.shown_cols + x)];
      // A character or a mark: not known to curses, so that it sends it.
      if (v < 0 || v >= 0x10000) {
        row[static_cast<size_t>(x)] = unknown;
        continue;
      }
      const int attr = static_cast<int>(v >> 8);
      row[static_cast<size_t>(x)] = glyphs_->cell(static_cast<uint8_t>(v & 255), attr, looks_[attr], utf8_);
    }
    mvwadd_wchnstr(curscr, y, 0, row.data(), std::min(t.shown_cols, COLS));
  }
}

void NcursesScreen::cursor_to_curses() {
  if (cursor_row_ == believed_row_ && cursor_col_ == believed_col_) return;
  if (direct_ && believed_row_ >= 0) {
    const std::string_view move = cup(believed_row_, believed_col_);
    write_all(fd_, move.data(), move.size());
  }
  cursor_row_ = believed_row_;
  cursor_col_ = believed_col_;
}

void NcursesScreen::shown_on_top(WindowId w) {
  curses_frame_ = true;
  if (panes_[w])
    top_panel(panes_[w]->panel);
  else
    make_pane(w);
}

void NcursesScreen::placed(WindowId w) {
  curses_frame_ = true;
  if (!is_open(w)) return;
  make_pane(w);
  // A new pane lies on top of curses' panels: those above it in our stack
  // (a dialog over the layout a resize lays out again) go back over it.
  const std::vector<WindowId>& s = stack();
  for (auto at = std::find(s.begin(), s.end(), w); at != s.end(); ++at)
    if (*at != w && panes_[*at]) top_panel(panes_[*at]->panel);
}

void NcursesScreen::follow_terminal_size() {
  if (take_resize()) follow_resize();
}

void NcursesScreen::set_least_size(int cols, int rows) {
  if (cols == least_cols() && rows == least_rows()) return;
  ModelScreen::set_least_size(cols, rows);
  follow_resize();
}

void NcursesScreen::closing(WindowId w) {
  curses_frame_ = true;
  panes_[w].reset();
}

void NcursesScreen::place_cursor() {
  const CursorPlace place = wanted_cursor();
  const int visibility = place.visibility;
  if (visibility != cursor_visibility_) {
    if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
    cursor_visibility_ = visibility;
  }
  if (!visibility) return;
  const int y = place.row, x = place.col;
  if (y < LINES && x < COLS) {
    leaveok(newscr, FALSE);
    wmove(newscr, y, x);
    believed_row_ = y;
    believed_col_ = x;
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
  changed_ = false;
  if (direct_frame()) return;
  cursor_to_curses();
  catch_up_curses();
  for (WindowId w : stack()) paint(w);
  update_panels();
  believed_row_ = believed_col_ = -1;
  place_cursor();
  doupdate();
  cursor_row_ = believed_row_;
  cursor_col_ = believed_col_;
  curses_frame_ = false;
  if (direct_) remember_shown();
}

void NcursesScreen::redraw_all() {
  curses_frame_ = true;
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
  cursor_to_curses();
  curses_frame_ = true;
  believed_row_ = cursor_row_ = -1;
  if (mouse_on_) send_mouse_mode(false);
  send_meta_escape(false);
  endwin();
  cursor_visibility_ = -1;
}

void NcursesScreen::clear_suspended() {
  if (const char* clear = capability("clear")) write_all(fd_, clear, strlen(clear));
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
  cursor_to_curses();
  curses_frame_ = true;
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  // Curses would stretch full-screen windows to the new size: build them
  // again at their own places instead.
  for (auto& p : panes_) p.reset();
  resize_term(ws.ws_row, ws.ws_col);
  // Cut off, the layout would hide the typing row without a word: say so
  // instead, and draw it all again once it fits.
  too_small_ = ws.ws_col < least_cols() || ws.ws_row < least_rows();
  if (too_small_) {
    show_too_small();
    return;
  }
  // The layout follows at its next look (it lays its windows out again).
  set_screen_size(ws.ws_col, ws.ws_row);
  werase(stdscr);
  wnoutrefresh(stdscr);
  for (WindowId w : stack()) make_pane(w);
  clearok(curscr, TRUE);
  changed_ = true;
}

void NcursesScreen::show_too_small() {
  cursor_to_curses();
  curses_frame_ = true;
  WordWrap wrap(COLS);
  std::string text;
  wrap.feed(too_small_message(COLS, LINES, least_rows()), text);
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
