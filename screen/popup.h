// The program's framed windows, each opened at once and owned by the handle
// returned: pop-ups in the POPUP colours, and the form window of the
// function-key editor, the QSO form and the port dialog.
#pragma once
#include <string_view>

#include "kit/screen.h"

struct Platform;
struct Settings;

// The middle of the output window, where the connect and window-error pop-ups go.
constexpr Rect POPUP_RECT = {20, 7, 60, 11};
// The whole screen, where a form stands unless it is a small one.
constexpr Rect FULL_SCREEN_RECT = {0, 0, SCREEN_COLS - 1, SCREEN_ROWS - 1};
// Both are the classic 80 x 25 places: a larger layout moves them to the middle of
// the output window (a form to the middle of the screen), see place().

class Popups {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  Popups(Platform& platform, Settings& settings) : platform(platform), settings(settings) {}
  // Where the classic rectangle r stands on the screen as it is laid out now.
  Rect place(Rect r) const;
  // w opened on top (when there is one), handed back.
  OwnedWindow open_on_top(OwnedWindow w);
  // A framed pop-up at r in the POPUP colours, open; empty when none could be had.
  OwnedWindow open_popup(Rect r = POPUP_RECT);
  // A form: a framed window in ENTRYKEY on ENTRYBG, its frame in the menu's
  // border colours with title in it, open; the whole screen unless r is given.
  OwnedWindow open_form_window(std::string_view title, Rect r = FULL_SCREEN_RECT);

 private:
  Platform& platform;
  Settings& settings;
};
