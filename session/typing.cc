#include "session/typing.h"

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

void backspace_mark(Layout& layout, Platform& platform) {
  left(layout, platform, 2);
  put(layout, platform, "_ ");
  left(layout, platform, 1);
}

void send_typed_line(Layout& layout, Platform& platform, Settings& settings, TypingState& typing, CommPort& comm,
                     ReceivePump& pump, LayoutWindows& windows) {
  end_row(layout, platform, windows);
  const std::string_view text(typing.line, typing.length);
  // Shown and logged only when it went: without a port the operator is told
  // that nothing was sent (the port's notice), and the line is dropped.
  // Typed as PC glyphs; out in the TNC's character set.
  const std::string out = typed_text(text, settings.CHARSET);
  if (comm.send_line(out)) pump.pump_local_text(out);
  typing.line[0] = '\0';
  typing.length = 0;
}

void show_key(Layout& layout, Platform& platform, int key) {
  char c = static_cast<char>(key);
  left(layout, platform, 1);
  put(layout, platform, std::string_view(&c, 1));
  put(layout, platform, "_");
}
}  // namespace

void TypingWindow::line_mode_key(int key, bool reset) {
  margin_bell(settings, sound, typing.length);
  if (reset) {
    fresh_row(layout, platform);
    typing.line[0] = '\0';
    typing.length = 0;
    return;
  }
  if (key == keys::ENTER) {
    send_typed_line(layout, platform, settings, typing, comm, pump, windows);
    return;
  }
  if (key == keys::BACKSPACE) {
    if (typing.length > 0) typing.line[--typing.length] = '\0';
    backspace_mark(layout, platform);
    return;
  }
  // A full line goes out and the key begins the next one: a pasted paragraph
  // keeps every letter.
  if (typing.length >= TYPED_LINE_MAX) send_typed_line(layout, platform, settings, typing, comm, pump, windows);
  typing.line[typing.length++] = static_cast<char>(key);
  typing.line[typing.length] = '\0';
  show_key(layout, platform, key);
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
  const char typed = static_cast<char>(key);
  for (char c : typed_text(std::string_view(&typed, 1), settings.CHARSET)) comm.send_char(static_cast<uint8_t>(c));
  if (key == keys::ENTER || typing.autobaud_column >= TYPED_LINE_MAX) {
    end_row(layout, platform, windows);
    typing.autobaud_column = 0;
    return;
  }
  if (key == keys::BACKSPACE) {
    backspace_mark(layout, platform);
    if (typing.autobaud_column > 0) --typing.autobaud_column;
    return;
  }
  show_key(layout, platform, key);
  ++typing.autobaud_column;
}
