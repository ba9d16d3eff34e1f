#include "screen/receive.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "config/text_case.h"
#include "config/words.h"
#include "kit/platform.h"
#include "kit/utf8.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/popup.h"
#include "services/sound.h"

namespace {
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t BEL = 0x07;

// Word n of a received line, as far as its first 90 characters.
std::string_view line_word(std::string_view line, int n) { return nth_word(line, n).substr(0, 90); }
}  // namespace

void append_char(char* s, size_t capacity, char c) {
  size_t len = strnlen(s, capacity);
  if (len + 1 >= capacity) return;
  s[len] = c;
  s[len + 1] = '\0';
}

void ReceivePath::receive_char(int entry) {
  const char c = static_cast<char>(entry & 0xFF);
  receive_text(std::string_view(&c, 1));
}

size_t ReceivePath::unseen_part(std::string_view bytes, WindowId w, bool bell_pending) const {
  // Every CR takes the output window a row on (a long line more than one):
  // text followed by a window's height of them has scrolled away by the end.
  const int rows = platform.window_kit().rows(w);
  size_t end = bytes.size();
  for (int found = 0; found < rows; ++found) {
    const void* cr = end > 0 ? memrchr(bytes.data(), CR, end) : nullptr;
    if (!cr) return 0;
    end = static_cast<size_t>(static_cast<const char*>(cr) - bytes.data());
  }
  // A BEL (or one still pending from the line before) may bring the connect
  // pop-up, over a window that must be up to date.
  if (bell_pending || std::memchr(bytes.data(), BEL, end)) return 0;
  return end;
}

void ReceivePath::hold_screen(WindowId w) {
  held_ = true;
  held_col_ = platform.window_kit().cursor_col(w);
}

void ReceivePath::receive_text(std::string_view bytes, bool alerts, bool bell_glyph) {
  const int n = windows.output_window_number(layout.receive_window);
  ReceiveState& rs = line_state(n);
  // A batch of many lines is put into the window from where what is seen at
  // its end begins; the line store and the log still take all of it.
  const WindowId w = layout.records[windows.output_window_number(n)].window;
  const size_t unseen =
      w != NO_WINDOW && platform.window_kit().cursor_col(w) < platform.window_kit().cols(w) - 1 ? unseen_part(bytes, w, rs.bell)
                                                                                                 : 0;
  if (unseen > 0) hold_screen(w);
  size_t i = 0;
  while (i < bytes.size()) {
    // What follows fills every row the window shows by the end.
    if (held_ && i >= unseen) held_ = false;
    const uint8_t c = static_cast<uint8_t>(bytes[i]);
    if (c == CR) {
      ++i;
      rs.column = 0;
      show_tnc_char(n, CR);
      if (alerts) link_line(n, rs.line, rs.bell);
      rs.bell = false;
      rs.line[0] = '\0';
      rs.length = 0;
      continue;  // the CR starts the count afresh: it is no column of the next line
    }
    if (c == BEL) {
      ++i;
      // Only our own link's words ring; anyone else's BEL is a glyph.
      if (bell_glyph) {
        show_tnc_char(n, BEL);
      } else {
        rs.bell = true;
        if (alerts) sound.bell();
      }
      if (rs.column < RECEIVE_LINE_CHARS) ++rs.column;
      continue;
    }
    // A run of text up to the next CR or BEL; an LF inside it goes to the
    // screen and the store on its own, but counts and is kept like the rest.
    size_t end = i;
    while (end < bytes.size() && bytes[end] != CR && bytes[end] != BEL) ++end;
    std::string_view run = bytes.substr(i, end - i);
    i = end;
    if (rs.column < RECEIVE_LINE_CHARS) {
      size_t take = std::min(run.size(), static_cast<size_t>(RECEIVE_LINE_CHARS - rs.column));
      // The line takes no BEL, so it is never longer than the column count.
      std::memcpy(rs.line + rs.length, run.data(), take);
      rs.length += static_cast<int>(take);
      rs.line[rs.length] = '\0';
      rs.column += static_cast<int>(take);
    }
    for (size_t lf; !run.empty(); run.remove_prefix(lf + 1)) {
      lf = run.find(static_cast<char>(LF));
      if (lf == std::string_view::npos) {
        show_tnc_text(n, run);
        break;
      }
      show_tnc_text(n, run.substr(0, lf));
      show_tnc_char(n, LF);
    }
  }
  held_ = false;
}

void ReceivePath::show_tnc_char(int n, uint8_t c) {
  if (c != CR && c != LF) {
    const char ch = static_cast<char>(c);
    show_tnc_text(n, std::string_view(&ch, 1));
    return;
  }
  n = windows.output_window_number(n);
  WindowRecord& rec = layout.records[n];
  store_char(n, c);
  if (rec.window == NO_WINDOW || c != CR) return;
  if (held_)
    held_col_ = 0;
  else
    windows.new_line(rec.window);
}

void ReceivePath::show_tnc_text(int n, std::string_view text) {
  n = windows.output_window_number(n);
  WindowRecord& rec = layout.records[n];
  WindowId w = rec.window;
  // The store keeps the line as it came; the window breaks it.
  store_text(n, text);
  if (w == NO_WINDOW) return;
  // The last column but one ends a row (79 of 80 on the classic screen).
  const int last = platform.window_kit().cols(w) - 1;
  while (!text.empty()) {
    const int col = held_ ? held_col_ : platform.window_kit().cursor_col(w);
    const Fit fit = fit_columns(text, col < last ? last - col : 1, settings.CHARSET);
    if (fit.bytes == 0) {
      // A wide character with one column left: it begins the next row.
      if (held_)
        held_col_ = 0;
      else
        windows.new_line(w);
      continue;
    }
    std::string_view part = text.substr(0, fit.bytes);
    text.remove_prefix(fit.bytes);
    if (held_) {
      // Held: the column as the window would have it, and no drawing.
      held_col_ += fit.columns;
      if (held_col_ >= last) held_col_ = 0;
    } else {
      platform.window_kit().put(w, part);
      if (platform.window_kit().cursor_col(w) >= last) windows.new_line(w);
    }
  }
}

