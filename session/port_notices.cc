#include "session/port_notices.h"

#include <cstdio>
#include <string>

#include "config/program.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "link/port.h"
#include "screen/notices.h"

namespace {
constexpr int MODE_HINT_TICKS = 90;  // some five seconds
}  // namespace

void PortNotices::connecting_slowly(std::string_view path) {
  if (program.window_mode) return;
  platform.console->print("Connecting to " + std::string(path) + "\nPress ESC to abort now.\n");
  platform.console->flush();
}

bool PortNotices::give_up_connecting() { return platform.keyboard && platform.keyboard->take_key() == keys::ESC; }

void PortNotices::show_port_events() {
  std::string reason;
  char line[120];
  switch (comm.port_check(reason)) {
    case PortEvent::LOST:
      snprintf(line, sizeof line, "COM%d (%s) is gone:", port.index + 1, port.device.c_str());
      notices.timed_notice({line, reason, "It will be reopened when it comes back."}, 60);
      break;
    case PortEvent::BACK:
      snprintf(line, sizeof line, "COM%d (%s) is back.", port.index + 1, port.device.c_str());
      notices.timed_notice({line}, 40);
      break;
    case PortEvent::NONE:
      break;
  }
  if (std::string why; port.capture && port.capture->take_failure(why))
    notices.timed_notice({"ERROR WRITING CAPTURE FILE:", port.capture->name(), why, "the capture has stopped"}, 40);
  // The TNC speaks the other mode than the one set: said once, for a while.
  if (std::string_view hint = comm.take_mode_hint(); !hint.empty()) notices.timed_notice({hint}, MODE_HINT_TICKS);
  // Typed text or Ctrl-Break met a closed port.
  if (!comm.take_unsent()) return;
  if (port.lost)
    snprintf(line, sizeof line, "COM%d (%s) is gone:", port.index + 1, port.device.c_str());
  else
    snprintf(line, sizeof line, "No serial port is open:");
  notices.timed_notice({line, "nothing was sent to the TNC."}, 40);
}

void PortNotices::sending_stopped(unsigned bytes_dropped) {
  char line[120];
  snprintf(line, sizeof line, "%u bytes waiting for the TNC were not sent.", bytes_dropped);
  notices.timed_notice({"Sending stopped:", line}, 40);
}

void PortNotices::not_taking_text(size_t keys_refused) {
  char line[120];
  snprintf(line, sizeof line, "%zu keys typed were refused; ESC drops what waits to be sent.", keys_refused);
  notices.timed_notice({"The link is not taking text:", line}, 40);
}
