// The start-up's port stages, still on the console: the port opened (or why
// not, and the end), then the line made ready. The second also serves
// Ctrl-Break for as long as the program runs.
#pragma once
#include <string>

class CommPort;
class ProcessEnd;
class Notices;
class PortNotices;
class ReceivePump;
class Runtime;
class SessionWaitRoutines;
class Waiter;
struct Platform;
struct Port;
struct ProgramState;
struct Settings;

class PortOpening {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  PortOpening(Platform& platform, ProgramState& program, const Settings& settings, Port& port, CommPort& comm,
              ReceivePump& pump, PortNotices& port_notices, ProcessEnd& process_end, Notices& notices, Runtime& runtime)
      : platform(platform),
        program(program),
        settings(settings),
        port(port),
        comm(comm),
        pump(pump),
        port_notices(port_notices),
        process_end(process_end),
        notices(notices),
        runtime(runtime) {}
  // Opens the configured port, tracing each step; when it cannot, reports why
  // and ends with code 1. Ctrl-Break then goes to the TNC.
  void run(SessionWaitRoutines& waits);
  // The farewell screen, then why the port did not open, on the console.
  void report_open_failure();
  // Why the capture file CAPTURE names could not be made; empty when it was,
  // or when there is none.
  const std::string& capture_failure() const { return capture_failure_; }

 private:
  Platform& platform;
  ProgramState& program;
  const Settings& settings;
  Port& port;
  CommPort& comm;
  ReceivePump& pump;
  PortNotices& port_notices;
  ProcessEnd& process_end;
  Notices& notices;
  Runtime& runtime;
  std::string capture_failure_;
};

class PortLine {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  PortLine(Platform& platform, const ProgramState& program, const Settings& settings, const Port& port,
           CommPort& comm, Runtime& runtime, Waiter& wait_loop)
      : platform(platform),
        program(program),
        settings(settings),
        port(port),
        comm(comm),
        runtime(runtime),
        wait_loop(wait_loop) {}
  // CTS awaited, the FIFO's word, and a second for the operator to read it.
  void run();
  // Returns once CTS is high; ESC closes the port and ends with code 1.
  void wait_for_cts();
  // Whether the UART's FIFO is on, as the start-up says it; empty without a UART.
  const char* fifo_message();
  // Sends 0x03 to the TNC when SIGINT arrives, and repaints the screen.
  void break_handler();

 private:
  Platform& platform;
  const ProgramState& program;
  const Settings& settings;
  const Port& port;
  CommPort& comm;
  Runtime& runtime;
  Waiter& wait_loop;
};
