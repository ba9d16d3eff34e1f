// The timekeeping every speaker shares: a sound lasts its length on the program's
// clock, and sounds that follow each other are laid end to end, so that a late
// wake-up shortens the next sound instead of adding up over a Morse text.
#pragma once
#include <cstdint>
#include <optional>

#include "kit/clock.h"

// The tones begun without waiting: one at a time, on the program's clock.
class StartedTone {
 public:
  explicit StartedTone(Clock& clock) : clock_(&clock) {}
  // False while the last tone begun is still sounding; else it begins one of ms.
  bool begin(int ms) {
    int64_t now = clock_->now_ms();
    if (ms <= 0 || (until_ && now < *until_)) return false;
    until_ = now + ms;
    return true;
  }

 private:
  Clock* clock_;
  std::optional<int64_t> until_;
};

class SpeakerPace {
 public:
  explicit SpeakerPace(Clock& clock) : clock_(&clock) {}
  // Blocks until ms have passed since the previous sound ended, when this one
  // follows it at once, or else since now.
  void wait(int ms) {
    Clock& clock = *clock_;
    int64_t now = clock.now_ms();
    bool joins = end_ && now >= *end_ && now - *end_ <= JOIN_MS;
    end_ = (joins ? *end_ : now) + ms;
    while (now < *end_) {
      clock.sleep_ms(static_cast<int>(*end_ - now));
      now = clock.now_ms();
    }
  }

 private:
  // A later start is a pause of the program between sounds, not a delay to make up.
  static constexpr int64_t JOIN_MS = 5;
  Clock* clock_;
  std::optional<int64_t> end_;
};
