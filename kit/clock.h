// Time: a monotonic clock, the time of day, and the one place where the program sleeps.
#pragma once
#include <cstdint>

struct TimeOfDay {
  int year;    // e.g. 2026
  int month;   // 1-12
  int day;     // 1-31
  int hour;    // 0-23
  int minute;  // 0-59
  int second;  // 0-59
  int millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t now_ms() = 0;  // monotonic
  virtual TimeOfDay time_of_day() = 0;
  // Sleeps until a watched descriptor or extra_fd (when >= 0) is readable, a
  // signal arrives, or max_ms pass.
  virtual void wait_event(int max_ms, int extra_fd) = 0;
  // True when the last wait_event ran its full time with nothing readable and
  // no signal: whoever looked at the descriptors just before it need not look again.
  virtual bool last_wait_quiet() const { return false; }
  // Whether the last wait_event found fd readable (or hung up), or did not
  // watch it: a descriptor that it watched and did not find so need not be
  // looked at before the next wait. A clock that cannot tell says true.
  virtual bool last_wait_saw(int fd) const {
    (void)fd;
    return true;
  }
  // Counts the waits, so that what is done once a wait is not done again for
  // the same one; 0 from a clock that cannot tell.
  virtual uint64_t wait_count() const { return 0; }
  // Sleeps exactly ms, whatever input arrives (sounds, fixed pauses).
  virtual void sleep_ms(int ms) = 0;
  // Descriptors every wait_event watches: the keyboard, the signal pipe.
  virtual void watch_fd(int fd) = 0;
};

// Clock ticks of the PC timer, 18.2 a second.
constexpr double TICKS_PER_SECOND = 18.2;
constexpr int ticks_to_ms(int ticks) { return static_cast<int>(ticks * 1000.0 / TICKS_PER_SECOND + 0.5); }
