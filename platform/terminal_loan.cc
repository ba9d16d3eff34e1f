/*
 * Suspends screen and keyboard while it lives, then resumes the keyboard and redraws the screen.
 */
#include "platform/terminal_loan.h"

#include "platform/platform.h"

TerminalLoan::TerminalLoan() {
  if (platform.console) platform.console->flush();
  if (platform.screen) {
    platform.screen->flush();
    platform.screen->suspend();
  }
  if (platform.keyboard) {
    platform.keyboard->suspend();
    keyboard_lent_ = true;
  }
}

TerminalLoan::~TerminalLoan() {
  take_keyboard_back();
  if (platform.screen) platform.screen->redraw_all();
}

void TerminalLoan::take_keyboard_back() {
  if (!keyboard_lent_) return;
  // Cleared so that the destructor's call after an early one does nothing.
  keyboard_lent_ = false;
  if (platform.keyboard) platform.keyboard->resume();
}
