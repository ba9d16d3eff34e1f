#include "screen/layout.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <new>

#include "config/program.h"
#include "config/settings.h"
#include "kit/platform.h"
#include "kit/utf8.h"
#include "screen/popup.h"
#include "screen/port_status.h"
#include "screen/window_marks.h"
#include "wait/wait.h"

namespace {
void format_time(const TimeOfDay& t, char* buffer) {
  auto two = [](int v) { return static_cast<unsigned>(v) % 100u; };
  snprintf(buffer, 9, "%02u:%02u:%02u", two(t.hour), two(t.minute), two(t.second));
}

constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void format_date(const TimeOfDay& t, char* buffer) {
  int m = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  snprintf(buffer, 12, "%02u %s %04u", static_cast<unsigned>(t.day) % 100u, MONTHS[m],
           static_cast<unsigned>(t.year) % 10000u);
}

Attr stat_attr(Settings& settings) { return make_attr(settings.STATFG, settings.STATBG); }

WindowId define_plain(Platform& platform, Rect r, Attr attr) {
  WindowId w = platform.window_kit().define(r, Frame::NONE, attr);
  if (w != NO_WINDOW) {
    platform.window_kit().clear(w);
    platform.window_kit().open(w);
  }
  return w;
}
}  // namespace

LayoutPlaces layout_places(ScreenMode mode, int cols, int rows) {
  if (mode == ScreenMode::DESIGN || cols < SCREEN_COLS || rows < SCREEN_ROWS - 1) {
    cols = SCREEN_COLS;
    rows = SCREEN_ROWS;
  }
  const int status = rows - 5;
  return LayoutPlaces{.output = {0, 0, cols - 1, status - 1},
                      .port = {0, status, 21, status},
                      .bar = {22, status, cols - 24, status},
                      .clock = {cols - 23, status, cols - 1, status},
                      .local = {0, status + 1, cols - 1, rows - 1}};
}

