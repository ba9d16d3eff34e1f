#include "screen/command_prompt.h"

#include <string>

#include "config/settings.h"
#include "platform/entry_field.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "screen/prompt.h"
#include "services/external.h"
#include "wait/wait.h"

void run_command_prompt(const CommandHooks& hooks) {
  std::string command;
  int key;
  {
    OwnedWindow window = open_prompt({10, 7, 61, 11});
    if (!window.ok()) return;
    WindowId w = window.id();
    screen().put(w, " Please enter the command now (ESC to abort)");
    screen().goto_xy(w, 0, 1);
    screen().put(w, "  ");
    EntryField f;
    f.window = w;
    f.col = screen().cursor_col(w);
    f.row = screen().cursor_row(w);
    f.length = COMMAND_FIELD_CHARS;
    f.view = COMMAND_FIELD_VIEW;
    // As typed: on Linux case is part of a command's options, paths and text.
    f.mask = "*";
    f.fill = FILL_SHADE;
    f.attr = make_attr(settings.ENTRYFG, settings.ENTRYBG);
    key = edit_field(platform, f, command, idle_keys());
  }
  if (key == keys::ESC) return;
  run_one_off_command(command, hooks);
}
