// Key files from the screen: the prompt for a file's name, the overwrite
// question, and the notices when a file could not be written or loaded.
#pragma once
#include <string>
#include <string_view>

class FkeyStore;
class LayoutWindows;
class Notices;
class Popups;
class Prompts;
struct Platform;

class KeyFileSave {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  KeyFileSave(Platform& platform, FkeyStore& fkeys, Notices& notices, Popups& popups, Prompts& prompts,
              LayoutWindows& windows)
      : platform(platform), fkeys(fkeys), notices(notices), popups(popups), prompts(prompts), windows(windows) {}
  // The key file name the operator typed, offered the current one (or
  // "pelmor.key"); empty when the prompt was abandoned or left empty.
  std::string ask_file_name();
  // "WARNING!!!", "File <name> exists!", "Overwrite existing file? [y/N]" in a
  // pop-up; true only for y or Y.
  bool ask_overwrite(std::string_view name);
  // save_fkey_file with the question; a file that could not be written is shown
  // with its name and the system's reason. 0 when saved, 1 otherwise.
  int save_function_keys(std::string_view name);
  // load_fkey_file with a notice naming the file and why it did not load (the
  // keys then stay as they were), or that only its start was read. A file that
  // is not there says nothing when missing_is_silent (the start-up's pelmor.key).
  // 0 when loaded, 1 otherwise.
  int load_function_keys(std::string_view name, bool missing_is_silent = false);

 private:
  Platform& platform;
  FkeyStore& fkeys;
  Notices& notices;
  Popups& popups;
  Prompts& prompts;
  LayoutWindows& windows;
};
