#include "session/state.h"

#include "config/program.h"
#include "config/settings.h"
#include "link/port.h"
#include "logging/window_log.h"
#include "platform/platform.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/receive.h"
#include "session/main_loop.h"
#include "session/typing.h"

void reset_program_state() {
  close_comm_port();
  port = Port{};
  layout = Layout{};
  logging_state = LoggingState{};
  settings = Settings{};
  program = ProgramState{};
  platform = Platform{};
  receive_state = ReceiveState{};
  typing = TypingState{};
  main_loop_state = MainLoopState{};
  echo_on = false;
}