Rect popup_place(Rect r, const LayoutPlaces& places, int cols, int rows) {
  constexpr int DESIGN_OUTPUT_ROWS = 20;
  const Rect& out = places.output;
  int dx, dy;
  if (r.bottom < DESIGN_OUTPUT_ROWS) {
    dx = (out.right - out.left + 1 - SCREEN_COLS) / 2;
    dy = (out.bottom - out.top + 1 - DESIGN_OUTPUT_ROWS) / 2;
  } else {
    // The middle of the layout: the screen when it fills it, else the classic corner.
    dx = (places.local.right + 1 - SCREEN_COLS) / 2;
    dy = (places.local.bottom + 1 - SCREEN_ROWS) / 2;
  }
  dx = std::max(dx, 0);
  dy = std::max(dy, 0);
  Rect placed{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  // A pop-up as tall as the classic output window keeps to the output
  // window (19 rows at 80 x 24): the status row stays.
  if (r.bottom < DESIGN_OUTPUT_ROWS) placed.bottom = std::min(placed.bottom, std::max(out.bottom, placed.top));
  // A form of the classic 80 x 25 screen is cut to a screen of 24 rows; anything
  // else keeps its size, and off the screen it cannot be made.
  if (r.right < SCREEN_COLS && r.bottom < SCREEN_ROWS) {
    placed.right = std::min(placed.right, cols - 1);
    placed.bottom = std::min(placed.bottom, rows - 1);
  }
  return placed;
}

bool LineStore::allocate(int capacity, int width) {
  release();
  if (capacity <= 0 || width <= 0) return false;
  try {
    text_.assign(static_cast<size_t>(capacity) * static_cast<size_t>(width + 1), '\0');
    typed_from_.assign(static_cast<size_t>(capacity), NOT_TYPED);
  } catch (const std::bad_alloc&) {
    release();
    return false;
  }
  capacity_ = capacity;
  width_ = width;
  first_ = 0;
  return true;
}

void LineStore::release() {
  std::vector<char>().swap(text_);
  std::vector<int>().swap(typed_from_);
  capacity_ = 0;
  width_ = 0;
  first_ = 0;
}

void LineStore::drop_oldest() {
  first_ = (first_ + 1) % capacity_;
  clear_line(capacity_ - 1);
}

void LineStore::clear_line(int i) {
  line(i)[0] = '\0';
  typed_from_[index(i)] = NOT_TYPED;
}

Attr LayoutWindows::main_attr(int n) {
  return n == 0 ? make_attr(settings.MAINFG, settings.MAINBG)
                : make_attr(settings.STREAMFG, settings.STREAMBG);
}

int LayoutWindows::output_window_number(int n) {
  if (n < 0 || n > layout.top_window || n >= MAX_OUTPUT_WINDOWS) return 0;
  return n == 0 || layout.records[n].window != NO_WINDOW ? n : 0;
}

bool LayoutWindows::has_streams() { return settings.TNC == TncMode::KISS; }

WindowId LayoutWindows::output_window(int n) { return layout.records[output_window_number(n)].window; }

void LayoutWindows::set_up() {
  Screen& s = platform.window_kit();
  s.set_least_size(SCREEN_COLS, settings.SCREEN == ScreenMode::FILL ? SCREEN_ROWS - 1 : SCREEN_ROWS);
  layout.screen_cols = s.screen_cols();
  layout.screen_rows = s.screen_rows();
  const LayoutPlaces& p = layout.places = layout_places(settings.SCREEN, layout.screen_cols, layout.screen_rows);
  layout.port_window = define_plain(platform, p.port, stat_attr(settings));
  show_port_status();
  layout.version_bar = define_plain(platform, p.bar, stat_attr(settings));
  layout.clock_window = define_plain(platform, p.clock, stat_attr(settings));
  layout.local_window = define_plain(platform, p.local, make_attr(settings.LOCALFG, settings.LOCALBG));
  // Typed text shows as it goes out, in the TNC's character set.
  if (layout.local_window != NO_WINDOW) platform.window_kit().set_charset(layout.local_window, settings.CHARSET);
  for (WindowId w : {layout.port_window, layout.version_bar, layout.clock_window, layout.local_window})
    if (w != NO_WINDOW) platform.window_kit().to_front(w);
  open_output_window(0);
}

int LayoutWindows::open_output_window(int n) {
  // A stream's window opens when it is first needed, behind the shown one.
  const bool stream = n > 0 && n < MAX_OUTPUT_WINDOWS && has_streams() && layout.records[n].window == NO_WINDOW;
  if (!stream && (n != layout.top_window || n >= MAX_OUTPUT_WINDOWS)) return 1;
  WindowId w = platform.window_kit().define(layout.places.output, Frame::NONE, main_attr(n));
  if (w == NO_WINDOW) {
    window_error_notice();
    if (!stream) --layout.top_window;
    return 1;
  }
  if (n > layout.top_window) layout.top_window = n;
  platform.window_kit().set_resting_attr(main_attr(n));  // where received text goes
  platform.window_kit().set_charset(w, settings.CHARSET);
  WindowRecord& rec = layout.records[n];
  rec.window = w;
  rec.store_ready = 0;
  if (settings.CAPBUFF > 0) {
    rec.current_line = 0;
    rec.length_line = -1;
    rec.store_ready = rec.lines.allocate(settings.CAPBUFF, settings.CAPWIDTH) ? 1 : 0;
  }
  platform.window_kit().clear(w);
  platform.window_kit().open(w);
  WindowId current = output_window(layout.current_window);
  if (current != NO_WINDOW) platform.window_kit().to_front(current);
  return 0;
}

void LayoutWindows::text_into(int n) {
  WindowRecord& rec = layout.records[output_window_number(n)];
  if (&rec == &layout.records[output_window_number(layout.current_window)] || rec.unseen) return;
  rec.unseen = true;
  initbar(layout.current_window);
}

void LayoutWindows::select_window(int n) {
  layout.current_window = n;
  layout.records[output_window_number(n)].unseen = false;
  WindowId w = output_window(n);
  if (w != NO_WINDOW) platform.window_kit().to_front(w);
  initbar(n);
}

void LayoutWindows::initbar(int n) {
  WindowId bar = layout.version_bar;
  if (bar == NO_WINDOW) return;
  platform.window_kit().clear(bar);
  platform.window_kit().set_attr(bar,
                                 program.autobaud ? make_attr(settings.STATBG, settings.STATFG) : stat_attr(settings));
  platform.window_kit().clear(bar);
  WindowMark marks[MARKED_WINDOWS];
  for (int i = 0; i < MARKED_WINDOWS; ++i) {
    const WindowRecord& rec = layout.records[i];
    marks[i] = {rec.station, rec.linked, rec.unseen};
  }
  const std::string text = window_marks(marks, output_window_number(n), platform.window_kit().cols(bar));
  platform.window_kit().put_centered(bar, 0, text.empty() ? " Pelmor Version 1.0 " : text);
}

void LayoutWindows::show_port_status() {
  WindowId w = layout.port_window;
  if (w == NO_WINDOW) return;
  platform.window_kit().clear(w);
  platform.window_kit().put_at(w, 0, 0, port_status_text(settings));
}

bool LayoutWindows::follow_screen_size() {
  if (!platform.screen) return false;
  Screen& s = platform.window_kit();
  s.follow_terminal_size();
  if (s.screen_cols() == layout.screen_cols && s.screen_rows() == layout.screen_rows) return false;
  layout.screen_cols = s.screen_cols();
  layout.screen_rows = s.screen_rows();
  const LayoutPlaces p = layout_places(settings.SCREEN, layout.screen_cols, layout.screen_rows);
  if (layout.background != NO_WINDOW && settings.SCREEN == ScreenMode::FILL)
    s.place(layout.background, {0, 0, layout.screen_cols - 1, layout.screen_rows - 1});
  const bool moved = std::memcmp(&p, &layout.places, sizeof p) != 0;
  if (!moved) return false;
  layout.places = p;
  const WindowId cursor = s.cursor_window();
  for (auto [w, r] : {std::pair{layout.port_window, p.port}, {layout.version_bar, p.bar},
                      {layout.clock_window, p.clock}, {layout.local_window, p.local}})
    if (w != NO_WINDOW) s.place(w, r);
  show_port_status();
  initbar(layout.current_window);
  layout.last_hour = layout.last_second = -1;  // the clock anew, its date too
  for (int n = 0; n <= layout.top_window && n < MAX_OUTPUT_WINDOWS; ++n) {
    WindowRecord& rec = layout.records[n];
    if (rec.window == NO_WINDOW || !s.place(rec.window, p.output)) continue;
    redraw_output_window(n);
  }
  tick_clock();
  // Drawing moved the cursor: back to the window that had it.
  if (cursor != NO_WINDOW) s.goto_xy(cursor, s.cursor_col(cursor), s.cursor_row(cursor));
  return true;
}

void LayoutWindows::redraw_output_window(int n) {
  WindowRecord& rec = layout.records[output_window_number(n)];
  if (rec.window == NO_WINDOW || !rec.store_ready) return;
  Screen& s = platform.window_kit();
  const WindowId w = rec.window;
  const int rows = s.rows(w), width = std::max(s.cols(w) - 1, 1);
  // From the current line back, as many lines as the rows hold.
  int first = rec.current_line, used = 0;
  for (int i = rec.current_line; i >= 0; --i) {
    const int length = static_cast<int>(strnlen(rec.lines.line(i), static_cast<size_t>(rec.lines.width())));
    const int take = std::max(1, (length + width - 1) / width);
    if (used + take > rows && used > 0) break;
    used += take;
    first = i;
  }
  s.clear(w);
  // Broken as received text is: a new row at the last column but one.
  auto draw = [&](std::string_view text) {
    while (!text.empty()) {
      const int col = s.cursor_col(w);
      const size_t piece = fit_columns(text, col < width ? width - col : 1, settings.CHARSET).bytes;
      if (piece == 0) {
        new_line(w);  // a wide character that the row has no room for
        continue;
      }
      s.put(w, text.substr(0, piece));
      text.remove_prefix(piece);
      if (s.cursor_col(w) >= width) new_line(w);
    }
  };
  for (int i = first; i <= rec.current_line; ++i) {
    std::string_view text(rec.lines.line(i), strnlen(rec.lines.line(i), static_cast<size_t>(rec.lines.width())));
    size_t skipped = 0;
    if (i == first && used > rows) {
      skipped = static_cast<size_t>((used - rows) * width);
      text.remove_prefix(skipped);
    }
    // The operator's own text in the echo colours, as it was shown.
    const int typed = rec.lines.typed_from(i);
    const size_t from = typed == LineStore::NOT_TYPED ? text.size()
                                                      : std::min(text.size(), static_cast<size_t>(typed) > skipped
                                                                                  ? static_cast<size_t>(typed) - skipped
                                                                                  : 0);
    draw(text.substr(0, from));
    if (from < text.size()) {
      s.set_attr(w, make_attr(settings.ECHOFG, settings.ECHOBG));
      draw(text.substr(from));
      s.set_attr(w, main_attr(output_window_number(n)));
    }
    if (i < rec.current_line && s.cursor_col(w) > 0) new_line(w);
  }
}

void LayoutWindows::updateclock() {
  follow_screen_size();
  tick_clock();
}

void LayoutWindows::tick_clock() {
  if (!platform.screen || layout.clock_window == NO_WINDOW) return;
  TimeOfDay t = platform.clock->time_of_day();
  if (t.second == layout.last_second) return;
  WindowId w = layout.clock_window;
  if (t.hour != layout.last_hour) {
    // Clearing takes the cursor: it goes back where it was.
    Screen& s = platform.window_kit();
    const WindowId cursor = s.cursor_window();
    s.clear(w);
    if (cursor != NO_WINDOW && cursor != w) s.goto_xy(cursor, s.cursor_col(cursor), s.cursor_row(cursor));
    layout.last_hour = t.hour;
    char date[12];
    format_date(t, date);
    platform.window_kit().put_at(w, 1, 0, date);
  }
  layout.last_second = t.second;
  char text[9];
  format_time(t, text);  // the reading just compared: date and time agree at midnight
  platform.window_kit().put_at(w, 14, 0, text);
}

void LayoutWindows::free_line_store(int n) {
  WindowRecord& rec = layout.records[n];
  if (!rec.store_ready) return;
  rec.lines.release();
  rec.store_ready = 0;
}

void LayoutWindows::new_line(WindowId w) {
  platform.window_kit().cursor_down(w);
  platform.window_kit().cursor_left(w, platform.window_kit().cols(w));
}

void LayoutWindows::time_string(char* buffer) {
  buffer[0] = '\0';
  format_time(platform.clock->time_of_day(), buffer);
}

void LayoutWindows::date_string(char* buffer) {
  buffer[0] = '\0';
  format_date(platform.clock->time_of_day(), buffer);
}

void LayoutWindows::window_error_notice() {
  OwnedWindow w = popups.open_popup();
  if (!w.ok()) return;
  platform.window_kit().put(w.id(), "     SORRY, BUT I CAN'T OPEN           ");
  platform.window_kit().put(w.id(), "   THIS WINDOW FOR YOU....YOU HAVE     ");
  platform.window_kit().put(w.id(), "   TOO MANY WINDOWS OPEN ALREADY!!!");
  wait_loop.wait_ticks(90);
}

void LayoutWindows::close_layout() {
  auto close = [this](WindowId& w) {
    if (w != NO_WINDOW) platform.window_kit().close(w);
    w = NO_WINDOW;
  };
  for (int n = MAX_OUTPUT_WINDOWS - 1; n >= 0; --n) {
    close(layout.records[n].window);
    free_line_store(n);
  }
  close(layout.local_window);
  close(layout.clock_window);
  close(layout.version_bar);
  close(layout.port_window);
  close(layout.background);
}
