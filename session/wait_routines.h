// What every wait of the running program serves, switched on as the start-up
// gets there: the orderly end from the first step, Ctrl-Break once the port is
// open, the clock once the windows stand.
#pragma once
#include "wait/wait.h"

class Ending;
class LayoutWindows;
class PortLine;

class SessionWaitRoutines : public WaitRoutines {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  SessionWaitRoutines(Ending& ending, PortLine& port_line, LayoutWindows& windows)
      : ending(ending), port_line(port_line), windows(windows) {}
  // The clock on the status row, once clock_running.
  void idle() override;
  // 0x03 to the TNC and a repaint, once breaks_to_tnc.
  void interrupt() override;
  // The orderly end (terminate_program), once: the waits of the end itself
  // find the request still standing.
  void terminate() override;

  bool clock_running = false;
  bool breaks_to_tnc = false;

 private:
  Ending& ending;
  PortLine& port_line;
  LayoutWindows& windows;
  bool ending_ = false;
};
