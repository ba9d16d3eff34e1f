#include "screen/layout.h"

#include <cstring>
#include <new>

#include "config/program.h"
#include "config/settings.h"
#include "kit/platform.h"
#include "screen/popup.h"
#include "screen/port_status.h"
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

bool LineStore::allocate(int capacity) {
  release();
  if (capacity <= 0) return false;
  try {
    slots_.resize(static_cast<size_t>(capacity));
  } catch (const std::bad_alloc&) {
    release();
    return false;
  }
  for (auto& s : slots_) s.text[0] = '\0';
  capacity_ = capacity;
  first_ = 0;
  return true;
}

void LineStore::release() {
  std::vector<Slot>().swap(slots_);
  capacity_ = 0;
  first_ = 0;
}

void LineStore::drop_oldest() {
  first_ = (first_ + 1) % capacity_;
  line(capacity_ - 1)[0] = '\0';
}

Attr LayoutWindows::main_attr(int n) {
  return n == 0 ? make_attr(settings.MAINFG, settings.MAINBG)
                : make_attr(settings.STREAMFG, settings.STREAMBG);
}

int LayoutWindows::output_window_number(int n) {
  return (n < 0 || n > layout.top_window || n >= MAX_OUTPUT_WINDOWS) ? 0 : n;
}

WindowId LayoutWindows::output_window(int n) { return layout.records[output_window_number(n)].window; }

int LayoutWindows::setupwin() {
  layout.port_window = define_plain(platform, {0, 20, 21, 20}, stat_attr(settings));
  show_port_status();
  layout.version_bar = define_plain(platform, {22, 20, 56, 20}, stat_attr(settings));
  layout.clock_window = define_plain(platform, {57, 20, 79, 20}, stat_attr(settings));
  layout.local_window = define_plain(platform, {0, 21, 79, 24}, make_attr(settings.LOCALFG, settings.LOCALBG));
  for (WindowId w : {layout.port_window, layout.version_bar, layout.clock_window, layout.local_window})
    if (w != NO_WINDOW) platform.window_kit().to_front(w);
  open_output_window(0);
  return 0;
}

int LayoutWindows::open_output_window(int n) {
  if (n != layout.top_window || n >= MAX_OUTPUT_WINDOWS) return 1;
  WindowId w = platform.window_kit().define({0, 0, 79, 19}, Frame::NONE, main_attr(n));
  if (w == NO_WINDOW) {
    window_error_notice();
    --layout.top_window;
    return 1;
  }
  platform.window_kit().set_resting_attr(main_attr(n));  // where received text goes
  WindowRecord& rec = layout.records[n];
  rec.window = w;
  rec.store_ready = 0;
  if (settings.CAPBUFF > 0) {
    rec.current_line = 0;
    rec.length_line = -1;
    rec.store_ready = rec.lines.allocate(settings.CAPBUFF) ? 1 : 0;
  }
  platform.window_kit().clear(w);
  platform.window_kit().open(w);
  WindowId current = output_window(layout.current_window);
  if (current != NO_WINDOW) platform.window_kit().to_front(current);
  return 0;
}

void LayoutWindows::select_window(int n) {
  layout.current_window = n;
  WindowId w = output_window(n);
  if (w != NO_WINDOW) platform.window_kit().to_front(w);
  initbar(n);
}

void LayoutWindows::initbar(int) {
  WindowId bar = layout.version_bar;
  if (bar == NO_WINDOW) return;
  platform.window_kit().clear(bar);
  platform.window_kit().set_attr(bar,
                                 program.autobaud ? make_attr(settings.STATBG, settings.STATFG) : stat_attr(settings));
  platform.window_kit().clear(bar);
  platform.window_kit().put_centered(bar, 0, " Pelmor Version 1.0 ");
}

void LayoutWindows::show_port_status() {
  WindowId w = layout.port_window;
  if (w == NO_WINDOW) return;
  platform.window_kit().clear(w);
  platform.window_kit().put_at(w, 0, 0, port_status_text(settings));
}

void LayoutWindows::updateclock() {
  if (!platform.screen || layout.clock_window == NO_WINDOW) return;
  TimeOfDay t = platform.clock->time_of_day();
  if (t.second == layout.last_second) return;
  WindowId w = layout.clock_window;
  if (t.hour != layout.last_hour) {
    platform.window_kit().clear(w);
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
  platform.window_kit().cursor_left(w, 80);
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
  close(layout.records[0].window);
  free_line_store(0);
  close(layout.local_window);
  close(layout.clock_window);
  close(layout.version_bar);
  close(layout.port_window);
  close(layout.background);
}
