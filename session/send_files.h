// Prepared files sent as the operator sees it (ALT-B, ALT-F, the @BRAG and
// @MACRO keys, the start-up and exit files): the prompts for a file's name,
// the hint while the TNC takes nothing and the notice of lines not sent,
// around the link's sending.
#pragma once
#include <string_view>

class ReceivePump;

class Popups;

struct ProgramState;

class FileSender;
class LayoutWindows;
class Notices;
class Prompts;
class SessionLog;
class Waiter;
struct Platform;
struct Settings;

// Which file: the EXITFILE, the INITFILE, one asked for, or the one named.
enum CommandFileMode { EXIT_MODE = 0, STARTUP_MODE = 1, PROMPT_MODE = 2, NAMED_MODE = 3 };
// Results of send_command_file besides 0 (sent to its end) and 1 (no file).
constexpr int FILE_STOPPED = 2;  // ESC during the exit file: the exit goes on at once

// Which brag file: one asked for, or the one named.
enum BragFileMode { BRAG_PROMPT = 0, BRAG_NAMED = 1 };

class SendFiles {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  SendFiles(Platform& platform, Settings& settings, FileSender& file_sender, Notices& notices, Prompts& prompts,
            SessionLog& session_log, Waiter& wait_loop, LayoutWindows& windows, ProgramState& program, Popups& popups,
            ReceivePump& pump)
      : platform(platform),
        settings(settings),
        file_sender(file_sender),
        notices(notices),
        prompts(prompts),
        session_log(session_log),
        wait_loop(wait_loop),
        windows(windows),
        program(program),
        popups(popups),
        pump(pump) {}
  // Sends the file of mode (name for NAMED_MODE) to the TNC, a line at a time.
  // 1 when no file was opened (a file that is not a regular file counts as one
  // that cannot be), 0 when it was sent to its end (or stopped with ESC after the
  // TNC took nothing for STALL_MS), FILE_STOPPED. SIGTERM, SIGHUP or the end of
  // the keyboard's input end the program at once while it sends.
  int send_command_file(CommandFileMode mode, std::string_view name);
  // Sends a brag file (a regular file only), each line also shown and logged as
  // the operator's text; the name is used in BRAG_NAMED mode only.
  void send_brag_file(BragFileMode mode, std::string_view name);

 private:
  Platform& platform;
  Settings& settings;
  FileSender& file_sender;
  Notices& notices;
  Prompts& prompts;
  SessionLog& session_log;
  Waiter& wait_loop;
  LayoutWindows& windows;
  ProgramState& program;
  Popups& popups;
  ReceivePump& pump;
};
