#include "screen/command_prompt.h"

#include <string>

#include "config/settings.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "screen/prompt.h"
#include "services/external.h"
#include "wait/wait.h"

void CommandPrompt::run_command_prompt(const CommandHooks& hooks) {
  std::string command;
  int key;
  {
    OwnedWindow window = prompts.open_prompt({10, 7, 61, 11});
    if (!window.ok()) return;
    WindowId w = window.id();
    platform.window_kit().put(w, " Please enter the command now (ESC to abort)");
    platform.window_kit().goto_xy(w, 0, 1);
    platform.window_kit().put(w, "  ");
    EntryField f;
    f.window = w;
    f.col = platform.window_kit().cursor_col(w);
    f.row = platform.window_kit().cursor_row(w);
    f.length = COMMAND_FIELD_CHARS;
    f.view = COMMAND_FIELD_VIEW;
    // As typed: on Linux case is part of a command's options, paths and text.
    f.mask = "*";
    f.fill = FILL_SHADE;
    f.attr = make_attr(settings.ENTRYFG, settings.ENTRYBG);
    key = edit_field(platform, f, command, wait_loop.idle_keys());
  }
  if (key == keys::ESC) return;
  external.run_one_off_command(command, hooks);
}
