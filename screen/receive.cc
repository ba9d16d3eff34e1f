#include "screen/receive.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "platform/platform.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/popup.h"
#include "services/sound.h"

ReceiveState receive_state;

namespace {
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t BEL = 0x07;
constexpr uint8_t CTRL_Z = 0x1A;

void log_text(WindowRecord& rec, std::string_view text) { rec.log_file.write(text); }

// The first `count` blank-separated words of line, each at most `size` - 1 characters.
void split_words(const char* line, char (*words)[91], int count) {
  for (int i = 0; i < count; ++i) words[i][0] = '\0';
  const char* p = line;
  for (int i = 0; i < count; ++i) {
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return;
    size_t len = 0;
    while (*p && !isspace(static_cast<unsigned char>(*p))) {
      if (len < 90) words[i][len++] = *p;
      ++p;
    }
    words[i][len] = '\0';
  }
}
}  // namespace

void append_char(char* s, size_t capacity, char c) {
  size_t len = strnlen(s, capacity);
  if (len + 1 >= capacity) return;
  s[len] = c;
  s[len + 1] = '\0';
}

void receive_char(int entry) {
  uint8_t c = static_cast<uint8_t>(entry & 0xFF);
  ReceiveState& rs = receive_state;
  if (c == CR) {
    rs.column = 0;
    show_tnc_char(layout.receive_window, CR);
    if (rs.bell) check_connect(rs.line);
    rs.bell = false;
    rs.line[0] = '\0';
    return;  // the CR starts the count afresh: it is no column of the next line
  }
  if (c == BEL) {
    rs.bell = true;
    bell();
  } else {
    show_tnc_char(layout.receive_window, c);
    if (rs.column < RECEIVE_LINE_CHARS) append_char(rs.line, sizeof rs.line, static_cast<char>(c));
  }
  if (rs.column < RECEIVE_LINE_CHARS) ++rs.column;
}

void show_tnc_char(int n, uint8_t c) {
  n = output_window_number(n);
  WindowRecord& rec = layout.records[n];
  store_char(n, c);
  WindowId w = rec.window;
  if (w != NO_WINDOW) {
    if (c == CR) {
      new_line(w);
    } else if (c != LF) {
      char ch = static_cast<char>(c);
      screen().put(w, std::string_view(&ch, 1));
      if (screen().cursor_col(w) >= 79) {
        new_line(w);
        store_char(n, CR);
      }
    }
  }
  if (rec.flags & LOGGING_FLAG) {
    if (rec.last_speaker != 2) {
      rec.last_speaker = 2;
      log_text(rec, "\n*******  And thus did speak YOUR TNC  ********\n");
    }
    if (c == CR)
      rec.log_file.put('\n');
    else if (c != LF)
      rec.log_file.put(static_cast<char>(c));
  }
}

void store_char(int n, uint8_t c) {
  WindowRecord& rec = layout.records[output_window_number(n)];
  if (!rec.store_ready) return;
  LineStore& store = rec.lines;
  char* line = store.line(rec.current_line);
  size_t len = strlen(line);
  if (c == CR || len >= LINE_CHARS) {
    if (len == 0) {
      line[0] = ' ';
      line[1] = '\0';
    }
    if (rec.current_line < store.capacity() - 1)
      ++rec.current_line;
    else
      store.drop_oldest();
    store.line(rec.current_line)[0] = '\0';
    if (c == CR || c == LF) return;
    line = store.line(rec.current_line);
    len = 0;
  } else if (c == LF) {
    return;
  }
  line[len] = static_cast<char>(c);
  line[len + 1] = '\0';
}

void show_local_text(std::string_view text) {
  int n = output_window_number(layout.current_window);
  WindowRecord& rec = layout.records[n];
  WindowId w = rec.window;
  if (echo_on) {
    for (char c : text) store_char(n, static_cast<uint8_t>(c));
    if (w != NO_WINDOW) {
      screen().set_attr(w, make_attr(settings.ECHOFG, settings.ECHOBG));
      screen().put(w, text);
      screen().set_attr(w, main_attr(n));
      if (!text.empty()) new_line(w);
    }
    if (!text.empty()) store_char(n, CR);
  }
  if (rec.flags & LOGGING_FLAG) {
    if (rec.last_speaker != 1) {
      rec.last_speaker = 1;
      char banner[80];
      snprintf(banner, sizeof banner, "\n********  And thus did %s speak  ********\n", settings.MYCALL);
      log_text(rec, banner);
    }
    for (char c : text) {
      if (static_cast<uint8_t>(c) == CTRL_Z)
        log_text(rec, "[^Z]");
      else
        rec.log_file.put(c);
    }
    rec.log_file.put('\n');
  }
}

void check_connect(const char* line) {
  char words[4][91];
  split_words(line, words, 4);
  if (strstr(words[0], "***") && strcasecmp(words[1], "connected") == 0 &&
      strcasecmp(words[2], "to") == 0)
    connect_popup(words[3]);
}

void connect_popup(std::string_view call) {
  WindowId w = open_popup();
  if (w != NO_WINDOW) {
    screen().put_centered(w, 0, "INCOMING CONNECT");
    screen().put_centered(w, 1, call);
  }
  connect_alert();
  clear_and_close(w);
}
