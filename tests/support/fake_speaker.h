// A speaker that writes down what it was asked to play and lets the clock run
// for it, so a fake clock shows how long the sounds took.
#pragma once
#include <cstddef>
#include <vector>

#include "kit/speaker.h"
#include "kit/speaker_pace.h"

struct Segment {
  int hz;
  int ms;
  bool operator==(const Segment&) const = default;
};

class FakeSpeaker : public Speaker {
 public:
  explicit FakeSpeaker(Clock& clock) : clock_(&clock), started_tone_(clock) {}
  void play(int hz, int ms) override;
  void stop() override;
  void start(int hz, int ms) override;

  // True while the last play was a tone that no stop or silence has ended.
  bool sounding() const { return sounding_; }
  int total_ms() const;

  std::vector<Segment> segments;  // every play, in order, as given
  std::vector<size_t> stops_at;   // segments.size() at each stop
  std::vector<Segment> started;   // every start that began a tone, in order; they take no time

 private:
  Clock* clock_;
  bool sounding_ = false;
  StartedTone started_tone_;
};
