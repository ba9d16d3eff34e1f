// The window kit: rectangles of PC text over a screen of at least 80 x 24 (the
// the classic one is 80 x 25), stacked, each keeping its own contents and cursor.
// Closing a window shows what lay beneath.
#pragma once
#include <cstdint>
#include <string_view>
#include <utility>

// The classic screen; a terminal may be larger, and one row smaller.
constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

// Colour attribute: background * 16 + foreground, PC palette order.
using Attr = uint8_t;
constexpr Attr make_attr(int fg, int bg) { return static_cast<Attr>((bg & 15) << 4 | (fg & 15)); }
constexpr Attr DEFAULT_FRAME_ATTR = 0x4F;  // bright white on red

enum class Frame { NONE, DOUBLE };
// How put() reads the bytes of text: each its PC glyph (CP437); a valid UTF-8
// sequence as its character, any other byte its PC glyph (UTF8); each byte
// its ISO 8859-1 character, the C1 controls their PC glyphs (LATIN1).
enum class Charset { CP437, UTF8, LATIN1 };
enum class CursorShape { HIDDEN, UNDERLINE, BLOCK };

// Outer rectangle in screen columns and rows, inclusive, frame included.
struct Rect {
  int left, top, right, bottom;
};

using WindowId = int;
constexpr WindowId NO_WINDOW = -1;

class Screen {
 public:
  virtual ~Screen() = default;

  // A new window, not yet shown, its inside blank in `attr`, cursor at 0,0.
  // NO_WINDOW when it cannot be made (off-screen, too small for its frame, out
  // of windows). Frame drawn in `frame_attr` with `title` centred in the top
  // frame line (cut to the inside width).
  virtual WindowId define(Rect r, Frame frame, Attr attr, Attr frame_attr = DEFAULT_FRAME_ATTR,
                          std::string_view title = {}) = 0;
  virtual void open(WindowId w) = 0;      // show on top
  virtual void to_front(WindowId w) = 0;
  virtual void close(WindowId w) = 0;     // remove and forget; what lay beneath shows again
  virtual void set_attr(WindowId w, Attr attr) = 0;  // for what is written from now on
  // How put() and put_at() read the bytes written from now on; CP437 at first.
  virtual void set_charset(WindowId w, Charset charset) = 0;
  virtual Attr attr(WindowId w) const = 0;

  // Coordinates below are inside the frame, 0-based.
  virtual int cols(WindowId w) const = 0;
  virtual int rows(WindowId w) const = 0;
  // Where the inside lies on the screen; {0, 0, -1, -1} for no window.
  virtual Rect inside(WindowId w) const = 0;
  virtual void clear(WindowId w) = 0;      // blanks in the current attribute, cursor at 0,0
  virtual void clear_eol(WindowId w) = 0;  // from the cursor to the end of its row; cursor stays
  // Every byte is drawn as its PC glyph, control characters included (as the
  // window's charset says).
  // Text at a place, clipped at the right edge; the cursor does not move.
  virtual void put_at(WindowId w, int col, int row, std::string_view bytes) = 0;
  virtual void put_centered(WindowId w, int row, std::string_view bytes) = 0;
  // Text at the cursor: wraps at the right edge and scrolls at the bottom.
  // Writing the last column moves the cursor to the next row at once.
  virtual void put(WindowId w, std::string_view bytes) = 0;
  virtual void goto_xy(WindowId w, int col, int row) = 0;
  virtual int cursor_col(WindowId w) const = 0;
  virtual int cursor_row(WindowId w) const = 0;
  virtual void cursor_left(WindowId w, int n) = 0;  // stops at column 0
  virtual void cursor_up(WindowId w) = 0;    // scrolls down at the top row
  virtual void cursor_down(WindowId w) = 0;  // scrolls up at the bottom row
  // The open window whose cursor the terminal shows; NO_WINDOW when none.
  virtual WindowId cursor_window() const = 0;

