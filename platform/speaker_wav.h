// Sound into a WAV file (16-bit mono PCM): every tone and silence is appended as
// it is played, and the header is kept valid, so the file can be read at any time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/speaker.h"
#include "kit/speaker_pace.h"
#include "kit/speaker_synth.h"

class WavSpeaker : public Speaker {
 public:
  static constexpr int RATE = 16000;

  // Creates (or empties) the file; nullptr when it cannot be written, with the
  // reason in *why. A symbolic link, or anything but a regular file, is refused:
  // a link would empty whatever it points to.
  static std::unique_ptr<WavSpeaker> create(Clock& clock, std::string_view path, std::string* why = nullptr);
  WavSpeaker(Clock& clock, std::string_view path);  // see ok() and failure()
  ~WavSpeaker() override;
  bool ok() const { return fd_ >= 0; }
  const std::string& failure() const { return failure_; }

  void play(int hz, int ms) override;
  void stop() override;
  // The file has no clock of its own: the tone is written whole at once.
  void start(int hz, int ms) override;

 private:
  void write_sound(int hz, int ms);
  void fade_out_tail();
  void append(const int16_t* samples, size_t n);

  int fd_ = -1;
  std::string failure_;
  uint32_t data_bytes_ = 0;
  ToneSynth synth_{RATE};
  // The end of the sounding tone, held back until the next play tells whether
  // it goes on or must fade out within its own length.
  std::vector<int16_t> tail_;
  SpeakerPace pace_;
  StartedTone started_;
};
