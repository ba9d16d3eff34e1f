#include "session/main_loop.h"

#include <algorithm>

#include "config/program.h"
#include "link/comm_dialog.h"
#include "link/file_send.h"
#include "link/port.h"
#include "logging/qso_form.h"
#include "logging/session_log.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/waits.h"
#include "screen/command_prompt.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/receive.h"
#include "screen/scrollback.h"
#include "services/sound.h"
#include "session/fkey_exec.h"
#include "session/port_notices.h"
#include "session/shutdown.h"
#include "session/typing.h"

MainLoopState main_loop_state;

namespace {
// A burst of received text is drawn at least this often.
constexpr int FLUSH_INTERVAL_MS = 30;
// While received text flows, signals and keys are looked at this often.
constexpr int KEY_CHECK_INTERVAL_MS = 2;
// Reading the clock costs about as much as showing a character; while text
// flows it is read every this many passes, microseconds apart.
constexpr int CLOCK_PASSES = 16;

void toggle_autobaud() {
  program.autobaud = !program.autobaud;
  line_mode_key(0, true);
  autobaud_key(0, true);
  initbar(layout.current_window);
}

void clear_output_window() {
  WindowId w = output_window(layout.current_window);
  if (w != NO_WINDOW) screen().clear(w);
}

// F2-F10 and the ALT, CTRL and SHIFT F1-F10; plain F1 is the help key.
bool function_key(int scan) {
  struct Set {
    int first_scan;
    KeyModifier modifier;
  };
  constexpr Set SETS[] = {{keys::F1_SCAN, KeyModifier::PLAIN},
                          {keys::ALT_F1_SCAN, KeyModifier::ALT},
                          {keys::CTRL_F1_SCAN, KeyModifier::CTRL},
                          {keys::SHIFT_F1_SCAN, KeyModifier::SHIFT}};
  for (const Set& set : SETS) {
    int n = scan - set.first_scan + 1;
    if (n < 1 || n > FKEYS || (set.modifier == KeyModifier::PLAIN && n == 1)) continue;
    do_fkey(set.modifier, n);
    return true;
  }
  return false;
}

void ordinary_key(int c) {
  if (program.autobaud)
    autobaud_key(c, false);
  else
    line_mode_key(c, false);
}
}  // namespace

void dispatch_scan_code(int scan) {
  switch (scan) {
    case 0x1E: toggle_autobaud(); return;          // ALT-A
    case 0x30: send_brag_file(BRAG_PROMPT, ""); return;     // ALT-B
    case 0x2E: clear_output_window(); return;      // ALT-C
    case 0x12: toggle_echo(); return;              // ALT-E
    case 0x21: send_command_file(PROMPT_MODE, ""); return;  // ALT-F
    case 0x22: qso_logger(); return;               // ALT-G
    case 0x26: toggle_session_log(); return;       // ALT-L
    case 0x17: show_info(); return;                // ALT-I
    case 0x32: show_free_memory(); return;         // ALT-M
    case 0x2D: exit_program(); return;             // ALT-X
    case 0x19: comm_parms_dialog(); return;        // ALT-P
    case 0x13: run_command_prompt(); return;       // ALT-R
    case 0x15: send_daytime(); return;             // ALT-Y
    case 0x3B: show_help(); return;                // F1
    case 0x48: scrollback(layout.current_window); return;  // UP-ARROW
    default: break;
  }
  if (function_key(scan)) return;
  // Commands that have not been built yet sound like any unknown key.
  beep();
}

bool iowatch_pass() {
  updateclock();
  show_port_events();
  bool busy = false;

  int entry = receive_entry();
  if (entry >= 0) {
    receive_char(entry);
    busy = true;
    if (++main_loop_state.passes_unclocked < CLOCK_PASSES) return busy;
  }
  main_loop_state.passes_unclocked = 0;
  const int64_t now = platform.clock->now_ms();
  if (busy && now - main_loop_state.last_flush_ms >= FLUSH_INTERVAL_MS) {
    screen().flush();
    main_loop_state.last_flush_ms = now;
  }

  // While text flows, signals, the transmit count and the terminal are only
  // looked at every few milliseconds: each costs system calls (a pipe read,
  // two ioctls, a terminal read), which would cost more than the character.
  // A pass in between would read no key anyway.
  if (busy && now - main_loop_state.last_key_check_ms < KEY_CHECK_INTERVAL_MS) return busy;
  main_loop_state.last_key_check_ms = now;
  service_signals();
  session_log_tick(!busy);
  if (tx_count() > tx_size() / 2) return busy;
  if (!platform.keyboard->key_waiting()) return busy;
  int key = platform.keyboard->take_key();
  if (key < 0) return busy;
  if (keys::is_extended(key))
    dispatch_scan_code(keys::scan_of(key));
  else
    ordinary_key(key);
  return true;
}

void iowatch() {
  for (;;) {
    if (iowatch_pass()) continue;
    // Nothing waiting: sleep until a key, received data or the next second. While
    // the transmit queue is congested, look again soon for it to drain.
    int ms = ms_to_next_second();
    if (tx_count() > tx_size() / 2) ms = std::min(ms, 10);
    if (int due = session_log_due_ms(); due >= 0) ms = std::min(ms, due);
    wait_for_input(ms, receive_wake_fd());
    main_loop_state.last_flush_ms = platform.clock->now_ms();
  }
}
