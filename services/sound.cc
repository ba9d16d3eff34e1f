/*
 * Turns each sound into calls on the platform's speaker, with silence played as a tone of 0 Hz so
 * that it takes time as well. Sounds that block first flush the screen and console. The beep and
 * the Morse marks go through tone, which stops the speaker before its silence; the connect alert
 * drives the speaker itself so that its two pitches join without a gap.
 */
#include "services/sound.h"

#include "config/settings.h"
#include "kit/platform.h"

namespace {
constexpr int ALERT_CYCLES = 10;
constexpr int ALERT_HIGH_HZ = 1200;
constexpr int ALERT_LOW_HZ = 600;
constexpr int ALERT_HALF_MS = 200;
constexpr int ALERT_END_MS = 100;
constexpr int BEEP_HZ = 500;
constexpr int BEEP_MS = 200;

void silence(Platform& platform, int ms) { platform.speaker->play(0, ms); }

// A sound blocks the program: what it announces must be on screen first.
void show_output(Platform& platform) {
  if (platform.screen) platform.screen->flush();
  if (platform.console) platform.console->flush();
}
}  // namespace

void Sound::tone(int hz, int on_ms, int off_ms) {
  show_output(platform);
  platform.speaker->play(hz, on_ms);
  platform.speaker->stop();
  silence(platform, off_ms);
}

void Sound::beep() { tone(BEEP_HZ, BEEP_MS, 100); }

void Sound::bell() { platform.speaker->start(BEEP_HZ, BEEP_MS); }

void Sound::connect_alert() {
  show_output(platform);
  Speaker& speaker = *platform.speaker;
  Keyboard& keyboard = *platform.keyboard;
  // The key is looked for after both halves, so even one already waiting lets 400 ms sound.
  for (int cycle = 0; cycle < ALERT_CYCLES; ++cycle) {
    speaker.play(ALERT_HIGH_HZ, ALERT_HALF_MS);
    speaker.play(ALERT_LOW_HZ, ALERT_HALF_MS);
    if (keyboard.key_waiting()) {
      // A key code is the whole key, extended keys included.
      keyboard.take_key();
      break;
    }
  }
  speaker.stop();
  silence(platform, ALERT_END_MS);
}

void Sound::play_morse(std::string_view text) {
  if (settings.MORSESPEED <= 0) return;
  // Whole milliseconds: speed 7 gives 171, and above 1200 the unit is 0.
  int unit = 1200 / settings.MORSESPEED;
  show_output(platform);
  for (char c : text) {
    if (c == '.')
      tone(settings.MORSETONE, unit, unit);
    else if (c == '-')
      tone(settings.MORSETONE, 3 * unit, unit);
    else if (c == ' ')
      silence(platform, 3 * unit);
  }
  silence(platform, 7 * unit);
}
