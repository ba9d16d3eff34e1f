// A clock whose time moves only when the program waits: waits cost no real time.
#pragma once
#include <functional>

#include "kit/clock.h"

class FakeClock : public Clock {
 public:
  int64_t now_ms() override { return now_; }
  TimeOfDay time_of_day() override;
  void wait_event(int max_ms, int extra_fd) override;
  void sleep_ms(int ms) override;
  void watch_fd(int) override {}

  void advance(int64_t ms) { now_ += ms; }
  void set_time_of_day(TimeOfDay t) { base_ = t; base_ms_ = now_; }
  // Called on every wait with the time reached, e.g. to make a key arrive.
  std::function<void(int64_t now_ms)> on_wait;
  int64_t slept_ms = 0;  // total of sleep_ms calls

 private:
  int64_t now_ = 0;
  TimeOfDay base_{2026, 12, 22, 12, 0, 0};
  int64_t base_ms_ = 0;
};
