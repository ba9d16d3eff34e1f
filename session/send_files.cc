#include "session/send_files.h"

#include <cstdio>
#include <string>

#include "config/program.h"
#include "config/settings.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "link/file_send.h"
#include "logging/session_log.h"
#include "platform/files.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/popup.h"
#include "screen/prompt.h"
#include "screen/receive.h"
#include "session/receive_pump.h"
#include "wait/wait.h"

namespace {
constexpr Rect BRAG_WINDOW = {14, 7, 68, 11};
constexpr Rect COMMAND_WINDOW = {8, 7, 72, 11};
constexpr int NOTICE_TICKS = 20;
}  // namespace

void FileSendView::line_queued(std::string_view line) {
  // An empty line still shows and logs as one.
  if (kind_ == FileKind::BRAG) pump.pump_local_text(line.empty() ? std::string_view(" ") : line);
}

void FileSendView::stalled(bool on) {
  if (on)
    hint_ = show_stall_hint();
  else
    hint_.close();
}

OwnedWindow FileSendView::show_stall_hint() {
  static constexpr std::string_view LINES[] = {"The TNC has taken nothing for 10 seconds.",
                                               "Press ESC to stop sending the file."};
  if (!program.window_mode) {
    for (auto line : LINES) {
      platform.console->print(line);
      platform.console->print("\n");
    }
    return {};
  }
  OwnedWindow w = popups.open_popup(notice_rect(static_cast<int>(LINES[0].size()), 7, 2));
  if (w.ok())
    for (int r = 0; r < 2; ++r) platform.window_kit().put_centered(w.id(), r, LINES[r]);
  return w;
}

void FileSendView::report_unsent_lines(std::string_view name, int lines, int in_doubt) {
  char count[60];
  snprintf(count, sizeof count, lines == 1 ? "%d line was not sent." : "%d lines were not sent.", lines);
  if (in_doubt <= 0) return notices.timed_notice({"Sending stopped:", name, count}, 40);
  char doubt[80];
  snprintf(doubt, sizeof doubt, "The network may still deliver %d of them.", in_doubt);
  notices.timed_notice({"Sending stopped:", name, count, doubt}, 40);
}

bool FileSendView::send(FILE* file, std::string_view name, FileKind kind, bool exit_mode) {
  kind_ = kind;
  const FileSendResult result = file_sender.send_file_lines(file, kind, exit_mode, *this);
  if (result.stopped && !exit_mode) {
    // The log marks the lines it holds as the operator's that never went out.
    if (kind == FileKind::BRAG) session_log.log_unsent_lines(result.not_delivered, result.in_doubt);
    report_unsent_lines(name, result.not_sent, result.in_doubt);
  }
  hint_.close();
  return !result.stopped;
}

void SendFiles::show_open_error(WindowId w, std::string_view name) {
  platform.window_kit().clear(w);
  platform.window_kit().put(w, " ERROR OPENING FILE:");
  windows.new_line(w);
  platform.window_kit().put(w, name);
  wait_loop.wait_ticks(NOTICE_TICKS);
}

bool SendFiles::ask_name(WindowId w, std::string_view prompt, std::string& name) {
  platform.window_kit().put(w, prompt);
  windows.new_line(w);
  return prompts.edit_file_name(w, name) != keys::ESC;
}

int SendFiles::send_command_file(CommandFileMode mode, std::string_view name) {
  std::string path;
  FilePtr file;
  if (mode == STARTUP_MODE || mode == EXIT_MODE) {
    path = mode == STARTUP_MODE ? settings.INITFILE : settings.EXITFILE;
    file = open_regular_for_reading(path.c_str());
  } else if (mode == PROMPT_MODE) {
    OwnedWindow window = prompts.open_prompt(COMMAND_WINDOW);
    if (!window.ok()) return 1;
    path = settings.INITFILE;
    if (!ask_name(window.id(),
                  "Please enter the command (macro) filename now...(ESC to abort)", path))
      return 1;
    file = open_regular_for_reading(path.c_str());
    platform.window_kit().clear(window.id());
    if (!file) show_open_error(window.id(), path);
  } else if (mode == NAMED_MODE) {
    path = name;
    file = open_regular_for_reading(path.c_str());
    if (!file) {
      OwnedWindow window = prompts.open_prompt(COMMAND_WINDOW);
      if (window.ok()) show_open_error(window.id(), path);
    }
  }
  if (!file) return 1;
  if (!sending.send(file.get(), path, FileKind::COMMAND, mode == EXIT_MODE))
    return mode == EXIT_MODE ? FILE_STOPPED : 0;
  return 0;
}

void SendFiles::send_brag_file(BragFileMode mode, std::string_view name) {
  OwnedWindow window = prompts.open_prompt(BRAG_WINDOW);
  if (!window.ok()) return;
  const WindowId w = window.id();
  std::string path;
  if (mode == BRAG_PROMPT) {
    if (!ask_name(w, "Please enter the brag filename now....(ESC to abort)", path)) return;
  } else {
    path = name;
  }
  FilePtr file = open_regular_for_reading(path.c_str());
  platform.window_kit().clear(w);
  if (!file) {
    show_open_error(w, path);
    return;
  }
  platform.window_kit().put(w, " Now sending file:");
  windows.new_line(w);
  platform.window_kit().put(w, path);
  sending.send(file.get(), path, FileKind::BRAG, false);
}