namespace {
// The current line of rec's store and its length as kept.
char* current_line(WindowRecord& rec, int*& length) {
  char* line = rec.lines.line(rec.current_line);
  if (rec.length_line != rec.current_line) {
    rec.current_length = static_cast<int>(strnlen(line, static_cast<size_t>(rec.lines.width())));
    rec.length_line = rec.current_line;
  }
  length = &rec.current_length;
  return line;
}

// Moves the store on to a new, empty current line; an empty line ending is
// kept as one blank.
void next_store_line(WindowRecord& rec, char* line, int length) {
  LineStore& store = rec.lines;
  if (length == 0) {
    line[0] = ' ';
    line[1] = '\0';
  }
  if (rec.current_line < store.capacity() - 1)
    ++rec.current_line;
  else
    store.drop_oldest();
  store.clear_line(rec.current_line);
  rec.current_length = 0;
  rec.length_line = rec.current_line;
}
}  // namespace

void ReceivePath::store_char(int n, uint8_t c) {
  WindowRecord& rec = layout.records[windows.output_window_number(n)];
  if (!rec.store_ready) return;
  int* len;
  char* line = current_line(rec, len);
  if (c == CR || *len >= rec.lines.width()) {
    next_store_line(rec, line, *len);
    if (c == CR || c == LF) return;
    line = current_line(rec, len);
  } else if (c == LF) {
    return;
  }
  line[*len] = static_cast<char>(c);
  line[++*len] = '\0';
}

void ReceivePath::store_text(int n, std::string_view text) {
  WindowRecord& rec = layout.records[windows.output_window_number(n)];
  if (!rec.store_ready) return;
  while (!text.empty()) {
    int* len;
    char* line = current_line(rec, len);
    const int width = rec.lines.width();
    if (*len >= width) {
      next_store_line(rec, line, *len);
      continue;
    }
    size_t take = std::min(text.size(), static_cast<size_t>(width - *len));
    std::memcpy(line + *len, text.data(), take);
    *len += static_cast<int>(take);
    line[*len] = '\0';
    text.remove_prefix(take);
  }
}

void ReceivePath::show_local_text(std::string_view text) {
  int n = windows.output_window_number(layout.current_window);
  WindowRecord& rec = layout.records[n];
  WindowId w = rec.window;
  if (!echo_on) return;
  for (char c : text) {
    store_char(n, static_cast<uint8_t>(c));  // CR and LF may be among them
    // Drawn again (after a resize), the operator's own text keeps its colours.
    if (rec.store_ready && c != CR && c != LF) rec.lines.mark_typed(rec.current_line, rec.current_length - 1);
  }
  if (w != NO_WINDOW) {
    platform.window_kit().set_attr(w, make_attr(settings.ECHOFG, settings.ECHOBG));
    platform.window_kit().put(w, text);
    platform.window_kit().set_attr(w, windows.main_attr(n));
    if (!text.empty()) windows.new_line(w);
  }
  if (!text.empty()) store_char(n, CR);
}

namespace {
// Whether line reads "*** CONNECTED to CALL" (the call may be missing).
bool connect_line(const char* line) {
  return line_word(line, 0).find("***") != std::string_view::npos &&
         same_ignoring_case(line_word(line, 1), "connected") && same_ignoring_case(line_word(line, 2), "to");
}

bool disconnected_line(const char* line) {
  return line_word(line, 0).find("***") != std::string_view::npos &&
         same_ignoring_case(line_word(line, 1), "disconnected");
}
}  // namespace

void ReceivePath::check_connect(const char* line) {
  if (connect_line(line)) connect_popup(line_word(line, 3));
}

void ReceivePath::link_line(int n, const char* line, bool bell) {
  if (n == 0) {
    // The command window sees every link's messages too, after the stream's
    // window: a caller the stream's window announced is not announced again.
    if (bell && connect_line(line)) {
      if (!announced_) check_connect(line);
      announced_ = false;
    }
    return;
  }
  WindowRecord& rec = layout.records[n];
  if (connect_line(line)) {
    const std::string_view call = line_word(line, 3);
    bool others = false;
    for (int i = 1; i < MAX_OUTPUT_WINDOWS; ++i) others = others || (i != n && layout.records[i].linked);
    rec.station = std::string(call);
    rec.linked = true;
    // A link while no other stands is shown at once; another waits for its key.
    if (!others)
      windows.select_window(n);
    else
      windows.initbar(layout.current_window);
    if (bell) connect_popup(call, n == layout.current_window ? 0 : n);
    announced_ = bell;
  } else if (disconnected_line(line) && rec.linked) {
    rec.linked = false;
    windows.initbar(layout.current_window);
  }
}

void ReceivePath::connect_popup(std::string_view call, int window) {
  OwnedWindow w = popups.open_popup();
  if (w.ok()) {
    platform.window_kit().put_centered(w.id(), 0, "INCOMING CONNECT");
    platform.window_kit().put_centered(w.id(), 1, call);
    if (window > 0) {
      const char key[] = {'A', 'L', 'T', '-', static_cast<char>('0' + window), '\0'};
      platform.window_kit().put_centered(w.id(), 2, key);
    }
  }
  sound.connect_alert();
}
