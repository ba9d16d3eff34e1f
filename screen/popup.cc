#include "screen/popup.h"

#include "config/settings.h"
#include "platform/platform.h"

WindowId open_popup(Rect r) {
  WindowId w = screen().define(r, Frame::DOUBLE, make_attr(settings.POPUPFG, settings.POPUPBG));
  if (w != NO_WINDOW) screen().open(w);
  return w;
}

void clear_and_close(WindowId w) {
  if (w == NO_WINDOW) return;
  screen().clear(w);
  screen().close(w);
}
