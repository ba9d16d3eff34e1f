#include "platform/speaker_factory.h"

#include "platform/speaker_alsa.h"
#include "platform/speaker_bell.h"
#include "platform/speaker_off.h"
#include "platform/speaker_wav.h"

std::unique_ptr<Speaker> make_speaker(Clock& clock, SoundOutput out, std::string_view wav_path, std::string* wav_problem) {
  switch (out) {
    case SoundOutput::ALSA:
      if (auto speaker = open_alsa_speaker(clock)) return speaker;
      return std::make_unique<BellSpeaker>(clock);
    case SoundOutput::BELL:
      return std::make_unique<BellSpeaker>(clock);
    case SoundOutput::WAV:
      if (auto speaker = WavSpeaker::create(clock, wav_path, wav_problem)) return speaker;
      return std::make_unique<OffSpeaker>(clock);
    case SoundOutput::OFF:
      break;
  }
  return std::make_unique<OffSpeaker>(clock);
}
