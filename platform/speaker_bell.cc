#include "platform/speaker_bell.h"

#include "kit/speaker_synth.h"

namespace {
// A bell cannot be held, so a tone rings once when it starts.
void ring(int fd, int hz) {
  if (hz < MIN_TONE_HZ) return;
  ssize_t rung = write(fd, "\a", 1);
  (void)rung;  // a bell that cannot ring changes nothing else
}
}  // namespace

void BellSpeaker::play(int hz, int ms) {
  if (ms <= 0) return;
  ring(fd_, hz);
  pace_.wait(ms);
}

void BellSpeaker::start(int hz, int ms) {
  if (started_.begin(ms)) ring(fd_, hz);
}
