#include "platform/mouse.h"

#include "platform/platform.h"

namespace {
int depth = 0;
}  // namespace

bool mouse_present() { return platform.screen && platform.screen->mouse_present(); }

MouseClicks::MouseClicks() {
  if (depth++ == 0 && mouse_present()) platform.screen->set_mouse_reporting(true);
}

MouseClicks::~MouseClicks() {
  if (--depth == 0 && mouse_present()) platform.screen->set_mouse_reporting(false);
}
