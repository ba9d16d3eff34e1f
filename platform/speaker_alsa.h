// Tones through an ALSA playback device: the system's default reaches the sound
// card, PulseAudio or PipeWire alike.
#pragma once
#include <memory>
#include <string_view>

#include "kit/clock.h"
#include "kit/speaker.h"

// nullptr when the device cannot be opened; ALSA's own complaints are kept off
// the terminal.
std::unique_ptr<Speaker> open_alsa_speaker(Clock& clock, std::string_view device = "default");
