#include "kit/speaker_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

ToneSynth::ToneSynth(int rate) : rate_(rate), fade_samples_(std::max(1, rate * FADE_MS / 1000)) {}

void ToneSynth::render(int hz, int16_t* out, size_t n) {
  bool sounding = hz >= MIN_TONE_HZ;
  if (sounding) {
    // From silence a tone starts at phase 0; otherwise only the speed of the
    // phase changes, so the wave goes on without a jump.
    if (level_ == 0) phase_ = 0;
    step_ = static_cast<double>(hz) / rate_;
  }
  double target = sounding ? 1.0 : 0.0;
  double fade = 1.0 / fade_samples_;
  for (size_t i = 0; i < n; ++i) {
    if (level_ < target) level_ = std::min(target, level_ + fade);
    if (level_ > target) level_ = std::max(target, level_ - fade);
    if (level_ == 0) {
      out[i] = 0;
      continue;
    }
    out[i] =
        static_cast<int16_t>(std::lround(TONE_AMPLITUDE * level_ * std::sin(2 * std::numbers::pi * phase_)));
    phase_ += step_;
    phase_ -= std::floor(phase_);
  }
}
