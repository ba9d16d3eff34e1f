#include "session/typing.h"

#include <algorithm>
#include <limits>
#include <string>

#include "config/settings.h"
#include "kit/keys.h"
#include "kit/utf8.h"
#include "kit/platform.h"
#include "link/port.h"
#include "screen/layout.h"
#include "services/sound.h"
#include "session/receive_pump.h"

namespace {
WindowId typing_window(Layout& layout) { return layout.local_window; }

// What a key types, in the TNC's character set; empty when that set has no
// byte for it.
std::string key_text(int key, Charset charset) {
  if (keys::is_character(key)) return typed_char(keys::character_of(key), charset);
  const char c = static_cast<char>(key);
  return typed_text(std::string_view(&c, 1), charset);
}

int text_columns(std::string_view text, Charset charset) {
  return fit_columns(text, std::numeric_limits<int>::max(), charset).columns;
}

// Takes the last character off the line (a combining mark with its base) and
// says how many columns it took.
int drop_last_character(std::string& line, Charset charset) {
  while (!line.empty()) {
    size_t start = line.size() - 1;
    if (charset == Charset::UTF8)
      while (start > 0 && (static_cast<uint8_t>(line[start]) & 0xC0) == 0x80) --start;
    const int columns = text_columns(std::string_view(line).substr(start), charset);
    line.resize(start);
    if (columns > 0) return columns;
  }
  return 0;
}
}  // namespace

void TypingWindow::margin_bell(int count) {
  if (settings.MARGINBELL != 0 && settings.MARGINBELL == count) sound.tone(450, 200, 50);
}

void TypingWindow::put(std::string_view text) { platform.window_kit().put(typing_window(layout), text); }

void TypingWindow::left(int n) { platform.window_kit().cursor_left(typing_window(layout), n); }

void TypingWindow::fresh_row() {
  left(80);
  platform.window_kit().clear_eol(typing_window(layout));
  put("_");
}

void TypingWindow::end_row() {
  left(1);
  put(" ");
  windows.new_line(typing_window(layout));
  put("_");
}

void TypingWindow::backspace_mark(int columns) {
  columns = std::max(columns, 1);
  left(columns + 1);
  put("_" + std::string(static_cast<size_t>(columns), ' '));
  left(columns);
}

void TypingWindow::send_typed_line() {
  end_row();
  // Shown and logged only when it went: without a port the operator is told
  // that nothing was sent (the port's notice), and the line is dropped.
  if (comm.send_line(line_)) pump.pump_local_text(line_);
  line_.clear();
  columns_ = 0;
}

void TypingWindow::show_key(std::string_view text) {
  left(1);
  put(text);
  put("_");
}

void TypingWindow::line_mode_key(int key, bool reset) {
  margin_bell(columns_);
  if (reset) {
    fresh_row();
    line_.clear();
    columns_ = 0;
    return;
  }
  if (key == keys::ENTER) {
    send_typed_line();
    return;
  }
  if (key == keys::BACKSPACE) {
    const int columns = drop_last_character(line_, settings.CHARSET);
    columns_ -= columns;
    backspace_mark(columns);
    return;
  }
  const std::string text = key_text(key, settings.CHARSET);
  if (text.empty()) return sound.beep();
  const int columns = text_columns(text, settings.CHARSET);
  // A full line goes out and the key begins the next one: a pasted paragraph
  // keeps every letter.
  if (columns_ + columns > TYPED_LINE_MAX)
    send_typed_line();
  line_ += text;
  columns_ += columns;
  show_key(text);
}

void TypingWindow::start_typing() {
  autobaud_key(0, true);
  line_mode_key(0, true);
}

void TypingWindow::autobaud_key(int key, bool reset) {
  if (reset) {
    fresh_row();
    autobaud_column_ = 0;
    return;
  }
  margin_bell(autobaud_column_);
  const std::string text = key_text(key, settings.CHARSET);
  if (text.empty()) return sound.beep();
  for (char c : text) comm.send_char(static_cast<uint8_t>(c));
  if (key == keys::ENTER || autobaud_column_ >= TYPED_LINE_MAX) {
    end_row();
    autobaud_column_ = 0;
    return;
  }
  if (key == keys::BACKSPACE) {
    backspace_mark(1);
    if (autobaud_column_ > 0) --autobaud_column_;
    return;
  }
  show_key(text);
  autobaud_column_ += text_columns(text, settings.CHARSET);
}
