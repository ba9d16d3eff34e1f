// Keys from the terminal on a descriptor (normally 0). While the object lives the
// terminal is in key mode: no line editing, no echo, no signal keys, no XON/XOFF,
// but output processing stays, so "\n" still starts a new line. One at a time.
#pragma once

#include <termios.h>

#include "kit/key_decoder.h"
#include "kit/keyboard.h"

class TerminalKeyboard : public Keyboard {
 public:
  // utf8: the locale's character set; without it a byte with the eighth bit
  // set is Meta (see KeyDecoder::set_eight_bit_meta).
  explicit TerminalKeyboard(int fd = 0, bool utf8 = true);
  ~TerminalKeyboard() override;  // the saved modes come back exactly
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  bool key_waiting() override;
  int take_key() override;
  bool key_ready() const override { return decoder_.key_ready(); }
  int fd() const override;  // -1 once the input has ended (not a terminal, at EOF)
  int pending_timeout_ms() const override;
  bool input_ended() const override { return ended_; }
  void suspend() override;
  void resume() override;

  // Puts the saved modes back; async-signal-safe, for the crash path.
  static void restore_after_crash();
  // The modes the terminal had before the keyboard took it (the shell's); false
  // when no keyboard holds a terminal.
  static bool shell_modes(termios& out);

 private:
  void read_input();

  int fd_;
  bool ended_ = false;
  KeyDecoder decoder_;
  termios key_modes_{};
  bool have_modes_ = false;
};
