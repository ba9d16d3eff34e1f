#include "logging/scrollback_save.h"

#include <string>

#include "logging/log_file.h"
#include "logging/window_log.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "wait/wait.h"
#include "screen/layout.h"
#include "screen/prompt.h"

namespace {
// The save block, lines 0 to last_line.
void write_save_block(LogFile& file, const WindowRecord& rec, int last_line) {
  char date[12], time[9];
  date_string(date);
  time_string(time);
  file.write(std::string("\nPelmor:  scrollback buffer save opened at ") + date + " at " + time + "\n\n");
  for (int i = 0; rec.store_ready && i <= last_line; ++i) {
    // Stored text goes out as it came, never read as a format.
    file.write(rec.lines.line(i));
    file.write("\n");
  }
  date_string(date);
  time_string(time);
  file.write(std::string("\nPelmor:  scrollback buffer save closed at ") + date + " at " + time + "\n\n");
}
}  // namespace

void save_scrollback(int n, int last_line) {
  const WindowRecord& rec = layout.records[output_window_number(n)];
  OwnedWindow prompt = open_prompt({10, 7, 61, 11});
  if (!prompt.ok()) return;
  const WindowId w = prompt.id();
  screen().put(w, " Please enter the filename now (ESC to abort)");
  new_line(w);
  screen().put(w, " ");
  std::string name;
  if (edit_file_name(w, name) == keys::ESC) return;

  LogFile file;
  const bool opened = file.open(name);
  screen().clear(w);
  screen().put(w, opened ? " Now saving buffer to:" : " ERROR OPENING FILE:");
  new_line(w);
  screen().put(w, name);
  if (!opened) {
    new_line(w);
    screen().put(w, " ");
    screen().put(w, file.error());
    wait_ticks(20);
    return;
  }
  // The session log's text goes out before this block.
  for (WindowLog& r : logging_state.windows)
    if (r.log_file) r.log_file.flush();
  write_save_block(file, rec, last_line);
  if (file.close()) {
    wait_ticks(20);
    return;
  }
  // A save that did not reach the disk must not look like one that did.
  screen().clear(w);
  screen().put(w, " ERROR WRITING FILE:");
  new_line(w);
  screen().put(w, name);
  new_line(w);
  screen().put(w, " ");
  screen().put(w, file.error());
  wait_ticks(60);
}
