#include "kit/mouse.h"

#include "kit/platform.h"

bool mouse_present(const Platform& platform) { return platform.screen && platform.screen->mouse_present(); }

MouseClicks::MouseClicks(Platform& platform) : platform_(platform) {
  if (platform_.mouse_clicks_depth++ == 0 && mouse_present(platform_)) platform_.screen->set_mouse_reporting(true);
}

MouseClicks::~MouseClicks() {
  if (--platform_.mouse_clicks_depth == 0 && mouse_present(platform_)) platform_.screen->set_mouse_reporting(false);
}
