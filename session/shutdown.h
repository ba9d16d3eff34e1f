// The orderly end: ALT-X's exit sequence, and the same order when the system
// asks the program to stop.
#pragma once

class CommPort;
class LayoutWindows;
class Notices;
class Popups;
class QsoForm;
class ReceivePump;
class Runtime;
class SendFiles;
class SessionLog;
class Sound;
class Waiter;
class WindowLogs;
struct Platform;
struct ProgramState;
struct Settings;

class Ending {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Ending(WindowLogs& window_logs, Platform& platform, ProgramState& program, Settings& settings, CommPort& comm,
         Notices& notices, Popups& popups, ReceivePump& pump, QsoForm& qso_form, Runtime& runtime,
         SendFiles& send_files, SessionLog& session_log, Sound& sound, Waiter& wait_loop, LayoutWindows& windows)
      : window_logs(window_logs),
        platform(platform),
        program(program),
        settings(settings),
        comm(comm),
        notices(notices),
        popups(popups),
        pump(pump),
        qso_form(qso_form),
        runtime(runtime),
        send_files(send_files),
        session_log(session_log),
        sound(sound),
        wait_loop(wait_loop),
        windows(windows) {}
  // Returns only when the user cancels.
  void exit_program();
  // True when the user cancels the exit.
  bool confirm_exit();
  // Waits, with a progress bar, until the TNC has taken what is queued; ESC gives up.
  void wait_transmit_drain();
  // Each link of our own TNC asked to end (DISC), then until every peer has
  // answered (UA or DM), at most the link's bound of a few seconds; ESC gives
  // up. Nothing with a command-mode TNC, which holds its own links, nor on a
  // lost port, where nothing can go out.
  void end_links();
  // The boxed "Thank you for using Pelmor." on the console.
  void farewell_screen();
  // SIGTERM or SIGHUP: terminal back, log closed, port closed, then the end.
  [[noreturn]] void terminate_program();

 private:
  WindowLogs& window_logs;
  Platform& platform;
  ProgramState& program;
  Settings& settings;
  CommPort& comm;
  Notices& notices;
  Popups& popups;
  ReceivePump& pump;
  QsoForm& qso_form;
  Runtime& runtime;
  SendFiles& send_files;
  SessionLog& session_log;
  Sound& sound;
  Waiter& wait_loop;
  LayoutWindows& windows;
};
