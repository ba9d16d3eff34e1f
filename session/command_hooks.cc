#include "session/command_hooks.h"

#include <string>

#include "link/port.h"
#include "logging/session_log.h"
#include "screen/notices.h"

void ChildHooks::before() const {
  comm.hold_tnc(true);
  // The command may read the log, or the program may not come back.
  session_log.flush_session_logs();
}

void ChildHooks::after() const { comm.hold_tnc(false); }

void ChildHooks::not_started(std::string_view shell, std::string_view reason) const {
  std::string line = "Cannot start " + std::string(shell) + ":";
  notices.timed_notice({line, reason}, 90);
}
