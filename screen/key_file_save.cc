#include "screen/key_file_save.h"

#include <string>

#include "config/fkey_table.h"
#include "config/settings.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/popup.h"
#include "screen/prompt.h"

bool KeyFileSave::ask_overwrite(std::string_view name) {
  std::string message = "File " + std::string(name) + " exists!";
  int length = static_cast<int>(message.size());
  int h = (length > 32 ? length : 33) / 2;
  // A name too long for the screen is cut by the window, not refused.
  int left = std::max(0, 38 - h), right = std::min(SCREEN_COLS - 1, 42 + h);
  OwnedWindow w = popups.open_popup({left, 7, right, 11});
  if (w.ok()) {
    platform.window_kit().put_centered(w.id(), 0, "WARNING!!!");
    platform.window_kit().put_centered(w.id(), 1, message);
    platform.window_kit().put_centered(w.id(), 2, "Overwrite existing file? [y/N]");
  }
  int key = notices.wait_key();
  return key == 'y' || key == 'Y';
}

int KeyFileSave::save_function_keys(std::string_view name) {
  std::string reason;
  const int result = fkeys.save_fkey_file(
                         name, [this](std::string_view n) { return ask_overwrite(n); }, reason)
                         ? 0
                         : 1;
  if (result != 0 && !reason.empty()) {
    std::string line = "Cannot save the function keys to " + std::string(name) + ":";
    notices.timed_notice({line, reason}, 90);
  }
  return result;
}

int KeyFileSave::load_function_keys(std::string_view name, bool missing_is_silent) {
  KeyFileNote note;
  const int result = fkeys.load_fkey_file(name, note) ? 0 : 1;
  if (result != 0) {
    if (!note.error.missing || !missing_is_silent) {
      std::string line = "Cannot load the function keys from " + std::string(name) + ":";
      notices.timed_notice({line, note.error.reason}, 90);
    }
  } else if (note.too_large) {
    std::string line = std::string(name) + " is too large for a key file:";
    std::string rest = "only its first " + std::to_string(KEY_FILE_BYTES / 1024) + " kB are read";
    notices.timed_notice({line, rest}, 90);
  }
  return result;
}

std::string KeyFileSave::ask_file_name() {
  OwnedWindow prompt = prompts.open_prompt({14, 7, 67, 11});
  if (!prompt.ok()) {
    windows.window_error_notice();
    return {};
  }
  const WindowId w = prompt.id();
  std::string name = fkeys.fkey_file_name()[0] ? fkeys.fkey_file_name() : START_KEY_FILE;
  platform.window_kit().put(w, "Please enter the f-key filename now (ESC to abort)");
  platform.window_kit().goto_xy(w, 0, 1);
  platform.window_kit().put(w, " ");
  const int end = prompts.edit_file_name(w, name);
  // A click beside the field abandons it as ESC does: nothing is loaded or saved.
  if (end == keys::ESC || end == FIELD_CLICKED_OUTSIDE) return {};
  return name;
}
