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

void margin_bell(Settings& settings, Sound& sound, int count) {
  if (settings.MARGINBELL != 0 && settings.MARGINBELL == count) sound.tone(450, 200, 50);
}

void put(Layout& layout, Platform& platform, std::string_view text) {
  platform.window_kit().put(typing_window(layout), text);
}
void left(Layout& layout, Platform& platform, int n) { platform.window_kit().cursor_left(typing_window(layout), n); }

void fresh_row(Layout& layout, Platform& platform) {
  left(layout, platform, 80);
  platform.window_kit().clear_eol(typing_window(layout));
  put(layout, platform, "_");
}

void end_row(Layout& layout, Platform& platform, LayoutWindows& windows) {
  left(layout, platform, 1);
  put(layout, platform, " ");
  windows.new_line(typing_window(layout));
  put(layout, platform, "_");
}

// The mark back over the last character, of so many columns.
void backspace_mark(Layout& layout, Platform& platform, int columns) {
  columns = std::max(columns, 1);
  left(layout, platform, columns + 1);
  put(layout, platform, "_" + std::string(static_cast<size_t>(columns), ' '));
  left(layout, platform, columns);
}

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

void send_typed_line(Layout& layout, Platform& platform, TypingState& typing, CommPort& comm,
                     ReceivePump& pump, LayoutWindows& windows) {
  end_row(layout, platform, windows);
  // Shown and logged only when it went: without a port the operator is told
  // that nothing was sent (the port's notice), and the line is dropped.
  if (comm.send_line(typing.line)) pump.pump_local_text(typing.line);
  typing.line.clear();
  typing.columns = 0;
}

// The window reads the TNC's character set, so a key shows as it goes out.
void show_key(Layout& layout, Platform& platform, std::string_view text) {
  left(layout, platform, 1);
  put(layout, platform, text);
  put(layout, platform, "_");
}
}  // namespace

void TypingWindow::line_mode_key(int key, bool reset) {
  margin_bell(settings, sound, typing.columns);
  if (reset) {
    fresh_row(layout, platform);
    typing.line.clear();
    typing.columns = 0;
    return;
  }
  if (key == keys::ENTER) {
    send_typed_line(layout, platform, typing, comm, pump, windows);
    return;
  }
  if (key == keys::BACKSPACE) {
    const int columns = drop_last_character(typing.line, settings.CHARSET);
    typing.columns -= columns;
    backspace_mark(layout, platform, columns);
    return;
  }
  const std::string text = key_text(key, settings.CHARSET);
  if (text.empty()) return sound.beep();
  const int columns = text_columns(text, settings.CHARSET);
  // A full line goes out and the key begins the next one: a pasted paragraph
  // keeps every letter.
  if (typing.columns + columns > TYPED_LINE_MAX)
    send_typed_line(layout, platform, typing, comm, pump, windows);
  typing.line += text;
  typing.columns += columns;
  show_key(layout, platform, text);
}

void TypingWindow::start_typing() {
  autobaud_key(0, true);
  line_mode_key(0, true);
}

void TypingWindow::autobaud_key(int key, bool reset) {
  if (reset) {
    fresh_row(layout, platform);
    typing.autobaud_column = 0;
    return;
  }
  margin_bell(settings, sound, typing.autobaud_column);
  const std::string text = key_text(key, settings.CHARSET);
  if (text.empty()) return sound.beep();
  for (char c : text) comm.send_char(static_cast<uint8_t>(c));
  if (key == keys::ENTER || typing.autobaud_column >= TYPED_LINE_MAX) {
    end_row(layout, platform, windows);
    typing.autobaud_column = 0;
    return;
  }
  if (key == keys::BACKSPACE) {
    backspace_mark(layout, platform, 1);
    if (typing.autobaud_column > 0) --typing.autobaud_column;
    return;
  }
  show_key(layout, platform, text);
  typing.autobaud_column += text_columns(text, settings.CHARSET);
}
