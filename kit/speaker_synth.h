// Sine tones for the sound outputs that make samples. A tone fades in from
// silence and out to silence over a few milliseconds, and a change of frequency
// keeps the phase, so nothing clicks.
#pragma once
#include <cstddef>
#include <cstdint>

// The speaker cannot make anything lower.
constexpr int MIN_TONE_HZ = 19;
constexpr int FADE_MS = 3;
constexpr int TONE_AMPLITUDE = 12000;

class ToneSynth {
 public:
  explicit ToneSynth(int rate);
  // The next n samples of hz; below MIN_TONE_HZ the sounding tone fades out.
  void render(int hz, int16_t* out, size_t n);
  // Drops the tone at once, for a caller that has faded it out itself.
  void cut() { level_ = 0; }
  int fade_samples() const { return fade_samples_; }

 private:
  int rate_;
  int fade_samples_;
  double phase_ = 0;  // in cycles, 0 <= phase < 1
  double step_ = 0;   // cycles per sample
  double level_ = 0;  // fade envelope, 0..1
};