  // The terminal cursor stands at the cursor of the open window last written
  // with put() or moved (clear, goto_xy, cursor_*).
  virtual void set_cursor_shape(CursorShape shape) = 0;
  // Repaints the whole terminal from the windows (after a resize or an interruption).
  virtual void redraw_all() = 0;
  // Sends pending changes to the terminal. Cheap when nothing changed.
  virtual void flush() = 0;
  // Hands the terminal back in its shell modes for a child program; the next
  // redraw_all() takes it again.
  virtual void suspend() {}
  // Suspended, clears the terminal's own screen, where what stood before the
  // full screen began would pass for the child's output.
  virtual void clear_suspended() {}

  // The screen's size, in which windows are defined. It follows the terminal,
  // but never below the least size: a smaller terminal shows the too-small
  // notice instead, and the windows wait in their places.
  int screen_cols() const { return cols_; }
  int screen_rows() const { return rows_; }
  // Takes a resize of the terminal now rather than at the next flush.
  virtual void follow_terminal_size() {}
  // Below cols x rows the terminal shows the too-small notice.
  virtual void set_least_size(int cols, int rows) {
    least_cols_ = cols;
    least_rows_ = rows;
  }
  int least_cols() const { return least_cols_; }
  int least_rows() const { return least_rows_; }
  // Moves frameless window w to r (on the screen), keeping the cells and the
  // cursor that still fit, from its top-left corner; false, changing nothing,
  // when r does not fit.
  virtual bool place(WindowId w, Rect r) = 0;

  // Whether the terminal can report mouse clicks (its type says it can).
  virtual bool mouse_present() const { return false; }
  // While on, left-button presses arrive as keys (keys::mouse); while off the
  // terminal keeps the mouse for its own use (selecting text). Use MouseClicks.
  virtual void set_mouse_reporting(bool on) { (void)on; }

  // The attribute most text is written in (received text). A terminal left in
  // it between updates sends no attribute changes for that text.
  virtual void set_resting_attr(Attr attr) { (void)attr; }

 protected:
  void set_screen_size(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
  }

 private:
  int cols_ = SCREEN_COLS;
  int rows_ = SCREEN_ROWS;
  int least_cols_ = SCREEN_COLS;
  int least_rows_ = SCREEN_ROWS;
};

// A window of the kit, closed when its handle goes out of scope however the
// code that drew it ends. Empty when no window could be had: code that draws
// asks ok() first. Moving hands the window on; a window has one owner.
class OwnedWindow {
 public:
  OwnedWindow() = default;
  // Takes over id, a window of s; NO_WINDOW makes an empty handle.
  OwnedWindow(Screen& s, WindowId id) : screen_(id == NO_WINDOW ? nullptr : &s), id_(id) {}
  OwnedWindow(OwnedWindow&& other) noexcept
      : screen_(std::exchange(other.screen_, nullptr)), id_(std::exchange(other.id_, NO_WINDOW)) {}
  OwnedWindow& operator=(OwnedWindow&& other) noexcept {
    if (this != &other) {
      close();
      screen_ = std::exchange(other.screen_, nullptr);
      id_ = std::exchange(other.id_, NO_WINDOW);
    }
    return *this;
  }
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;
  ~OwnedWindow() { close(); }

  // Whether there is a window to draw in.
  bool ok() const { return id_ != NO_WINDOW; }
  // The window for the kit's calls; NO_WINDOW when empty.
  WindowId id() const { return id_; }
  // Closes it now, so that what lay beneath shows again; the handle is empty after.
  void close() {
    if (screen_) screen_->close(id_);
    screen_ = nullptr;
    id_ = NO_WINDOW;
  }

 private:
  Screen* screen_ = nullptr;
  WindowId id_ = NO_WINDOW;
};

// Screen::define's window, owned and not yet shown; empty when none could be made.
inline OwnedWindow define_window(Screen& s, Rect r, Frame frame, Attr attr, Attr frame_attr = DEFAULT_FRAME_ATTR,
                                 std::string_view title = {}) {
  return OwnedWindow(s, s.define(r, frame, attr, frame_attr, title));
}
