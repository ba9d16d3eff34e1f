// The terminal lent to someone else for a while (a child program, the shell
// while we are stopped): the screen and the key modes are given back to the
// shell's modes, and taken back whole however the borrowing code ends.
#pragma once

struct Platform;

class TerminalLoan {
 public:
  // Draws what is pending, then gives the screen and the keyboard up.
  // With cleared, the terminal's own screen is cleared for a child's output.
  explicit TerminalLoan(Platform& platform, bool cleared = false);
  // Takes the keyboard back (when not yet taken) and redraws the whole screen,
  // at whatever size the terminal has now.
  ~TerminalLoan();
  TerminalLoan(const TerminalLoan&) = delete;
  TerminalLoan& operator=(const TerminalLoan&) = delete;

  // The key modes back early, while the screen stays given up: for a key read
  // under a child's output that must not be drawn over.
  void take_keyboard_back();

 private:
  Platform& platform_;
  bool keyboard_lent_ = false;
};
