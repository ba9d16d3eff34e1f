#include "session/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/settings.h"
#include "kit/platform.h"
#include "platform/real_clock.h"
#include "platform/signals.h"
#include "platform/speaker_factory.h"
#include "platform/terminal.h"
#include "platform/terminal_console.h"
#include "platform/terminal_keyboard.h"
#include "wait/wait.h"

void Runtime::start_runtime() {
  install_signal_handlers();
  clock_ = std::make_unique<RealClock>();
  const bool utf8 = take_locale_is_utf8();
  keyboard_ = std::make_unique<TerminalKeyboard>(0, utf8);
  console_ = std::make_unique<TerminalConsole>(STDOUT_FILENO, utf8);
  platform.clock = clock_.get();
  platform.keyboard = keyboard_.get();
  platform.console = console_.get();
  if (keyboard_->fd() >= 0) clock_->watch_fd(keyboard_->fd());
  if (signal_fd() >= 0) clock_->watch_fd(signal_fd());
}

void Runtime::start_speaker() {
  std::string problem;
  speaker_ = make_speaker(*clock_, settings.SOUND, settings.SOUNDFILE, &problem);
  platform.speaker = speaker_.get();
  if (problem.empty()) return;
  std::string text = "WARNING:  cannot write the sound file " + std::string(settings.SOUNDFILE) + ": " +
                     problem + ".\nSounds are off.\npress any key to continue......";
  platform.console->print(text);
  wait_loop.get_key();
  platform.console->print("\n");
}

bool Runtime::take_screen() {
  platform.console->flush();
  screen_ = take_over_screen();
  platform.screen = screen_.get();
  return platform.screen != nullptr;
}

void Runtime::release_screen() {
  platform.screen = nullptr;
  screen_.reset();
}

void Runtime::end_out_of_memory() {
  platform = Platform{};
  screen_.reset();
  keyboard_.reset();
  std::fputs("pelmor: out of memory\n", stderr);
  end_process(1);
}

void Runtime::end_process(int code) {
  if (platform.console) platform.console->flush();
  platform = Platform{};
  screen_.reset();
  speaker_.reset();
  console_.reset();
  keyboard_.reset();
  clock_.reset();
  std::exit(code);
}
