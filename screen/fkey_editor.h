// The full-screen editor of one function-key set (ALT-K's first four choices).
#pragma once

class FkeyStore;
class LayoutWindows;
class Popups;
class Waiter;
struct Platform;
struct Settings;

class FkeyEditor {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  FkeyEditor(Platform& platform, const Settings& settings, FkeyStore& fkeys, Popups& popups, LayoutWindows& windows,
             Waiter& wait_loop)
      : platform(platform), settings(settings), fkeys(fkeys), popups(popups), windows(windows), wait_loop(wait_loop) {}
  // Edits the ten keys of set 1 (plain, F2-F10), 2 (ALT), 3 (CTRL) or 4 (SHIFT);
  // the table changes only when the editing ends in storing, all ten at once.
  void edit(int set);

 private:
  Platform& platform;
  const Settings& settings;
  FkeyStore& fkeys;
  Popups& popups;
  LayoutWindows& windows;
  Waiter& wait_loop;
};
