#include "services/sound.h"

#include "config/settings.h"
#include "kit/platform.h"
#include "wait/wait.h"

namespace {
constexpr int ALERT_CYCLES = 10;
constexpr int ALERT_HIGH_HZ = 1200;
constexpr int ALERT_LOW_HZ = 600;
constexpr int ALERT_HALF_MS = 200;
constexpr int ALERT_END_MS = 100;
constexpr int BEEP_HZ = 500;
constexpr int BEEP_MS = 200;

// A sound blocks the program: what it announces must be on screen first.
void show_output(Platform& platform) {
  if (platform.screen) platform.screen->flush();
  if (platform.console) platform.console->flush();
}
}  // namespace

// A tone blocks the program for its length: what must go on meanwhile (our
// own TNC's links) has its turn after each.
void Sound::play(int hz, int ms) {
  platform.speaker->play(hz, ms);
  if (wait_state.service) wait_state.service->serve();
}

void Sound::quiet(int ms) { play(0, ms); }

void Sound::tone(int hz, int on_ms, int off_ms) {
  show_output(platform);
  play(hz, on_ms);
  platform.speaker->stop();
  quiet(off_ms);
}

void Sound::beep() { tone(BEEP_HZ, BEEP_MS, 100); }

void Sound::bell() { platform.speaker->start(BEEP_HZ, BEEP_MS); }

void Sound::connect_alert() {
  show_output(platform);
  Speaker& speaker = *platform.speaker;
  Keyboard& keyboard = *platform.keyboard;
  for (int cycle = 0; cycle < ALERT_CYCLES; ++cycle) {
    play(ALERT_HIGH_HZ, ALERT_HALF_MS);
    play(ALERT_LOW_HZ, ALERT_HALF_MS);
    if (keyboard.key_waiting()) {
      // A key code is the whole key, extended keys included.
      keyboard.take_key();
      break;
    }
  }
  speaker.stop();
  quiet(ALERT_END_MS);
}

void Sound::play_morse(std::string_view text) {
  if (settings.MORSESPEED <= 0) return;
  int unit = 1200 / settings.MORSESPEED;
  show_output(platform);
  for (char c : text) {
    if (c == '.')
      tone(settings.MORSETONE, unit, unit);
    else if (c == '-')
      tone(settings.MORSETONE, 3 * unit, unit);
    else if (c == ' ')
      quiet(3 * unit);
  }
  quiet(7 * unit);
}
