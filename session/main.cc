// Pelmor: a terminal for a packet-radio TNC on a serial port.
#include <cstdio>
#include <new>
#include <string>

#include "platform/terminal.h"
#include "platform/terminal_console.h"
#include "session/runtime.h"
#include "session/startup.h"
#include "session/wait_routines.h"
#include "wait/wait.h"

int main(int argc, char** argv) {
  try {
    if (int code = long_options(argc, argv); code >= 0) return code;
    std::string message;
    if (!terminal_size_ok(message)) {
      // The message names the program already; broken at blanks to the width
      // of the terminal it is about.
      TerminalConsole error_output(2);
      error_output.print(message + "\n");
      return 1;
    }
    start_runtime();
    // Every wait serves these from here on; the process ends inside.
    SessionWaitRoutines waits;
    LentWaitRoutines lent(waits);
    run_startup(waits);
  } catch (const std::bad_alloc&) {
    // An abort would leave the terminal raw and say nothing.
    end_out_of_memory();
  }
}
