// The speaker: a stream of tones and silences, each played for its whole length.
#pragma once

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Sounds hz for ms milliseconds and returns when they have passed on the clock.
  // Below 19 Hz it is silence of the same length. Consecutive calls join without
  // a gap, so a change of frequency is heard at once.
  virtual void play(int hz, int ms) = 0;
  // Ends a sound cleanly (no click); the next play starts from silence.
  virtual void stop() = 0;
  // Sounds hz for ms without waiting for it: returns at once, and the tone ends
  // by itself (a play or stop meanwhile takes over). Ignored while an earlier
  // started tone still sounds.
  virtual void start(int hz, int ms) = 0;
};
