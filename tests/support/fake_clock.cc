#include "tests/support/fake_clock.h"

#include <ctime>

TimeOfDay FakeClock::time_of_day() {
  std::tm tm{};
  tm.tm_year = base_.year - 1900;
  tm.tm_mon = base_.month - 1;
  tm.tm_mday = base_.day;
  tm.tm_hour = base_.hour;
  tm.tm_min = base_.minute;
  tm.tm_sec = base_.second + static_cast<int>((now_ - base_ms_) / 1000);
  timegm(&tm);  // normalises the fields
  int ms = static_cast<int>((now_ - base_ms_) % 1000);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}

void FakeClock::wait_event(int max_ms, int) {
  now_ += max_ms > 0 ? max_ms : 1;
  if (on_wait) on_wait(now_);
}

void FakeClock::sleep_ms(int ms) {
  if (ms > 0) {
    now_ += ms;
    slept_ms += ms;
  }
  if (on_wait) on_wait(now_);
}
