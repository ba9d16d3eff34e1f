// The sleep under every wait of the program (wait/wait.h), and the stop and
// hang-up news of the terminal that every wait serves.
#pragma once

struct Platform;

class InputWait {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  explicit InputWait(Platform& platform) : platform(platform) {}
  // Flushes the screen (unless told not to) and sleeps until a key or a signal
  // may be ready, extra_fd (when >= 0) is readable, or max_ms pass. Runs no
  // routine itself. First takes what the terminal has sent into the keyboard,
  // unless the caller knows that nothing can be there.
  void wait_for_input(int max_ms, int extra_fd = -1, bool flush = true, bool take_keys = true);
  // A keyboard that can send nothing more is a terminal hung up: the end is
  // asked for as SIGHUP would.
  void note_hang_up();
  // After SIGTSTP: the terminal goes back to the shell's modes while stopped,
  // and is taken back whole on continuing.
  void serve_stop();

 private:
  Platform& platform;
};
