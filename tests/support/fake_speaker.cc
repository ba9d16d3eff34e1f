/*
 * Logs plays, starts and stops for tests to inspect, sleeping on the clock only for plays of
 * positive length.
 */
#include "tests/support/fake_speaker.h"

#include "kit/speaker_synth.h"

void FakeSpeaker::play(int hz, int ms) {
  segments.push_back({hz, ms});
  // A pitch under MIN_TONE_HZ counts as silence, yet is logged and still takes its time.
  sounding_ = hz >= MIN_TONE_HZ && ms > 0;
  if (ms > 0) clock_->sleep_ms(ms);
}

void FakeSpeaker::start(int hz, int ms) {
  if (started_tone_.begin(ms)) started.push_back({hz, ms});
}

void FakeSpeaker::stop() {
  stops_at.push_back(segments.size());
  sounding_ = false;
}

int FakeSpeaker::total_ms() const {
  int total = 0;
  for (const Segment& s : segments) total += s.ms;
  return total;
}
