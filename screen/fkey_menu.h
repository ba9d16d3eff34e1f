// ALT-K: the function-key menu, the full-screen editor of one key set, and the
// prompt for a key file's name.
#pragma once
#include <string>

class Waiter;

class FkeyStore;
class KeyFileSave;
class LayoutWindows;
class MenuRunner;
class Popups;
class Prompts;
struct Platform;
struct Settings;

class FkeyMenu {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  FkeyMenu(Platform& platform, Settings& settings, FkeyStore& fkeys, KeyFileSave& key_file_save, MenuRunner& menus,
           Popups& popups, Prompts& prompts, LayoutWindows& windows, Waiter& wait_loop)
      : platform(platform),
        settings(settings),
        fkeys(fkeys),
        key_file_save(key_file_save),
        menus(menus),
        popups(popups),
        prompts(prompts),
        windows(windows),
        wait_loop(wait_loop) {}
  // Shows the menu again after every choice until Exit or ESC: edit one of the
  // four sets, load a key file, save the keys to a file.
  void run();
  // Edits the ten keys of set 1 (plain, F2-F10), 2 (ALT), 3 (CTRL) or 4 (SHIFT);
  // the table changes only when the editing ends in storing, all ten at once.
  void edit_fkey_table(int set);
  // The key file name the operator typed, offered the current one (or
  // "pelmor.key"); empty when the prompt was abandoned or left empty.
  std::string ask_fkey_filename();

 private:
  Platform& platform;
  Settings& settings;
  FkeyStore& fkeys;
  KeyFileSave& key_file_save;
  MenuRunner& menus;
  Popups& popups;
  Prompts& prompts;
  LayoutWindows& windows;
  Waiter& wait_loop;
};
