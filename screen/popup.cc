#include "screen/popup.h"

#include "config/settings.h"
#include "platform/platform.h"

OwnedWindow open_on_top(OwnedWindow w) {
  if (w.ok()) screen().open(w.id());
  return w;
}

OwnedWindow open_popup(Rect r) {
  return open_on_top(define_window(screen(), r, Frame::DOUBLE, make_attr(settings.POPUPFG, settings.POPUPBG)));
}

OwnedWindow open_form_window(std::string_view title, Rect r) {
  return open_on_top(define_window(screen(), r, Frame::DOUBLE, make_attr(settings.ENTRYKEY, settings.ENTRYBG),
                             make_attr(settings.MENUBDRFG, settings.MENUBDRBG), title));
}
