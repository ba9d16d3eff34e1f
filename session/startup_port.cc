#include "session/startup_port.h"

#include <cstdio>
#include <string>
#include <vector>

#include "config/program.h"
#include "config/settings.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "link/port.h"
#include "platform/signals.h"
#include "screen/notices.h"
#include "session/port_notices.h"
#include "session/receive_pump.h"
#include "session/runtime.h"
#include "session/shutdown.h"
#include "session/wait_routines.h"
#include "wait/wait.h"

namespace {
// How often the wait for CTS looks at the line: nothing wakes it for a change.
constexpr int CTS_CHECK_MS = 50;
}  // namespace

void PortOpening::report_open_failure() {
  process_end.farewell_screen();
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

void PortOpening::run(SessionWaitRoutines& waits) {
  // A slow network connect is shown and may be given up; a stalled send goes
  // on taking in what the TNC says.
  port.send_waiter = &pump;
  port.connect_waiter = &port_notices;
  // Before the port opens, so that our own TNC keeps its frames from the first.
  port.capture.reset();
  if (!settings.CAPTURE.empty()) {
    CaptureFile file;
    if (file.open(settings.CAPTURE, capture_failure_))
      port.capture = std::make_unique<KissCapture>(std::move(file));
    else if (capture_failure_.empty())
      capture_failure_ = "cannot be made";
  }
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
}

void PortLine::wait_for_cts() {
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

const char* PortLine::fifo_message() {
  // A pty or a USB adapter has no UART whose FIFO could be spoken of.
  if (port.uart == UartType::NONE) return "";
  return port.fifo_enabled ? "16550 FIFO enabled!\n" : "16550AN / 16550AFN not detected....FIFO NOT enabled.\n";
}

void PortLine::break_handler() {
  comm.send_char(0x03);
  if (program.window_mode) platform.window_kit().redraw_all();
}

void PortLine::run() {
  wait_for_cts();
  platform.console->print(fifo_message());
  // Sleeps while signals are still served; keys stay queued.
  wait_loop.wait_until(platform.clock->now_ms() + 1000, {}, nullptr);
}
