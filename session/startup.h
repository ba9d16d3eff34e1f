// The start-up order, from the version advisory to the main loop.
#pragma once

#include "config/settings.h"
#include "session/command_line.h"

class PortNotices;

class ReceivePump;

class CommPort;
class CommandLineApply;
class Ending;
class KeyFileSave;
class LayoutWindows;
class MainLoop;
class Notices;
class Runtime;
class SendFiles;
class SettingsReader;
class TypingWindow;
class Waiter;
struct Layout;
struct Platform;
struct Port;
struct ProgramState;
struct Settings;

// The command line's options that end the program, before anything else runs:
// an error, --help, --version, --adif and --list. The exit code when the
// program is to end (2 for a bad command line), -1 to go on.
int long_options(const CommandLine& line);
class SessionWaitRoutines;

class Startup {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Startup(bool& echo_on, Layout& layout, Platform& platform, Port& port, ProgramState& program, Settings& settings,
          CommPort& comm, CommandLineApply& command_line_apply, Ending& ending, KeyFileSave& key_file_save,
          MainLoop& main_loop, Notices& notices, Runtime& runtime, SendFiles& send_files,
          SettingsReader& settings_reader, TypingWindow& typing_window, Waiter& wait_loop, LayoutWindows& windows,
          ReceivePump& pump, PortNotices& port_notices)
      : echo_on(echo_on),
        layout(layout),
        platform(platform),
        port(port),
        program(program),
        settings(settings),
        comm(comm),
        command_line_apply(command_line_apply),
        ending(ending),
        key_file_save(key_file_save),
        main_loop(main_loop),
        notices(notices),
        runtime(runtime),
        send_files(send_files),
        settings_reader(settings_reader),
        typing_window(typing_window),
        wait_loop(wait_loop),
        windows(windows),
        pump(pump), port_notices(port_notices) {}
  // The old-version notice, unless ignore.ver exists or the clock is early.
  void version_advisory();
  // What reading the settings had to say, on the console; after a problem,
  // "press any key to continue......" and a wait for one key.
  void show_settings_notes(const SettingsNotes& notes);
  // The command line's -d turns trace mode on.
  void parse_options(const CommandLine& line);
  // Sends 0x03 to the TNC when SIGINT arrives, and repaints the screen.
  void break_handler();
  // The farewell screen, then why the port did not open, on the console.
  void report_open_failure();
  // Returns once CTS is high; ESC closes the port and ends with code 1.
  void wait_for_cts();
  // Whether the UART's FIFO is on, as the start-up says it; empty without a UART.
  const char* fifo_message();
  // Everything from the advisory to the main loop, in its order, with the device,
  // speed, settings file and TNC mode the command line asks for, switching on
  // what the waits serve as it gets there; never returns.
  [[noreturn]] void run_startup(const CommandLine& line, SessionWaitRoutines& waits);

 private:
  bool& echo_on;
  Layout& layout;
  Platform& platform;
  Port& port;
  ProgramState& program;
  Settings& settings;
  CommPort& comm;
  CommandLineApply& command_line_apply;
  Ending& ending;
  KeyFileSave& key_file_save;
  MainLoop& main_loop;
  Notices& notices;
  Runtime& runtime;
  SendFiles& send_files;
  SettingsReader& settings_reader;
  TypingWindow& typing_window;
  Waiter& wait_loop;
  LayoutWindows& windows;
  ReceivePump& pump;
  PortNotices& port_notices;
};
