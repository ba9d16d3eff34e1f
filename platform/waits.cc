#include "platform/waits.h"

#include <algorithm>
#include <csignal>

#include "kit/platform.h"
#include "kit/terminal_loan.h"
#include "platform/signals.h"

void InputWait::wait_for_input(int max_ms, int extra_fd, bool flush, bool take_keys) {
  if (flush && platform.screen) platform.screen->flush();
  if (platform.console) platform.console->flush();
  // Take what the terminal has sent into the decoder, so the descriptor is only
  // readable again when something new arrives.
  if (take_keys) platform.keyboard->key_waiting();
  int pending = platform.keyboard->pending_timeout_ms();
  if (pending >= 0) max_ms = std::min(max_ms, pending);
  platform.clock->wait_event(std::max(max_ms, 0), extra_fd);
}

void InputWait::note_hang_up() {
  if (platform.keyboard && platform.keyboard->input_ended()) request_termination(SIGHUP);
}

void InputWait::serve_stop() {
  if (!take_stop_request()) return;
  TerminalLoan loan(platform);
  stop_self();
}
