// The speaker the SOUND setting asks for.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "platform/speaker.h"

// Never fails: without an audio device ALSA becomes the terminal bell, and a WAV
// file that cannot be written becomes silence, with the reason in *wav_problem.
std::unique_ptr<Speaker> make_speaker(SoundOutput out, std::string_view wav_path,
                                      std::string* wav_problem = nullptr);
