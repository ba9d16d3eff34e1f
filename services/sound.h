// Every sound of the program: the plain tone, the error beep, the incoming-connect
// warble and the Morse player. Each blocks until it is over and leaves the
// speaker silent; the wait's service (our own TNC) is served between its tones.
#pragma once
#include <string_view>

struct Platform;
struct Settings;
struct WaitState;

class Sound {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Sound(Platform& platform, Settings& settings, WaitState& wait_state)
      : platform(platform), settings(settings), wait_state(wait_state) {}
  // hz for on_ms, then off_ms of silence.
  void tone(int hz, int on_ms, int off_ms);
  // 500 Hz for 200 ms, then 100 ms of silence.
  void beep();
  // The BEL of received text: the beep's tone begun without waiting for it, so
  // that the text keeps flowing; a BEL while it still sounds adds nothing.
  void bell();
  // 1200 Hz and 600 Hz in turn, 400 ms a cycle, ten cycles or until the cycle in
  // which a key is seen; the key is used up.
  void connect_alert();
  // Dots, dashes and blanks at MORSESPEED words per minute in MORSETONE; other
  // characters are skipped. Silent when MORSESPEED is 0 or below.
  void play_morse(std::string_view text);

 private:
  // One stretch of sound, then the service's turn.
  void play(int hz, int ms);
  void quiet(int ms);

  Platform& platform;
  Settings& settings;
  WaitState& wait_state;
};
