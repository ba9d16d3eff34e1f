#include "screen/popup.h"

#include "config/settings.h"
#include "kit/platform.h"

OwnedWindow Popups::open_on_top(OwnedWindow w) {
  if (w.ok()) platform.window_kit().open(w.id());
  return w;
}

OwnedWindow Popups::open_popup(Rect r) {
  return open_on_top(
      define_window(platform.window_kit(), r, Frame::DOUBLE, make_attr(settings.POPUPFG, settings.POPUPBG)));
}

OwnedWindow Popups::open_form_window(std::string_view title, Rect r) {
  return open_on_top(define_window(platform.window_kit(), r, Frame::DOUBLE,
                                   make_attr(settings.ENTRYKEY, settings.ENTRYBG),
                                   make_attr(settings.MENUBDRFG, settings.MENUBDRBG), title));
}
