#include "session/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/settings.h"
#include "platform/platform.h"
#include "platform/real_clock.h"
#include "platform/signals.h"
#include "platform/speaker_factory.h"
#include "platform/terminal.h"
#include "platform/terminal_console.h"
#include "platform/terminal_keyboard.h"
#include "wait/wait.h"

namespace {
struct Runtime {
  std::unique_ptr<RealClock> clock;
  std::unique_ptr<TerminalKeyboard> keyboard;
  std::unique_ptr<TerminalConsole> console;
  std::unique_ptr<Speaker> speaker;
  std::unique_ptr<Screen> screen;
};
Runtime runtime;
}  // namespace

void start_runtime() {
  install_signal_handlers();
  runtime.clock = std::make_unique<RealClock>();
  const bool utf8 = take_locale_is_utf8();
  runtime.keyboard = std::make_unique<TerminalKeyboard>(0, utf8);
  runtime.console = std::make_unique<TerminalConsole>(STDOUT_FILENO, utf8);
  platform.clock = runtime.clock.get();
  platform.keyboard = runtime.keyboard.get();
  platform.console = runtime.console.get();
  if (runtime.keyboard->fd() >= 0) runtime.clock->watch_fd(runtime.keyboard->fd());
  if (signal_fd() >= 0) runtime.clock->watch_fd(signal_fd());
}

void start_speaker() {
  std::string problem;
  runtime.speaker = make_speaker(*runtime.clock, settings.SOUND, settings.SOUNDFILE, &problem);
  platform.speaker = runtime.speaker.get();
  if (problem.empty()) return;
  std::string text = "WARNING:  cannot write the sound file " + std::string(settings.SOUNDFILE) + ": " +
                     problem + ".\nSounds are off.\npress any key to continue......";
  platform.console->print(text);
  get_key();
  platform.console->print("\n");
}

bool take_screen() {
  platform.console->flush();
  runtime.screen = take_over_screen();
  platform.screen = runtime.screen.get();
  return platform.screen != nullptr;
}

void release_screen() {
  platform.screen = nullptr;
  runtime.screen.reset();
}

void end_out_of_memory() {
  platform = Platform{};
  runtime.screen.reset();
  runtime.keyboard.reset();
  std::fputs("pelmor: out of memory\n", stderr);
  end_process(1);
}

void end_process(int code) {
  if (platform.console) platform.console->flush();
  platform = Platform{};
  runtime.screen.reset();
  runtime.speaker.reset();
  runtime.console.reset();
  runtime.keyboard.reset();
  runtime.clock.reset();
  std::exit(code);
}
