// The one instance of each platform service. Start-up installs the real ones,
// tests install fakes.
#pragma once
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"

struct Platform {
  Clock* clock = nullptr;
  Keyboard* keyboard = nullptr;
  Console* console = nullptr;
  Speaker* speaker = nullptr;
  Screen* screen = nullptr;  // only while in window mode
};

extern Platform platform;

// The window kit; only valid in window mode.
inline Screen& screen() { return *platform.screen; }

// A window of the kit closed when it goes out of scope, however the code that
// drew it ends.
class OwnedWindow {
 public:
  explicit OwnedWindow(WindowId id) : id_(id) {}
  ~OwnedWindow() {
    if (id_ != NO_WINDOW) screen().close(id_);
  }
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;
  WindowId id() const { return id_; }

 private:
  WindowId id_;
};
