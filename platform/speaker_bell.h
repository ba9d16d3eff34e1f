// The terminal's bell for each tone, silence for its length.
#pragma once
#include <unistd.h>

#include "kit/speaker.h"
#include "kit/speaker_pace.h"

class BellSpeaker : public Speaker {
 public:
  explicit BellSpeaker(Clock& clock, int fd = STDOUT_FILENO) : fd_(fd), pace_(clock), started_(clock) {}
  void play(int hz, int ms) override;
  void stop() override {}
  void start(int hz, int ms) override;

 private:
  int fd_;
  SpeakerPace pace_;
  StartedTone started_;
};
