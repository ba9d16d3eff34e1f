// The real platform services of the running program, and their release in order.
#pragma once
#include <memory>

#include "kit/screen.h"
#include "kit/speaker.h"
#include "platform/real_clock.h"
#include "platform/terminal_console.h"
#include "platform/terminal_keyboard.h"

class Waiter;
struct Platform;
struct Settings;

class Runtime {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Runtime(Platform& platform, Settings& settings, Waiter& wait_loop)
      : platform(platform), settings(settings), wait_loop(wait_loop) {}
  // Signal handlers, terminal keyboard, clock and console.
  void start_runtime();
  // The speaker the SOUND setting asks for, once the settings are known.
  void start_speaker();
  // Window mode: the window kit takes the screen; false when it cannot.
  bool take_screen();
  // The window kit gives the screen back.
  void release_screen();
  // Puts everything back (terminal modes, screen) and ends with code.
  [[noreturn]] void end_process(int code);
  // The same after memory ran out: everything put back, then the message on
  // standard error, code 1.
  [[noreturn]] void end_out_of_memory();

 private:
  Platform& platform;
  Settings& settings;
  Waiter& wait_loop;
  // The real services the platform record points at, while they are up.
  std::unique_ptr<RealClock> clock_;
  std::unique_ptr<TerminalKeyboard> keyboard_;
  std::unique_ptr<TerminalConsole> console_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<Screen> screen_;
};
