// The start-up's first stage, on the console: the version advisory, the
// command line's trace switch, and the settings read and applied.
#pragma once

#include "config/settings.h"
#include "session/command_line.h"

class CommandLineApply;
class Notices;
class Runtime;
class SettingsReader;
class Waiter;
struct Platform;
struct ProgramState;

class SettingsStart {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  SettingsStart(bool& echo_on, Platform& platform, ProgramState& program, Settings& settings,
                SettingsReader& settings_reader, CommandLineApply& command_line_apply, Notices& notices,
                Runtime& runtime, Waiter& wait_loop)
      : echo_on(echo_on),
        platform(platform),
        program(program),
        settings(settings),
        settings_reader(settings_reader),
        command_line_apply(command_line_apply),
        notices(notices),
        runtime(runtime),
        wait_loop(wait_loop) {}
  // The advisory, then the settings file the command line names (or the usual
  // one) read, its notes shown and the command line applied over it.
  void run(const CommandLine& line);
  // The old-version notice, unless ignore.ver exists or the clock is early.
  void version_advisory();
  // What reading the settings had to say, on the console; after a problem,
  // "press any key to continue......" and a wait for one key.
  void show_settings_notes(const SettingsNotes& notes);
  // The command line's -d turns trace mode on.
  void parse_options(const CommandLine& line);

 private:
  bool& echo_on;
  Platform& platform;
  ProgramState& program;
  Settings& settings;
  SettingsReader& settings_reader;
  CommandLineApply& command_line_apply;
  Notices& notices;
  Runtime& runtime;
  Waiter& wait_loop;
};
