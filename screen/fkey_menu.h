// ALT-K: the function-key menu, whose choices edit a key set, load a key file
// or save the keys to one.
#pragma once

class FkeyEditor;
class KeyFileSave;
class LayoutWindows;
class MenuRunner;
class Waiter;
struct Platform;
struct Settings;

class FkeyMenu {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  FkeyMenu(Platform& platform, const Settings& settings, MenuRunner& menus, LayoutWindows& windows, Waiter& wait_loop,
           FkeyEditor& editor, KeyFileSave& key_file_save)
      : platform(platform),
        settings(settings),
        menus(menus),
        windows(windows),
        wait_loop(wait_loop),
        editor(editor),
        key_file_save(key_file_save) {}
  // Shows the menu again after every choice until Exit or ESC: edit one of the
  // four sets, load a key file, save the keys to a file.
  void run();

 private:
  // 0 to leave, 1-4 a set, 5 load, 6 save.
  int menu_choice();

  Platform& platform;
  const Settings& settings;
  MenuRunner& menus;
  LayoutWindows& windows;
  Waiter& wait_loop;
  FkeyEditor& editor;
  KeyFileSave& key_file_save;
};
