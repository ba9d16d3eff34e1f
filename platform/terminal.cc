#include "platform/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ncurses_screen.h"
#include "platform/terminal_keyboard.h"

bool take_locale_is_utf8() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");  // numbers in files and to the TNC stay as they are
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

namespace {
bool big_enough(const winsize& ws, int least_rows) { return ws.ws_col >= SCREEN_COLS && ws.ws_row >= least_rows; }

// Asks for at least 80 x least_rows and waits until the size changes or wait_ms is over.
void ask_to_grow(int fd, winsize& ws, int wait_ms, int least_rows) {
  char request[32];
  int n = snprintf(request, sizeof request, "\x1b[8;%d;%dt", std::max<int>(ws.ws_row, least_rows),
                   std::max<int>(ws.ws_col, SCREEN_COLS));
  if (write(fd, request, n) != n) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  const winsize before = ws;
  while (std::chrono::steady_clock::now() < deadline) {
    poll(nullptr, 0, 10);
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return;
    if (ws.ws_col != before.ws_col || ws.ws_row != before.ws_row) return;
  }
}
}  // namespace

bool xterm_like(std::string_view term) {
  for (std::string_view family : {"xterm", "vte", "gnome", "konsole", "rxvt", "putty"})
    if (term.starts_with(family)) return true;
  return false;
}

bool takes_resize_request(std::string_view term) { return xterm_like(term); }

std::string terminal_type() {
  const char* term = std::getenv("TERM");
  return term ? term : "";
}

bool terminal_size_ok(std::string& message, int least_rows) {
  return terminal_size_ok(STDOUT_FILENO, message, terminal_type(), 1000, least_rows);
}

bool terminal_size_ok(int fd, std::string& message, std::string_view term, int wait_ms, int least_rows) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) {
    message = "Pelmor needs a terminal of at least 80 x " + std::to_string(least_rows) +
              "; its output is not a terminal.";
    return false;
  }
  if (big_enough(ws, least_rows)) return true;
  if (takes_resize_request(term)) {
    ask_to_grow(fd, ws, wait_ms, least_rows);
    if (big_enough(ws, least_rows)) return true;
  }
  message = too_small_message(ws.ws_col, ws.ws_row, least_rows);
  return false;
}

std::string too_small_message(int cols, int rows, int least_rows) {
  std::string message = "Pelmor needs a terminal of at least 80 x " + std::to_string(least_rows) + "; this one is " +
                        std::to_string(cols) + " x " + std::to_string(rows) + ".";
  if (least_rows == SCREEN_ROWS && rows == SCREEN_ROWS - 1 && cols >= SCREEN_COLS)
    message +=
        "\nTo get the 25th row, make the window one row taller, or start the terminal at that"
        " size (for example xterm -geometry 80x25, or gnome-terminal --geometry=80x25).";
  return message;
}

std::unique_ptr<Screen> take_over_screen() {
  termios shell;
  bool keyboard_holds_it = TerminalKeyboard::shell_modes(shell);
  return NcursesScreen::create(stdout, stdin, nullptr, keyboard_holds_it ? &shell : nullptr);
}

void release_terminal_after_crash() { NcursesScreen::release_after_crash(); }
