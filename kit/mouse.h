// Mouse clicks as keys, for as long as something that takes them is on the
// screen: a menu, a form. Nested guards share one switch; the outermost turns
// reporting off again. Nothing happens where the terminal reports no mouse.
#pragma once

struct Platform;

class MouseClicks {
 public:
  explicit MouseClicks(Platform& platform);
  ~MouseClicks();
  MouseClicks(const MouseClicks&) = delete;
  MouseClicks& operator=(const MouseClicks&) = delete;

 private:
  Platform& platform_;
};

// Whether clicks can come at all: a screen is up and its terminal reports them.
bool mouse_present(const Platform& platform);
