// Pelmor: a terminal for a packet-radio TNC on a serial port.
#include <cstdio>
#include <string>

#include "platform/serial_ports.h"
#include "platform/terminal.h"
#include "session/command_line.h"
#include "session/runtime.h"
#include "session/startup.h"

namespace {
constexpr const char* USAGE =
    "Usage: pelmor [-d] [DEVICE] [--speed BPS] [--config FILE] [--list] [--help] [--version]\n"
    "\n"
    "A full-screen terminal for a packet-radio TNC on a serial port.\n"
    "Reads pelmor.cfg from the current directory, or where it is missing\n"
    "$XDG_CONFIG_HOME/pelmor/pelmor.cfg (~/.config/pelmor/pelmor.cfg), and pelmor.key.\n"
    "\n"
    "  DEVICE         the serial device of the configured port for this run,\n"
    "                 e.g. /dev/ttyUSB0 (instead of its COMnDEVICE setting)\n"
    "  -d             announce every start-up step and wait for a key\n"
    "  --speed BPS    the line speed for this run, 1 to 115200 (instead of PORTSPEED)\n"
    "  --config FILE  read FILE instead of pelmor.cfg (no sample is written for it)\n"
    "  --list         list this machine's serial devices and exit\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "In pelmor.cfg, FLOW RTSCTS (the default), NONE or XONXOFF sets the flow control.\n"
    "F1 shows the keys; ALT-X ends. Exit code 0 after ALT-X, 1 when the port cannot\n"
    "be opened or the wait for CTS is abandoned, 2 for a bad command line.\n";
}  // namespace

int main(int argc, char** argv) {
  command_line = parse_command_line(argc, argv);
  if (!command_line.error.empty()) {
    fprintf(stderr, "pelmor: %s\nTry \"pelmor --help\".\n", command_line.error.c_str());
    return 2;
  }
  if (command_line.help) {
    fputs(USAGE, stdout);
    return 0;
  }
  if (command_line.version) {
    printf("pelmor %s\n", PELMOR_VERSION);
    return 0;
  }
  if (command_line.list) {
    for (const std::string& line : list_serial_ports()) printf("%s\n", line.c_str());
    return 0;
  }
  std::string message;
  if (!terminal_size_ok(message)) {
    fprintf(stderr, "pelmor: %s\n", message.c_str());
    return 1;
  }
  start_runtime();
  run_startup(argc, argv);
}
