#include "logging/session_log.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "logging/file_notice.h"
#include "logging/window_log.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/prompt.h"
#include "wait/wait.h"

namespace {
// Logged text reaches the disk this often at most while it keeps coming.
constexpr int FLUSH_INTERVAL_MS = 1000;
constexpr char CTRL_Z = 0x1A;
constexpr char CR = 0x0D;
constexpr char LF = 0x0A;
constexpr char BEL = 0x07;

constexpr int PAUSE_TICKS = 20;
// Long enough to read a reason; the notice then closes by itself.
constexpr int ERROR_TICKS = 60;

void logging_off(WindowLog& rec) { rec.flags &= static_cast<uint8_t>(~LOGGING_FLAG); }
}  // namespace

void SessionLog::end_failed_log(int n) {
  close_session_log(n);
  logging_off(window_logs.record(n));
}

void SessionLog::flush_all() {
  for (auto& rec : window_logs.records())
    if (rec.flags & LOGGING_FLAG) rec.log_file.flush();
  last_flush_ms_ = platform.clock->now_ms();
}

void SessionLog::report_failures() {
  for (int n = 0; n < MAX_OUTPUT_WINDOWS; ++n) {
    WindowLog& rec = window_logs.record(n);
    if (!(rec.flags & LOGGING_FLAG) || !rec.log_file.failed()) continue;
    end_failed_log(n);
    show_log_write_error(n);
  }
}

void SessionLog::write_log_stamp(int window, bool closing) {
  WindowLog& rec = window_logs.window_log(window);
  char date[12], time[9];
  windows.date_string(date);
  windows.time_string(time);
  char stamp[80];
  snprintf(stamp, sizeof stamp, "\nPelmor:  log %s on %s at %s\n\n", closing ? "closed" : "opened", date, time);
  rec.log_file.write(stamp);
}

bool SessionLog::close_session_log(int window) {
  LogFile& log = window_logs.window_log(window).log_file;
  // After a failed write the stamp is still tried, so that the file ends
  // cleanly where the disk allows it; the loss is reported all the same.
  const bool lost = log.failed();
  log.resume();
  write_log_stamp(window, true);
  fflush(nullptr);
  return log.close() && !lost;
}

void SessionLog::show_log_write_error(int window) {
  const LogFile& log = window_logs.window_log(window).log_file;
  file_notices.file_error_pause("ERROR WRITING LOGFILE:", log.name(), log.error(), "logging is OFF", ERROR_TICKS);
}

void SessionLog::toggle_session_log() {
  const int n = windows.output_window_number(layout.current_window);
  WindowLog& rec = window_logs.record(n);
  bool failed = false;
  {
    OwnedWindow win = prompts.open_prompt({10, 7, 61, 11});
    const WindowId w = win.id();
    std::string name, open_error;
    // A failed write has a notice of its own, with the reason, in place of
    // the prompt's word and pause.
    if (rec.flags & LOGGING_FLAG) {
      failed = !close_session_log(n);
      logging_off(rec);
      if (win.ok() && !failed) platform.window_kit().put(w, " logging is OFF");
    } else {
      if (win.ok()) {
        platform.window_kit().put(w, " Please enter the log filename now (ESC to abort)");
        platform.window_kit().goto_xy(w, 0, 1);
        platform.window_kit().put(w, " ");
      }
      // A stream's window offers a name after its station.
      const std::string& station = layout.records[n].station;
      if (n != CMDWIN && !station.empty()) {
        for (char ch : station) name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        name += ".log";
      }
      if (prompts.edit_file_name(w, name) == keys::ESC) return;
      if (win.ok()) platform.window_kit().clear(w);
      if (rec.log_file.open(name)) {
        rec.last_speaker = LogSpeaker::NOBODY;
        rec.flags |= LOGGING_FLAG;
        write_log_stamp(n, false);
        failed = !rec.log_file.flush();
        last_flush_ms_ = platform.clock->now_ms();
        if (win.ok() && !failed) platform.window_kit().put(w, " Now logging to:");
      } else {
        logging_off(rec);
        open_error = rec.log_file.error();
        if (win.ok()) platform.window_kit().put(w, " ERROR OPENING LOGFILE:");
      }
      if (win.ok() && !failed) {
        platform.window_kit().goto_xy(w, 0, 1);
        platform.window_kit().put(w, name);
      }
      if (win.ok() && !open_error.empty()) {
        platform.window_kit().goto_xy(w, 0, 2);
        platform.window_kit().put(w, " " + open_error);
      }
    }
    if (!failed) wait_loop.wait_ticks(PAUSE_TICKS);
  }
  if (failed) {
    if (rec.log_file.is_open()) end_failed_log(n);
    logging_off(rec);
    show_log_write_error(n);
  }
}

