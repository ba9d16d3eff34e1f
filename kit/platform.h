// The one instance of each platform service. Start-up installs the real ones,
// tests install fakes.
#pragma once
#include "kit/clock.h"
#include "kit/console.h"
#include "kit/keyboard.h"
#include "kit/screen.h"
#include "kit/speaker.h"

struct Platform {
  Clock* clock = nullptr;
  Keyboard* keyboard = nullptr;
  Console* console = nullptr;
  Speaker* speaker = nullptr;
  Screen* screen = nullptr;  // only while in window mode
  int mouse_clicks_depth = 0;  // MouseClicks alive: mouse reporting is on

  // The window kit; only valid in window mode.
  Screen& window_kit() const { return *screen; }
};


