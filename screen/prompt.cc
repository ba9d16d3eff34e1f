#include "screen/prompt.h"

#include <filesystem>

#include "config/settings.h"
#include "kit/entry_field.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "screen/popup.h"
#include "wait/wait.h"

OwnedWindow Prompts::open_prompt(Rect r) {
  return popups.open_on_top(
      define_window(platform.window_kit(), popups.place(r), Frame::DOUBLE,
                    make_attr(settings.ENTRYKEY, settings.ENTRYBG)));
}

std::string file_name_to_use(const std::string& lower, const std::string& typed) {
  // The lower-case name wins wherever it exists, or where neither does (a
  // file to be made); only a file that exists under the typed name alone is
  // taken as typed.
  std::error_code error;
  if (typed == lower || std::filesystem::exists(lower, error)) return lower;
  return std::filesystem::exists(typed, error) ? typed : lower;
}

int Prompts::edit_file_name(WindowId w, std::string& name) {
  EntryField f;
  f.window = w;
  f.col = platform.window_kit().cursor_col(w);
  f.row = platform.window_kit().cursor_row(w);
  f.length = FILE_NAME_LONGEST;
  f.view = FILE_NAME_CHARS;
  f.mask = "L";
  f.fill = FILL_SHADE;
  f.attr = make_attr(settings.ENTRYFG, settings.ENTRYBG);
  std::string typed;
  int key = edit_field(platform, f, name, wait_loop.idle_keys(), &typed);
  if (key != keys::ESC) name = file_name_to_use(name, typed);
  return key;
}