void SessionLog::session_log_tick(bool receive_dry) {
  bool any_open = false;
  for (auto& rec : window_logs.records()) {
    if (!(rec.flags & LOGGING_FLAG)) continue;
    any_open = true;
    if (rec.log_file.failed()) {
      report_failures();
      return;
    }
  }
  if (!any_open || !receive_dry) return;
  if (session_log_due_ms() != 0) return;
  flush_all();
  report_failures();
}

int SessionLog::session_log_due_ms() {
  bool pending = false;
  for (auto& rec : window_logs.records())
    if ((rec.flags & LOGGING_FLAG) && rec.log_file.pending()) pending = true;
  if (!pending) return -1;
  int64_t left = last_flush_ms_ + FLUSH_INTERVAL_MS - platform.clock->now_ms();
  return left > 0 ? static_cast<int>(left) : 0;
}

void SessionLog::flush_session_logs() {
  flush_all();
  fflush(nullptr);
}

void SessionLog::close_session_logs_quietly() {
  for (int n = 0; n < MAX_OUTPUT_WINDOWS; ++n) {
    WindowLog& rec = window_logs.record(n);
    if (!(rec.flags & LOGGING_FLAG)) continue;
    close_session_log(n);
    logging_off(rec);
  }
}

void SessionLog::close_session_logs() {
  for (int n = 0; n < MAX_OUTPUT_WINDOWS; ++n) {
    WindowLog& rec = window_logs.record(n);
    if (!(rec.flags & LOGGING_FLAG)) continue;
    bool lost = !close_session_log(n);
    logging_off(rec);
    if (lost) show_log_write_error(n);
  }
}

namespace {
// Each change of speaker starts with its header, so that the log reads as a dialogue.
void speaker_header(Settings& settings, WindowLog& rec, LogSpeaker speaker) {
  if (rec.last_speaker == speaker) return;
  rec.last_speaker = speaker;
  if (speaker == LogSpeaker::TNC) {
    rec.log_file.write("\n*******  And thus did speak YOUR TNC  ********\n");
    return;
  }
  char banner[80];
  snprintf(banner, sizeof banner, "\n********  And thus did %s speak  ********\n", settings.MYCALL);
  rec.log_file.write(banner);
}
}  // namespace

void SessionLog::log_received_text(int window, std::string_view bytes) {
  WindowLog& rec = window_logs.window_log(window);
  if (!(rec.flags & LOGGING_FLAG)) return;
  while (!bytes.empty()) {
    // A BEL is heard, not kept: it brings no header either.
    const char c = bytes.front();
    if (c == BEL) {
      bytes.remove_prefix(1);
      continue;
    }
    speaker_header(settings, rec, LogSpeaker::TNC);
    if (c == CR || c == LF) {
      // The TNC's CR ends the line; its LF would only double it.
      if (c == CR) rec.log_file.put('\n');
      bytes.remove_prefix(1);
      continue;
    }
    // A plain loop: find_first_of looks each byte up in the set with a call.
    size_t run = 0;
    while (run < bytes.size() && bytes[run] != CR && bytes[run] != LF && bytes[run] != BEL) ++run;
    rec.log_file.write(bytes.substr(0, run));
    bytes.remove_prefix(run);
  }
}

void SessionLog::log_local_text(std::string_view text) {
  WindowLog& rec = window_logs.window_log(layout.current_window);
  if (!(rec.flags & LOGGING_FLAG)) return;
  speaker_header(settings, rec, LogSpeaker::OPERATOR);
  for (char c : text) {
    if (c == CTRL_Z)
      rec.log_file.write("[^Z]");
    else
      rec.log_file.put(c);
  }
  rec.log_file.put('\n');
}

void SessionLog::log_unsent_lines(int lines, int in_doubt) {
  WindowLog& rec = window_logs.window_log(layout.current_window);
  if (lines <= 0 || !(rec.flags & LOGGING_FLAG)) return;
  char mark[160];
  snprintf(mark, sizeof mark, lines == 1 ? "[The line above did not reach the TNC.]\n"
                                         : "[The last %d lines above did not reach the TNC.]\n",
           lines);
  rec.log_file.write(mark);
  if (in_doubt <= 0) return;
  snprintf(mark, sizeof mark,
           lines == 1 ? "[It was on its way over the network, which may still deliver it.]\n"
           : in_doubt == 1 ? "[The first of them was on its way over the network, which may still deliver it.]\n"
                         : "[The first %d of them were on their way over the network, which may still deliver them.]\n",
           in_doubt);
  rec.log_file.write(mark);
}
