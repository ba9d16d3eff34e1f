// The speaker the SOUND setting asks for.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "kit/clock.h"
#include "kit/speaker.h"

// Where tones go: the sound card, the terminal bell, nowhere, or a WAV file.
enum class SoundOutput { ALSA, BELL, OFF, WAV };

// Never fails: without an audio device ALSA becomes the terminal bell, and a WAV
// file that cannot be written becomes silence, with the reason in *wav_problem.
std::unique_ptr<Speaker> make_speaker(Clock& clock, SoundOutput out, std::string_view wav_path,
                                      std::string* wav_problem = nullptr);
