#include "session/startup.h"

#include <cstdio>
#include <string>

#include "config/fkey_table.h"
#include "config/settings.h"
#include "logging/adif_export.h"
#include "platform/serial_ports.h"
#include "screen/key_file_save.h"
#include "screen/notices.h"
#include "session/main_loop.h"
#include "session/send_files.h"
#include "session/startup_port.h"
#include "session/startup_screen.h"
#include "session/startup_settings.h"
#include "session/wait_routines.h"

namespace {
constexpr const char* USAGE =
    "Usage: pelmor [OPTION]... [DEVICE]\n"
    "       pelmor --list | --help | --version\n"
    "       pelmor --adif FILE\n"
    "\n"
    "A full-screen terminal for a packet-radio TNC on a serial port.\n"
    "Reads pelmor.cfg from the current directory, or where it is missing\n"
    "$XDG_CONFIG_HOME/pelmor/pelmor.cfg (~/.config/pelmor/pelmor.cfg),\n"
    "and pelmor.key. Options may stand before or after DEVICE.\n"
    "\n"
    "  DEVICE           the serial device of the configured port for this run,\n"
    "                   e.g. /dev/ttyUSB0 (instead of its COMnDEVICE setting), or a\n"
    "                   port on the network: socket://HOST:PORT, rfc2217://HOST:PORT\n"
    "  -d               announce every start-up step and wait for a key\n"
    "  -b, --speed BPS  the line speed for this run, 1 to 115200 (PORTSPEED)\n"
    "  -f, --flow FLOW  the flow control for this run: rtscts, xonxoff or none\n"
    "  --config FILE    read FILE instead of pelmor.cfg (no sample is written)\n"
    "  --kiss           a KISS TNC: Pelmor's own TNC runs over it (TNC KISS)\n"
    "  --capture FILE   the frames of Pelmor's own TNC to FILE, as pcap (CAPTURE)\n"
    "  --list           list this machine's serial devices and exit\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "  --adif FILE      write the QSO log FILE as ADIF 3 to standard output and exit\n"
    "\n"
    "In pelmor.cfg, FLOW RTSCTS (the default), NONE or XONXOFF sets flow control;\n"
    "TNC KISS (or --kiss) and KISSPORT 0-15 serve a KISS TNC such as direwolf.\n"
    "F1 shows the keys; ALT-X ends. Exit code 0 after ALT-X, 1 when the port cannot\n"
    "be opened or the wait for CTS is abandoned, 2 for a bad command line.\n";
}  // namespace

int long_options(const CommandLine& line) {
  if (!line.error.empty()) {
    fprintf(stderr, "pelmor: %s\nTry \"pelmor --help\".\n", line.error.c_str());
    return 2;
  }
  if (line.help) {
    fputs(USAGE, stdout);
    return 0;
  }
  if (line.version) {
    printf("pelmor %s\n", PELMOR_VERSION);
    return 0;
  }
  if (!line.adif.empty()) return export_adif(line.adif, stdout, stderr);
  if (line.list) {
    for (const std::string& device : list_serial_ports()) printf("%s\n", device.c_str());
    return 0;
  }
  return -1;
}

void Startup::run(const CommandLine& line, SessionWaitRoutines& waits) {
  settings_start.run(line);
  port_opening.run(waits);
  port_line.run();
  screen_start.run();
  if (!port_opening.capture_failure().empty())
    notices.timed_notice(
        {"ERROR OPENING CAPTURE FILE:", settings.CAPTURE, port_opening.capture_failure(), "no frames are captured"}, 40);
  if (!settings.INITFILE.empty()) {
    notices.trace_pause("Now transmitting your startup file");
    send_files.send_command_file(STARTUP_MODE, "");
    notices.trace_pause("ok, done with startup file");
  }
  notices.trace_pause("now setting idle function to updateclock()");
  waits.clock_running = true;
  notices.trace_pause("now attempting to load function key defs");
  key_file_save.load_function_keys(START_KEY_FILE, true);
  notices.trace_pause("ok, you're on your own now....calling iowatch()");
  main_loop.iowatch();
}
