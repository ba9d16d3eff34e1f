// Where received text and the operator's sent lines go: to the screen (window
// and line store) and to the session log, side by side.
#pragma once
#include <cstdint>
#include <string_view>

#include "link/file_send.h"
#include "link/port.h"

class CommPort;
class HeldKeys;
class LayoutWindows;
class ReceivePath;
class SessionLog;
struct Layout;
struct ProgramState;

class ReceivePump : public SendWaiter {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  ReceivePump(Layout& layout, ProgramState& program, CommPort& comm, ReceivePath& receive, SessionLog& session_log,
              LayoutWindows& windows, HeldKeys& held_keys)
      : layout(layout),
        program(program),
        comm(comm),
        receive(receive),
        session_log(session_log),
        windows(windows),
        held_keys(held_keys) {}
  // Received bytes to the receive window and its log. Without alerts (the
  // program is ending) a BEL rings nothing and a connect pops up nothing.
  void pump_received_text(std::string_view bytes, bool alerts = true, bool bell_glyph = false);
  // Received bytes of output window n (0 the command window, 1-9 a stream's,
  // opened with its first text), all of one kind: only a link message of the
  // TNC's own may ring, and only it is read for connects; in other text a BEL
  // is a glyph.
  void pump_window_text(int n, std::string_view bytes, bool link_message, bool alerts = true);
  // One received entry (byte | status << 8), as pump_received_text takes a byte.
  void pump_received_entry(int entry);
  // A line the operator sent: echoed when echo is on, and logged.
  void pump_local_text(std::string_view text);
  // At the end: nothing more is taken from the TNC, and everything already taken
  // goes to the screen and the log, without alerts.
  void receive_rest();
  // The port's send waiter: while a send waits and the windows stand, received
  // text goes on to the screen and the log (the TNC may wait for us to take its
  // text before it takes ours); afterwards (the exit's command file) it is of no
  // use to anyone. A send without a waiter of its own (typed text) holds the
  // keys typed meanwhile; ESC or ALT-X gives it up, for the main loop to act on.
  bool keep_waiting(int64_t stalled_ms) override;
  bool keep_waiting_alone(int64_t stalled_ms) override;

 private:
  Layout& layout;
  ProgramState& program;
  CommPort& comm;
  ReceivePath& receive;
  SessionLog& session_log;
  LayoutWindows& windows;
  HeldKeys& held_keys;
};
