// Prepared files sent as the operator sees it (ALT-B, ALT-F, the @BRAG and
// @MACRO keys, the start-up and exit files): the prompts for a file's name,
// the hint while the TNC takes nothing and the notice of lines not sent,
// around the link's sending.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "kit/screen.h"
#include "link/file_send.h"

class FileSender;
class LayoutWindows;
class Notices;
class Popups;
class Prompts;
class ReceivePump;
class SessionLog;
class Waiter;
struct Platform;
struct ProgramState;
struct Settings;

// Which file: the EXITFILE, the INITFILE, one asked for, or the one named.
enum CommandFileMode { EXIT_MODE = 0, STARTUP_MODE = 1, PROMPT_MODE = 2, NAMED_MODE = 3 };
// Results of send_command_file besides 0 (sent to its end) and 1 (no file).
constexpr int FILE_STOPPED = 2;  // ESC during the exit file: the exit goes on at once

// Which brag file: one asked for, or the one named.
enum BragFileMode { BRAG_PROMPT = 0, BRAG_NAMED = 1 };

// A file's lines on their way to the TNC as the operator sees them: the hint
// while the TNC takes nothing, a brag file's lines as the operator's own text,
// and afterwards what did not go out.
class FileSendView : public FileSendWatcher {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  FileSendView(Platform& platform, const ProgramState& program, FileSender& file_sender, Notices& notices,
               Popups& popups, ReceivePump& pump, SessionLog& session_log)
      : platform(platform),
        program(program),
        file_sender(file_sender),
        notices(notices),
        popups(popups),
        pump(pump),
        session_log(session_log) {}
  // Sends the file; when the operator stopped it or the port went, says how
  // many lines did not go out, except at exit, which goes on at once. False
  // when stopped.
  bool send(FILE* file, std::string_view name, FileKind kind, bool exit_mode);

 private:
  void line_queued(std::string_view line) override;
  void stalled(bool on) override;
  // The hint shown while the TNC takes nothing; printed on the console, where
  // there is no window to own.
  OwnedWindow show_stall_hint();
  void report_unsent_lines(std::string_view name, int lines, int in_doubt);

  Platform& platform;
  const ProgramState& program;
  FileSender& file_sender;
  Notices& notices;
  Popups& popups;
  ReceivePump& pump;
  SessionLog& session_log;
  // The sending under way: its kind, and the stall hint while it stands.
  FileKind kind_ = FileKind::COMMAND;
  OwnedWindow hint_;
};

class SendFiles {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  SendFiles(Platform& platform, const Settings& settings, Prompts& prompts, Waiter& wait_loop, LayoutWindows& windows,
            FileSendView& sending)
      : platform(platform),
        settings(settings),
        prompts(prompts),
        wait_loop(wait_loop),
        windows(windows),
        sending(sending) {}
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
  void show_open_error(WindowId w, std::string_view name);
  // Asks for a file name under the prompt text; false when abandoned with ESC.
  bool ask_name(WindowId w, std::string_view prompt, std::string& name);

  Platform& platform;
  const Settings& settings;
  Prompts& prompts;
  Waiter& wait_loop;
  LayoutWindows& windows;
  FileSendView& sending;
};
