#include "screen/popup.h"

#include "config/settings.h"
#include "kit/platform.h"
#include "screen/layout.h"

Rect Popups::place(Rect r) const {
  const Screen& s = platform.window_kit();
  return popup_place(r, layout_places(settings.SCREEN, s.screen_cols(), s.screen_rows()), s.screen_cols(),
                     s.screen_rows());
}

OwnedWindow Popups::open_on_top(OwnedWindow w) {
  if (w.ok()) platform.window_kit().open(w.id());
  return w;
}

OwnedWindow Popups::open_popup(Rect r) {
  return open_on_top(
      define_window(platform.window_kit(), place(r), Frame::DOUBLE, make_attr(settings.POPUPFG, settings.POPUPBG)));
}

OwnedWindow Popups::open_form_window(std::string_view title, Rect r) {
  return open_on_top(define_window(platform.window_kit(), place(r), Frame::DOUBLE,
                                   make_attr(settings.ENTRYKEY, settings.ENTRYBG),
                                   make_attr(settings.MENUBDRFG, settings.MENUBDRBG), title));
}
