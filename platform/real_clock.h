// The system's clocks, and the program's one sleeping place: poll().
#pragma once
#include <cstdint>
#include <ctime>

#include "kit/clock.h"

// CLOCK_MONOTONIC in milliseconds.
int64_t monotonic_ms();

class RealClock : public Clock {
 public:
  int64_t now_ms() override { return monotonic_ms(); }
  TimeOfDay time_of_day() override;  // local time
  void wait_event(int max_ms, int extra_fd) override;
  bool last_wait_quiet() const override { return quiet_; }
  bool last_wait_saw(int fd) const override;
  uint64_t wait_count() const override { return waits_; }
  void sleep_ms(int ms) override;
  void watch_fd(int fd) override;  // negative and repeated descriptors are ignored

 private:
  static constexpr int MAX_WATCHED = 8;
  int watched_[MAX_WATCHED];
  int watched_count_ = 0;
  bool quiet_ = false;
  uint64_t waits_ = 0;
  int seen_[MAX_WATCHED + 1];  // the descriptors the last wait found readable
  int seen_count_ = 0;
  int looked_[MAX_WATCHED + 1];  // and those it watched
  int looked_count_ = 0;
  time_t cached_second_ = -1;
  TimeOfDay cached_{};
};
