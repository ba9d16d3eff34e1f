// The start-up order, from the version advisory to the main loop.
#pragma once

#include "session/command_line.h"

class KeyFileSave;
class MainLoop;
class Notices;
class PortLine;
class PortOpening;
class ScreenStart;
class SendFiles;
class SessionWaitRoutines;
class SettingsStart;
struct Settings;

// The command line's options that end the program, before anything else runs:
// an error, --help, --version, --adif and --list. The exit code when the
// program is to end (2 for a bad command line), -1 to go on.
int long_options(const CommandLine& line);

// The start-up by its stages, each an object of its own; this one runs them in
// order, then the start-up file and the function keys, then the main loop.
class Startup {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Startup(SettingsStart& settings_start, PortOpening& port_opening, PortLine& port_line, ScreenStart& screen_start,
          const Settings& settings, Notices& notices, SendFiles& send_files, KeyFileSave& key_file_save,
          MainLoop& main_loop)
      : settings_start(settings_start),
        port_opening(port_opening),
        port_line(port_line),
        screen_start(screen_start),
        settings(settings),
        notices(notices),
        send_files(send_files),
        key_file_save(key_file_save),
        main_loop(main_loop) {}
  // Everything from the advisory to the main loop, in its order, with the device,
  // speed, settings file and TNC mode the command line asks for, switching on
  // what the waits serve as it gets there; never returns.
  [[noreturn]] void run(const CommandLine& line, SessionWaitRoutines& waits);

 private:
  SettingsStart& settings_start;
  PortOpening& port_opening;
  PortLine& port_line;
  ScreenStart& screen_start;
  const Settings& settings;
  Notices& notices;
  SendFiles& send_files;
  KeyFileSave& key_file_save;
  MainLoop& main_loop;
};
