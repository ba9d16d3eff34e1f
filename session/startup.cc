#include "session/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/fkey_table.h"
#include "config/program.h"
#include "config/settings.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "link/port.h"
#include "logging/adif_export.h"
#include "platform/serial_ports.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "screen/key_file_save.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "session/command_line.h"
#include "session/main_loop.h"
#include "session/port_notices.h"
#include "session/receive_pump.h"
#include "session/runtime.h"
#include "session/send_files.h"
#include "session/shutdown.h"
#include "session/typing.h"
#include "session/wait_routines.h"
#include "wait/wait.h"

namespace {
constexpr const char* ADVISORY[] = {
    "Greetings!  According to your computer's clock, the version",
    "of Pelmor that you have is pretty old, and there may well",
    "have been substantial improvements since its release.",
    "",
    "This will in no way impact the operation of the version that",
    "you have --- this notice is simply to inform you, the user,",
    "that there is likely to be a new version out there.",
    "",
    "To bypass this advisory in the future, simply create a file",
    "in your current directory called \"ignore.ver\" and I will",
    "not bother you with this again.",
    "",
    "Press any key to continue......",
};

// How often the wait for CTS looks at the line: nothing wakes it for a change.
constexpr int CTS_CHECK_MS = 50;

// Sleeps ms while signals are still served; keys stay queued.
void pause_ms(Platform& platform, Waiter& wait_loop, int ms) {
  wait_loop.wait_until(platform.clock->now_ms() + ms, {}, nullptr);
}

}  // namespace

void Startup::report_open_failure() {
  ending.farewell_screen();
  char line[120];
  snprintf(line, sizeof line, "Error opening comm port:  COM%d at %ld bps\n", settings.COMMPORT,
           static_cast<long>(settings.PORTSPEED));
  platform.console->print(line);
  platform.console->print(program.startup_error);
  platform.console->print("\n");
  if (!port.detail.empty()) {
    platform.console->print(port.detail);
    platform.console->print("\n");
  }
  platform.console->print("\n");
}

void Startup::wait_for_cts() {
  // Without the handshake lines CTS means nothing: it may well float low.
  if (settings.FLOW != FlowControl::RTSCTS) return;
  if (comm.modem_status() & MSR_CTS) return;
  platform.console->print("Waiting for CTS to be raised.\n");
  platform.console->print("Set FLOW NONE (or --flow none) if the TNC has no CTS line.\n");
  platform.console->print("Press ESC to abort now.\n");
  wait_loop.wait_until(NO_DEADLINE, {.poll_ms = CTS_CHECK_MS}, [this] {
    if (comm.modem_status() & MSR_CTS) return true;
    if (platform.keyboard->take_key() == keys::ESC) {
      comm.close_comm_port();
      runtime.end_process(1);
    }
    return false;
  });
}

const char* Startup::fifo_message() {
  // A pty or a USB adapter has no UART whose FIFO could be spoken of.
  if (port.uart == UartType::NONE) return "";
  return port.fifo_enabled ? "16550 FIFO enabled!\n" : "16550AN / 16550AFN not detected....FIFO NOT enabled.\n";
}

