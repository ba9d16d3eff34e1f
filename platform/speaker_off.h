// No sound: each tone and silence only takes its time.
#pragma once
#include "kit/speaker.h"
#include "kit/speaker_pace.h"

class OffSpeaker : public Speaker {
 public:
  explicit OffSpeaker(Clock& clock) : pace_(clock) {}
  void play(int hz, int ms) override;
  void stop() override {}
  void start(int, int) override {}  // nothing sounds, nothing to wait for

 private:
  SpeakerPace pace_;
};
