#include "logging/scrollback_save.h"

#include <string>

#include "kit/keys.h"
#include "kit/platform.h"
#include "logging/log_file.h"
#include "logging/window_log.h"
#include "screen/layout.h"
#include "screen/prompt.h"
#include "wait/wait.h"

namespace {
// The save block, lines 0 to last_line.
void write_save_block(LayoutWindows& windows, LogFile& file, const WindowRecord& rec, int last_line) {
  char date[12], time[9];
  windows.date_string(date);
  windows.time_string(time);
  file.write(std::string("\nPelmor:  scrollback buffer save opened at ") + date + " at " + time + "\n\n");
  for (int i = 0; rec.store_ready && i <= last_line; ++i) {
    // Stored text goes out as it came, never read as a format.
    file.write(rec.lines.line(i));
    file.write("\n");
  }
  windows.date_string(date);
  windows.time_string(time);
  file.write(std::string("\nPelmor:  scrollback buffer save closed at ") + date + " at " + time + "\n\n");
}
}  // namespace

void ScrollbackSaver::save_scrollback(int n, int last_line) {
  const WindowRecord& rec = layout.records[windows.output_window_number(n)];
  OwnedWindow prompt = prompts.open_prompt({10, 7, 61, 11});
  if (!prompt.ok()) return;
  const WindowId w = prompt.id();
  platform.window_kit().put(w, " Please enter the filename now (ESC to abort)");
  windows.new_line(w);
  platform.window_kit().put(w, " ");
  std::string name;
  if (prompts.edit_file_name(w, name) == keys::ESC) return;

  LogFile file;
  const bool opened = file.open(name);
  platform.window_kit().clear(w);
  platform.window_kit().put(w, opened ? " Now saving buffer to:" : " ERROR OPENING FILE:");
  windows.new_line(w);
  platform.window_kit().put(w, name);
  if (!opened) {
    windows.new_line(w);
    platform.window_kit().put(w, " ");
    platform.window_kit().put(w, file.error());
    wait_loop.wait_ticks(20);
    return;
  }
  // The session log's text goes out before this block.
  for (WindowLog& r : window_logs.records())
    if (r.log_file) r.log_file.flush();
  write_save_block(windows, file, rec, last_line);
  if (file.close()) {
    wait_loop.wait_ticks(20);
    return;
  }
  // A save that did not reach the disk must not look like one that did.
  platform.window_kit().clear(w);
  platform.window_kit().put(w, " ERROR WRITING FILE:");
  windows.new_line(w);
  platform.window_kit().put(w, name);
  windows.new_line(w);
  platform.window_kit().put(w, " ");
  platform.window_kit().put(w, file.error());
  wait_loop.wait_ticks(60);
}
