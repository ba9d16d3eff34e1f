#include "platform/terminal.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/ncurses_screen.h"
#include "platform/terminal_keyboard.h"

bool take_locale_is_utf8() {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");  // numbers in files and to the TNC stay as they are
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

bool terminal_size_ok(std::string& message) { return terminal_size_ok(STDOUT_FILENO, message); }

bool terminal_size_ok(int fd, std::string& message) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) {
    message = "Pelmor needs a terminal of at least 80 x 25; its output is not a terminal.";
    return false;
  }
  if (ws.ws_col >= SCREEN_COLS && ws.ws_row >= SCREEN_ROWS) return true;
  message = "Pelmor needs a terminal of at least 80 x 25; this one is " + std::to_string(ws.ws_col) + " x " +
            std::to_string(ws.ws_row) + ".";
  return false;
}

std::unique_ptr<Screen> take_over_screen() {
  termios shell;
  bool keyboard_holds_it = TerminalKeyboard::shell_modes(shell);
  return NcursesScreen::create(stdout, stdin, nullptr, keyboard_holds_it ? &shell : nullptr);
}

void release_terminal_after_crash() { NcursesScreen::release_after_crash(); }
