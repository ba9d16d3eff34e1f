#include "session/command_hooks.h"

#include <string>

#include "link/port.h"
#include "logging/session_log.h"
#include "screen/notices.h"
#include "services/external.h"

namespace {
void before() {
  hold_tnc(true);
  // The command may read the log, or the program may not come back.
  flush_session_logs();
}

void after() { hold_tnc(false); }

void not_started(std::string_view shell, std::string_view reason) {
  std::string line = "Cannot start " + std::string(shell) + ":";
  timed_notice({line, reason}, 90);
}
}  // namespace

CommandHooks session_command_hooks() { return {before, after, not_started}; }
