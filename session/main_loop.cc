#include "session/main_loop.h"

#include <algorithm>
#include <cstring>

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
#include "screen/fkey_menu.h"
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
// While received text flows the screen is drawn this often, and no more: a
// frame costs more than a pass full of text, and far more than the read of a
// byte. A line after a quiet spell is drawn at once.
constexpr int FRAME_INTERVAL_MS = 50;
// A frame of this much text or more is a flood's, far beyond a real line's
// (115200 bit/s brings 345 bytes in a frame's time): the port is then watched
// while the frame waits, since its queue would fill in the meantime.
constexpr size_t FLOOD_FRAME_BYTES = 2048;
// A flood that stops for this long has stopped: the frame it waits for goes out.
constexpr int FLOW_GAP_MS = 1;
// While received text flows, signals and keys are looked at this often.
constexpr int KEY_CHECK_INTERVAL_MS = 2;
// Received bytes handled in one pass at most: well under a millisecond's work,
// so that keys and signals are still looked at in time.
constexpr size_t RECEIVE_PASS_BYTES = 4096;
// Keys handled in one pass at most, for the same reason.
constexpr int KEYS_PER_PASS = 1024;
constexpr uint8_t BEL = 0x07;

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
    case 0x17: show_info(); return;                // ALT-I
    case 0x25: fkey_menu(); return;                // ALT-K
    case 0x26: toggle_session_log(); return;       // ALT-L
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
  beep();  // a key without a command
}

namespace {
// The keys that wait, in order, as long as the transmit queue takes them.
bool handle_keys(bool look) {
  main_loop_state.keys_held = false;
  main_loop_state.keys_skipped = !look;
  if (!look) return false;
  bool any = false;
  for (int n = 0; n < KEYS_PER_PASS; ++n) {
    if (n == 0 ? !platform.keyboard->key_waiting() : !platform.keyboard->key_ready()) return any;
    if (tx_congested()) {
      main_loop_state.keys_held = true;
      return any;
    }
    int key = platform.keyboard->take_key();
    if (key < 0) return any;
    any = true;
    // A key may open a pop-up or play a sound: the driver's thread reads meanwhile.
    read_port_directly(false);
    if (keys::is_mouse(key)) continue;  // a click that came after its menu closed
    if (keys::is_extended(key))
      dispatch_scan_code(keys::scan_of(key));
    else
      ordinary_key(key);
  }
  return any;
}
}  // namespace

bool iowatch_pass() {
  updateclock();
  show_port_events();
  bool busy = false;

  // Text straight from the port, not through the driver's thread, while the
  // loop runs.
  read_port_directly(true);
  uint8_t text[RECEIVE_PASS_BYTES];
  if (size_t n = receive_bytes(text, sizeof text)) {
    // A BEL rings (a sound may hold the loop up) and may bring a pop-up.
    if (std::memchr(text, BEL, n)) read_port_directly(false);
    receive_text(std::string_view(reinterpret_cast<const char*>(text), n));
    main_loop_state.frame_text += n;
    busy = true;
  }
  if (main_loop_state.paced_wait) {
    main_loop_state.paced_wait = false;
    if (!busy) main_loop_state.pacing = false;  // the line has gone quiet
  }
  const int64_t now = platform.clock->now_ms();
  if (busy) {
    main_loop_state.last_text_ms = now;
    main_loop_state.flow_stopped = false;
    // Text that came while a frame was recent flows: from now on it is read
    // once a frame.
    const bool flowing = main_loop_state.frame_pending;
    main_loop_state.frame_pending = now - main_loop_state.last_flush_ms < FRAME_INTERVAL_MS;
    if (!main_loop_state.frame_pending) {
      screen().flush();
      main_loop_state.frame_drawn(now);
      if (flowing) main_loop_state.pacing = true;
    }
  }

  // While text flows, signals, the transmit count and the terminal are only
  // looked at every few milliseconds: each costs system calls, and a pass in
  // between would find no key anyway.
  if (busy && now - main_loop_state.last_key_check_ms < KEY_CHECK_INTERVAL_MS) return busy;
  main_loop_state.last_key_check_ms = now;
  service_signals();
  session_log_tick(!busy);
  // The terminal is looked at when the last wait found it readable or keys
  // wait already; while text keeps the loop from waiting, at every check. A
  // pass without text is followed by a wait, which watches the terminal.
  const bool look = main_loop_state.keys_may_wait || (busy && main_loop_state.keys_unwatched) ||
                    platform.keyboard->key_ready();
  main_loop_state.keys_may_wait = false;
  main_loop_state.keys_unwatched = busy;
  return handle_keys(look) || busy;
}

void iowatch() {
  for (;;) {
    if (iowatch_pass()) continue;
    // Nothing waiting: sleep until a key, received data or the next second.
    // While keys wait for the transmit queue, look again soon for it to drain.
    int ms = ms_to_next_second();
    if (main_loop_state.keys_held) ms = std::min(ms, 10);
    if (int due = session_log_due_ms(); due >= 0) ms = std::min(ms, due);
    // Our own TNC's link timers (KISS mode), served by the next pass.
    if (int due = port_due_ms(); due >= 0) ms = std::min(ms, due);
    const int64_t now = platform.clock->now_ms();
    const int64_t frame_due = main_loop_state.last_flush_ms + FRAME_INTERVAL_MS;
    const bool flood = std::max(main_loop_state.frame_text, main_loop_state.last_frame_text) >= FLOOD_FRAME_BYTES;
    if (!flood && (main_loop_state.frame_pending || main_loop_state.pacing) && now < frame_due) {
      // A real line's text flows, and a frame went out moments ago: the port
      // is left alone until the next is due, and what came meanwhile is then
      // read in one go and drawn. A slow line or bursts cost a wake-up, a
      // read and a write a frame, not a byte. The wait did not watch the
      // port: the next pass reads it.
      wait_for_input(std::min(ms, static_cast<int>(frame_due - now)), -1, false, !main_loop_state.keys_skipped);
      main_loop_state.paced_wait = true;
    } else if (flood && main_loop_state.frame_pending && now < frame_due && !main_loop_state.flow_stopped) {
      // A flood is watched while its frame waits, and its last frame goes out
      // as soon as it stops.
      ms = std::min({ms, FLOW_GAP_MS, static_cast<int>(frame_due - now)});
      wait_for_input(ms, receive_wake_fd(), false, !main_loop_state.keys_skipped);
      main_loop_state.flow_stopped = platform.clock->last_wait_quiet();
    } else {
      // Idle, a pass that had nothing to look at is followed by a wait that
      // looks at nothing more than it must: the clock's second costs a frame
      // and one poll.
      wait_for_input(ms, receive_wake_fd(), true, !main_loop_state.keys_skipped);
      if (main_loop_state.frame_pending) main_loop_state.frame_drawn(now);  // a frame of received text
      main_loop_state.frame_pending = main_loop_state.flow_stopped = false;
    }
    // A wait that saw nothing come has left the terminal as it found it.
    main_loop_state.keys_may_wait = platform.clock->last_wait_saw(platform.keyboard->fd()) ||
                                    platform.keyboard->key_ready() || platform.keyboard->pending_timeout_ms() >= 0;
    main_loop_state.keys_unwatched = false;
  }
}
