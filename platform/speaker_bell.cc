#include "platform/speaker_bell.h"

#include "platform/speaker_synth.h"

void BellSpeaker::play(int hz, int ms) {
  if (ms <= 0) return;
  // A bell cannot be held, so a tone rings once when it starts.
  if (hz >= MIN_TONE_HZ) {
    ssize_t rung = write(fd_, "\a", 1);
    (void)rung;  // a bell that cannot ring changes nothing else
  }
  pace_.wait(ms);
}
