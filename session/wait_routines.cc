#include "session/wait_routines.h"

#include "screen/layout.h"
#include "session/shutdown.h"
#include "session/startup_port.h"

void SessionWaitRoutines::idle() {
  if (clock_running) windows.updateclock();
}

void SessionWaitRoutines::interrupt() {
  if (breaks_to_tnc) port_line.break_handler();
}

void SessionWaitRoutines::terminate() {
  if (ending_) return;
  ending_ = true;
  ending.terminate_program();
}
