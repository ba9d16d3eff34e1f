// Pelmor: a terminal for a packet-radio TNC on a serial port.
#include <cstdio>
#include <string>

#include "platform/terminal.h"
#include "session/runtime.h"
#include "session/startup.h"

int main(int argc, char** argv) {
  if (int code = long_options(argc, argv); code >= 0) return code;
  std::string message;
  if (!terminal_size_ok(message)) {
    // The message names the program already.
    fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  start_runtime();
  run_startup();
}
