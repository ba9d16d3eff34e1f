// Pelmor: a terminal for a packet-radio TNC on a serial port.
#include <cstdio>
#include <new>
#include <string>

#include "platform/terminal.h"
#include "platform/terminal_console.h"
#include "session/command_line.h"
#include "session/runtime.h"
#include "session/startup.h"
#include "session/wait_routines.h"
#include "wait/wait.h"

int main(int argc, char** argv) {
  try {
    const CommandLine line = parse_command_line(argc, argv);
    if (int code = long_options(line); code >= 0) return code;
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
    LentWaitRoutines lent(wait_state, waits);
    run_startup(line, waits);
  } catch (const std::bad_alloc&) {
    // An abort would leave the terminal raw and say nothing.
    end_out_of_memory();
  }
}
