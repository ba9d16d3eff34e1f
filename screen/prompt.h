// The framed windows that ask for a file name or a command, and show what
// became of it.
#pragma once
#include <string>
#include <string_view>

#include "kit/screen.h"

class Waiter;

class Popups;
struct Platform;
struct Settings;

constexpr int FILE_NAME_CHARS = 48;  // the field's width on the screen
// The longest name the field takes: as long as a path the system opens, so
// that a long name is never cut to another file's. The field scrolls sideways.
constexpr int FILE_NAME_LONGEST = 4095;

// Of a name in lower case and as typed, the one to open: lower unless only
// the typed one exists.
std::string file_name_to_use(const std::string& lower, const std::string& typed);

class Prompts {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Prompts(Platform& platform, Settings& settings, Popups& popups, Waiter& wait_loop)
      : platform(platform), settings(settings), popups(popups), wait_loop(wait_loop) {}
  // A framed box at r in the kit's default frame colour, text in ENTRYKEY on
  // ENTRYBG, open; empty when none could be had.
  OwnedWindow open_prompt(Rect r);
  // Edits a file name at the window's cursor in a field 48 columns wide, a
  // longer name viewed sideways with the marks beside the field: empty places
  // shown as 0xB1 in ENTRYFG on ENTRYBG, letters turned to lower case; but the
  // name as typed when only a file of that name exists. Returns the key that
  // ended it (ESC abandons).
  int edit_file_name(WindowId w, std::string& name);

 private:
  Platform& platform;
  Settings& settings;
  Popups& popups;
  Waiter& wait_loop;
};