namespace {
void enter_window_mode(Layout& layout, Platform& platform, ProgramState& program, CommPort& comm, Runtime& runtime,
                       const Settings& settings) {
  if (!runtime.take_screen()) {
    std::string term = terminal_type();
    platform.console->print("Pelmor cannot take over this terminal (");
    platform.console->print(term.empty() ? "TERM is not set" : "TERM=" + term);
    platform.console->print("):\ncurses knows no terminal of that type. Set TERM to a type this system\n"
                            "knows, such as xterm-256color or linux.\n");
    comm.close_comm_port();
    runtime.end_process(1);
  }
  platform.window_kit().set_cursor_shape(CursorShape::UNDERLINE);
  Screen& s = platform.window_kit();
  // The filled layout works from one row less than the design's.
  s.set_least_size(SCREEN_COLS, settings.SCREEN == ScreenMode::FILL ? SCREEN_ROWS - 1 : SCREEN_ROWS);
  const bool fill = settings.SCREEN == ScreenMode::FILL;
  layout.background = s.define({0, 0, fill ? s.screen_cols() - 1 : SCREEN_COLS - 1, fill ? s.screen_rows() - 1 : SCREEN_ROWS - 1},
                               Frame::NONE, 0x00);
  if (layout.background != NO_WINDOW) {
    platform.window_kit().clear(layout.background);
    platform.window_kit().open(layout.background);
  }
  program.window_mode = true;
}
}  // namespace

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
    "  -b, --speed BPS  the line speed for this run, 1 to 115200 (instead of PORTSPEED)\n"
    "  -f, --flow FLOW  the flow control for this run: rtscts, xonxoff or none (FLOW)\n"
    "  --config FILE    read FILE instead of pelmor.cfg (no sample is written for it)\n"
    "  --kiss           the TNC speaks KISS: Pelmor's own TNC runs over it (TNC KISS)\n"
    "  --list           list this machine's serial devices and exit\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "  --adif FILE      write the QSO log FILE as ADIF 3 to standard output and exit\n"
    "\n"
    "In pelmor.cfg, FLOW RTSCTS (the default), NONE or XONXOFF sets the flow control;\n"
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

void Startup::version_advisory() {
  TimeOfDay t = platform.clock->time_of_day();
  bool late = (t.month >= 9 && t.year >= 1993) || t.year > 1993;
  if (!late) return;
  if (FILE* f = fopen("ignore.ver", "r")) {
    fclose(f);
    return;
  }
  platform.console->clear();
  for (const char* line : ADVISORY) {
    platform.console->print(line);
    platform.console->print("\n");
  }
  wait_loop.get_key();
}

void Startup::show_settings_notes(const SettingsNotes& notes) {
  platform.console->print(notes.text);
  if (!notes.wait_for_key) return;
  platform.console->print("press any key to continue......");
  platform.console->flush();
  wait_loop.get_key();
  // What the start-up prints next starts a line of its own.
  platform.console->print("\n");
}

void Startup::parse_options(const CommandLine& line) {
  // The whole line was checked before anything was opened; here only its effect.
  if (line.trace) program.trace = true;
}

void Startup::break_handler() {
  comm.send_char(0x03);
  if (program.window_mode) platform.window_kit().redraw_all();
}

void Startup::run_startup(const CommandLine& line, SessionWaitRoutines& waits) {
  port.send_waiter = &pump;
  port.connect_waiter = &port_notices;
  version_advisory();
  parse_options(line);
  notices.trace_pause("About to call setdefaults()");
  ConfigFile config = choose_config_file(line.config, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  notices.trace_pause(("Settings file: " + config.path).c_str());
  show_settings_notes(settings_reader.setdefaults(config, line.device, line.speed));
  command_line_apply.apply_command_line(line);
  echo_on = settings.NORMALECHO != 0;
  runtime.start_speaker();
  notices.trace_pause("Now about to open comm port");
  std::vector<std::string> trace;
  const PortResult opened = comm.open_comm_port(settings.COMMPORT, settings.PORTSPEED, program.startup_error, &trace);
  for (const std::string& step : trace) notices.trace_pause(step);
  if (opened < 0) {
    report_open_failure();
    runtime.end_process(1);  // a session that never started is no success
  }
  notices.trace_pause("Comm port opened ok...proceeding with signal()");
  waits.breaks_to_tnc = true;
  install_interrupt_handler();
  wait_for_cts();
  platform.console->print(fifo_message());
  pause_ms(platform, wait_loop, 1000);
  notices.trace_pause("about to setup UltraWin control");
  enter_window_mode(layout, platform, program, comm, runtime, settings);
  notices.trace_pause("Screen now under UltraWin's control! (title_screen() next)");
  notices.title_screen();
  notices.trace_pause("Now calling setupwin()");
  windows.set_up();
  notices.trace_pause("Now calling initbar(CMDWIN)");
  windows.initbar(CMDWIN);
  typing_window.start_typing();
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
