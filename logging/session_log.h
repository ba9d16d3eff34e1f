// The session log (ALT-L): the prompt, opening and closing stamps, the body
// (what the TNC and the operator said, each under its speaker's header), and
// keeping what was logged on disk.
#pragma once
#include <cstdint>
#include <string_view>

class FileNotices;
class LayoutWindows;
class Prompts;
class Waiter;
class WindowLogs;
struct Layout;
struct Platform;
struct Settings;

class SessionLog {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  SessionLog(Layout& layout, Platform& platform, Settings& settings,
             FileNotices& file_notices, Prompts& prompts, Waiter& wait_loop, WindowLogs& window_logs,
             LayoutWindows& windows)
      : layout(layout),
        platform(platform),
        settings(settings),
        file_notices(file_notices),
        prompts(prompts),
        wait_loop(wait_loop),
        window_logs(window_logs),
        windows(windows) {}
  // ALT-L: opens the current output window's log after asking for its name, or
  // closes it.
  void toggle_session_log();
  // The opening stamp, or with closing the closing one, at the current date and time.
  void write_log_stamp(int window, bool closing);
  // Closing stamp, every output stream flushed, the file closed. Leaves the
  // logging flag alone. False when something written was lost; the log file
  // keeps the system's reason.
  bool close_session_log(int window);
  // From the main loop: with the receive queue dry, hands the logged text to the
  // system, at most once a second; a failed write is reported once and ends the
  // log.
  void session_log_tick(bool receive_dry);
  // Milliseconds until session_log_tick has text due for the disk, -1 when none.
  int session_log_due_ms();
  // Hands every open log's text to the system now (before a child program runs).
  void flush_session_logs();
  // Closes every open log with its stamp, without a word on screen (the program
  // is being stopped).
  void close_session_logs_quietly();
  // Closes every open log with its stamp; a log whose text was lost says so.
  void close_session_logs();
  // The notice of a failed write: the file, the system's reason, logging off;
  // it closes by itself, and keys typed meanwhile wait for the program.
  void show_log_write_error(int window);
  // Received bytes into output window n's log as the screen takes them: the
  // TNC's header when it speaks after the operator, a CR as the line end, LF and
  // BEL left out. Nothing while the window does not log.
  void log_received_text(int window, std::string_view bytes);
  // A line the operator sent into the current window's log, under the operator's
  // header; ^Z is written out as "[^Z]".
  void log_local_text(std::string_view text);
  // Marks in the log that the last `lines` lines logged as sent did not all
  // reach the TNC (sending was stopped, or the port went); nothing for none.
  // The first `in_doubt` of them may reach it yet (a network connection's queue).
  void log_unsent_lines(int lines, int in_doubt = 0);

 private:
  // Ends window n's log after a failed write.
  void end_failed_log(int n);
  void flush_all();
  // Reports and ends every log whose writes have failed.
  void report_failures();

  Layout& layout;
  Platform& platform;
  Settings& settings;
  FileNotices& file_notices;
  Prompts& prompts;
  Waiter& wait_loop;
  WindowLogs& window_logs;
  LayoutWindows& windows;
  // When the session logs last went to the disk.
  int64_t last_flush_ms_ = 0;
};
