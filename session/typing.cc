#include "session/typing.h"

#include "config/settings.h"
#include "link/port.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "screen/layout.h"
#include "services/sound.h"
#include "session/receive_pump.h"

TypingState typing;

namespace {

WindowId typing_window() { return layout.local_window; }

void margin_bell(int count) {
  if (settings.MARGINBELL != 0 && settings.MARGINBELL == count) tone(450, 200, 50);
}

void put(std::string_view text) { screen().put(typing_window(), text); }
void left(int n) { screen().cursor_left(typing_window(), n); }

void fresh_row() {
  left(80);
  screen().clear_eol(typing_window());
  put("_");
}

void end_row() {
  left(1);
  put(" ");
  new_line(typing_window());
  put("_");
}

void backspace_mark() {
  left(2);
  put("_ ");
  left(1);
}

void send_typed_line() {
  end_row();
  const std::string_view text(typing.line, typing.length);
  // Shown and logged only when it went: without a port the operator is told
  // that nothing was sent (the port's notice), and the line is dropped.
  if (send_line(text)) pump_local_text(text);
  typing.line[0] = '\0';
  typing.length = 0;
}

void show_key(int key) {
  char c = static_cast<char>(key);
  left(1);
  put(std::string_view(&c, 1));
  put("_");
}
}  // namespace

void line_mode_key(int key, bool reset) {
  margin_bell(typing.length);
  if (reset) {
    fresh_row();
    typing.line[0] = '\0';
    typing.length = 0;
    return;
  }
  if (key == keys::ENTER) {
    send_typed_line();
    return;
  }
  if (key == keys::BACKSPACE) {
    if (typing.length > 0) typing.line[--typing.length] = '\0';
    backspace_mark();
    return;
  }
  // A full line goes out and the key begins the next one: a pasted paragraph
  // keeps every letter.
  if (typing.length >= TYPED_LINE_MAX) send_typed_line();
  typing.line[typing.length++] = static_cast<char>(key);
  typing.line[typing.length] = '\0';
  show_key(key);
}

void start_typing() {
  autobaud_key(0, true);
  line_mode_key(0, true);
}

void autobaud_key(int key, bool reset) {
  if (reset) {
    fresh_row();
    typing.autobaud_column = 0;
    return;
  }
  margin_bell(typing.autobaud_column);
  send_char(static_cast<uint8_t>(key));
  if (key == keys::ENTER || typing.autobaud_column >= TYPED_LINE_MAX) {
    end_row();
    typing.autobaud_column = 0;
    return;
  }
  if (key == keys::BACKSPACE) {
    backspace_mark();
    if (typing.autobaud_column > 0) --typing.autobaud_column;
    return;
  }
  show_key(key);
  ++typing.autobaud_column;
}
