#include "kit/terminal_loan.h"

#include "kit/platform.h"

TerminalLoan::TerminalLoan(Platform& platform, bool cleared) : platform_(platform) {
  if (platform_.console) platform_.console->flush();
  if (platform_.screen) {
    platform_.screen->flush();
    platform_.screen->suspend();
    if (cleared) platform_.screen->clear_suspended();
  }
  if (platform_.keyboard) {
    platform_.keyboard->suspend();
    keyboard_lent_ = true;
  }
}

TerminalLoan::~TerminalLoan() {
  take_keyboard_back();
  if (platform_.screen) platform_.screen->redraw_all();
}

void TerminalLoan::take_keyboard_back() {
  if (!keyboard_lent_) return;
  keyboard_lent_ = false;
  if (platform_.keyboard) platform_.keyboard->resume();
}
