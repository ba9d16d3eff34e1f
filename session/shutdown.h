// The orderly end: ALT-X's exit sequence, and the same order when the system
// asks the program to stop. Each of its jobs is an object of its own: the exit
// question, the links' take-down, and the process's own end.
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
struct Platform;
struct ProgramState;
struct Settings;

// ALT-X's question, with a line for each link that the exit will end.
class ExitQuestion {
 public:
  ExitQuestion(Platform& platform, CommPort& comm, Popups& popups, Notices& notices)
      : platform(platform), comm(comm), popups(popups), notices(notices) {}
  // Asks; true when the user cancels the exit.
  bool declined();

 private:
  Platform& platform;
  CommPort& comm;
  Popups& popups;
  Notices& notices;
};

// What goes out to the TNC before the port closes: the exit's command file, the
// queue drained, our own TNC's links ended.
class LinkTakedown {
 public:
  LinkTakedown(Platform& platform, Settings& settings, CommPort& comm, SendFiles& send_files, Waiter& wait_loop)
      : platform(platform), settings(settings), comm(comm), send_files(send_files), wait_loop(wait_loop) {}
  // EXITFILE to the TNC, then until the TNC has taken it; the console says so.
  void send_exit_file();
  // Waits, with a progress bar, until the TNC has taken what is queued; ESC gives up.
  void wait_transmit_drain();
  // Each link of our own TNC asked to end (DISC), then until every peer has
  // answered (UA or DM), at most the link's bound of a few seconds; ESC gives
  // up. Nothing with a command-mode TNC, which holds its own links, nor on a
  // lost port, where nothing can go out.
  void end_links();
  // The links ended, then the port closed.
  void take_down();

 private:
  Platform& platform;
  Settings& settings;
  CommPort& comm;
  SendFiles& send_files;
  Waiter& wait_loop;
};

// The process's own end: the terminal given back, the farewell, the exit code.
class ProcessEnd {
 public:
  ProcessEnd(Platform& platform, ProgramState& program, Runtime& runtime, LayoutWindows& windows, Notices& notices)
      : platform(platform), program(program), runtime(runtime), windows(windows), notices(notices) {}
  // The windows closed and the terminal given back, once.
  void leave_window_mode();
  // The boxed "Thank you for using Pelmor." on the console.
  void farewell_screen();
  // The console flushed, then the process ends with code.
  [[noreturn]] void end(int code);

 private:
  Platform& platform;
  ProgramState& program;
  Runtime& runtime;
  LayoutWindows& windows;
  Notices& notices;
};

class Ending {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Ending(ExitQuestion& exit_question, QsoForm& qso_form, CommPort& comm, ReceivePump& pump, SessionLog& session_log,
         LinkTakedown& link_takedown, Sound& sound, ProcessEnd& process_end)
      : exit_question(exit_question),
        qso_form(qso_form),
        comm(comm),
        pump(pump),
        session_log(session_log),
        link_takedown(link_takedown),
        sound(sound),
        process_end(process_end) {}
  // Returns only when the user cancels.
  void exit_program();
  // SIGTERM or SIGHUP: terminal back, log closed, port closed, then the end.
  [[noreturn]] void terminate_program();

 private:
  ExitQuestion& exit_question;
  QsoForm& qso_form;
  CommPort& comm;
  ReceivePump& pump;
  SessionLog& session_log;
  LinkTakedown& link_takedown;
  Sound& sound;
  ProcessEnd& process_end;
};
