// Keys typed while the TNC (or the link behind our own) takes no more text:
// they wait here in order, a bounded number, for the main loop to handle once
// it does. ESC and ALT-X are never held behind a stalled send: ESC stops what
// waits to be sent, ALT-X reaches the exit question at once.
#pragma once
#include <cstddef>
#include <deque>

struct Platform;

class HeldKeys {
 public:
  // Keys held at most (a pasted page); past it keys are refused, and the
  // operator hears of it, so that ESC and ALT-X behind them still come through.
  static constexpr size_t MAX_KEYS = 4096;
  enum class Stop { NONE, ESC, EXIT };

  // Wired by reference to the parts it works with; the session builds one.
  explicit HeldKeys(Platform& platform) : platform(platform) {}
  // Takes what the terminal has typed, holding it up to the bound and
  // refusing the rest; stops at ESC or ALT-X (not held) and says which.
  Stop take();
  // The oldest held key, or -1.
  int next();
  bool empty() const { return keys_.empty(); }
  // Drops every held key; how many there were.
  size_t clear();
  // Keys refused since the last call.
  size_t take_refused();
  // A send given up for ESC or ALT-X (by a waiting send, which cannot act on
  // it): the main loop stops the rest and, for ALT-X, asks the question.
  void note_stop(Stop stop) { stopped_ = stop; }
  Stop take_stop();

 private:
  Platform& platform;
  std::deque<int> keys_;
  size_t refused_ = 0;
  Stop stopped_ = Stop::NONE;
};
