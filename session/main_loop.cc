#include "session/main_loop.h"

#include <algorithm>
#include <cstring>

#include "config/program.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "link/comm_parms.h"
#include "link/port.h"
#include "logging/qso_form.h"
#include "logging/scrollback_save.h"
#include "logging/session_log.h"
#include "screen/command_prompt.h"
#include "screen/fkey_menu.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/scrollback.h"
#include "services/sound.h"
#include "session/comm_dialog.h"
#include "session/command_hooks.h"
#include "session/fkey_exec.h"
#include "session/port_notices.h"
#include "session/receive_pump.h"
#include "session/send_files.h"
#include "session/shutdown.h"
#include "session/typing.h"
#include "wait/wait.h"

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
// While keys wait for room in the transmit queue, it is looked at this often.
constexpr int KEYS_HELD_CHECK_MS = 10;
static_assert(FLOW_GAP_MS <= KEYS_HELD_CHECK_MS, "a flowing text's wait looks at the queue soon enough");
constexpr uint8_t BEL = 0x07;

void toggle_autobaud(Layout& layout, ProgramState& program, TypingWindow& typing_window, LayoutWindows& windows) {
  program.autobaud = !program.autobaud;
  typing_window.line_mode_key(0, true);
  typing_window.autobaud_key(0, true);
  windows.initbar(layout.current_window);
}

void clear_output_window(Layout& layout, Platform& platform, LayoutWindows& windows) {
  WindowId w = windows.output_window(layout.current_window);
  if (w != NO_WINDOW) platform.window_kit().clear(w);
}

// F2-F10 and the ALT, CTRL and SHIFT F1-F10; plain F1 is the help key.
bool function_key(FkeyExec& fkey_exec, int scan) {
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
    fkey_exec.do_fkey(set.modifier, n);
    return true;
  }
  return false;
}

void ordinary_key(ProgramState& program, TypingWindow& typing_window, int c) {
  if (program.autobaud)
    typing_window.autobaud_key(c, false);
  else
    typing_window.line_mode_key(c, false);
}
}  // namespace

void MainLoop::scroll_back() {
  scrollback.scrollback(layout.current_window, [this](int n, int last) { scrollback_saver.save_scrollback(n, last); });
}

void MainLoop::dispatch_scan_code(int scan) {
  // clang-format off
  switch (scan) {
    case 0x1E: toggle_autobaud(layout, program, typing_window, windows); return;  // ALT-A
    case 0x30: send_files.send_brag_file(BRAG_PROMPT, ""); return;                // ALT-B
    case 0x2E: clear_output_window(layout, platform, windows); return;            // ALT-C
    case 0x12: notices.toggle_echo(); return;                                     // ALT-E
    case 0x21: send_files.send_command_file(PROMPT_MODE, ""); return;             // ALT-F
    case 0x22: qso_form.qso_logger(child_hooks); return;                          // ALT-G
    case 0x17: notices.show_info(); return;                                       // ALT-I
    case 0x25: fkey_menu.fkey_menu(); return;                                     // ALT-K
    case 0x26: session_log.toggle_session_log(); return;                          // ALT-L
    case 0x32: notices.show_free_memory(); return;                                // ALT-M
    case 0x2D: ending.exit_program(); return;                                     // ALT-X
    case 0x19: comm_dialog.comm_parms_dialog(); return;                           // ALT-P
    case 0x13: command_prompt.run_command_prompt(child_hooks); return;            // ALT-R
    case 0x15: comm_parms.send_daytime(); return;                                 // ALT-Y
    case 0x3B: notices.show_help(); return;                                       // F1
    case 0x48: scroll_back(); return;                                             // UP-ARROW
    default: break;
  }
  // clang-format on
  if (function_key(fkey_exec, scan)) return;
  sound.beep();  // a key without a command
}

namespace {
// The keys that wait, in order, as long as the transmit queue takes them.
bool handle_keys(MainLoopState& main_loop_state, Platform& platform, ProgramState& program, CommPort& comm,
                 MainLoop& main_loop, TypingWindow& typing_window, bool look) {
  main_loop_state.keys_held = false;
  main_loop_state.keys_skipped = !look;
  if (!look) return false;
  bool any = false;
  for (int n = 0; n < KEYS_PER_PASS; ++n) {
    if (n == 0 ? !platform.keyboard->key_waiting() : !platform.keyboard->key_ready()) return any;
    if (comm.tx_congested()) {
      main_loop_state.keys_held = true;
      return any;
    }
    int key = platform.keyboard->take_key();
    if (key < 0) return any;
    any = true;
    // A key may open a pop-up or play a sound: the driver's thread reads meanwhile.
    comm.read_port_directly(false);
    if (keys::is_mouse(key)) continue;  // a click that came after its menu closed
    if (keys::is_extended(key))
      main_loop.dispatch_scan_code(keys::scan_of(key));
    else
      ordinary_key(program, typing_window, key);
  }
  return any;
}
}  // namespace

bool MainLoop::iowatch_pass() {
  port_notices.show_port_events();
  bool busy = false;

  // Text straight from the port, not through the driver's thread, while the
  // loop runs. It is drawn before the clock is looked at: a line after a
  // quiet spell waits for nothing.
  comm.read_port_directly(true);
  uint8_t text[RECEIVE_PASS_BYTES];
  if (size_t n = comm.receive_bytes(text, sizeof text)) {
    // A BEL rings (a sound may hold the loop up) and may bring a pop-up.
    if (std::memchr(text, BEL, n)) comm.read_port_directly(false);
    pump.pump_received_text(std::string_view(reinterpret_cast<const char*>(text), n));
    main_loop_state.frame_text += n;
    busy = true;
  }
  windows.updateclock();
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
      platform.window_kit().flush();
      main_loop_state.frame_drawn(now);
      if (flowing) main_loop_state.pacing = true;
    }
  }

  // While text flows, signals, the transmit count and the terminal are only
  // looked at every few milliseconds: each costs system calls, and a pass in
  // between would find no key anyway.
  if (busy && now - main_loop_state.last_key_check_ms < KEY_CHECK_INTERVAL_MS) return busy;
  main_loop_state.last_key_check_ms = now;
  wait_loop.service_signals();
  session_log.session_log_tick(!busy);
  // The terminal is looked at when the last wait found it readable or keys
  // wait already; while text keeps the loop from waiting, at every check. A
  // pass without text is followed by a wait, which watches the terminal.
  const bool look = main_loop_state.keys_may_wait || (busy && main_loop_state.keys_unwatched) ||
                    platform.keyboard->key_ready();
  main_loop_state.keys_may_wait = false;
  main_loop_state.keys_unwatched = busy;
  return handle_keys(main_loop_state, platform, program, comm, *this, typing_window, look) || busy;
}

void MainLoop::iowatch() {
  // The clock's next second, the session log's flush and our own TNC's link
  // timers (KISS mode), all served by the next pass.
  const WaitDue DUE[] = {[this] { return wait_loop.ms_to_next_second(); },
                         [this] { return session_log.session_log_due_ms(); }, [this] { return comm.port_due_ms(); }};
  for (;;) {
    if (iowatch_pass()) continue;
    // Nothing waiting: sleep until a key, received data or a part's time. The
    // pass serves the signals itself.
    WaitServe serve{
        .signals = false, .wake_fd = comm.receive_wake_fd(), .due = DUE, .take_keys = !main_loop_state.keys_skipped};
    // While keys wait for the transmit queue, look again soon for it to drain.
    if (main_loop_state.keys_held) serve.poll_ms = KEYS_HELD_CHECK_MS;
    const int64_t now = platform.clock->now_ms();
    const int64_t frame_due = main_loop_state.last_flush_ms + FRAME_INTERVAL_MS;
    const bool flood = std::max(main_loop_state.frame_text, main_loop_state.last_frame_text) >= FLOOD_FRAME_BYTES;
    if (!flood && (main_loop_state.frame_pending || main_loop_state.pacing) && now < frame_due) {
      // A real line's text flows, and a frame went out moments ago: the port
      // is left alone until the next is due, and what came meanwhile is then
      // read in one go and drawn. A slow line or bursts cost a wake-up, a
      // read and a write a frame, not a byte. The wait did not watch the
      // port: the next pass reads it.
      const int to_frame = static_cast<int>(frame_due - now);
      serve.poll_ms = serve.poll_ms >= 0 ? std::min(serve.poll_ms, to_frame) : to_frame;
      serve.flush = false;
      serve.wake_fd = -1;
      wait_loop.wait_until(NO_DEADLINE, serve, after_first_wake());
      main_loop_state.paced_wait = true;
    } else if (flood && main_loop_state.frame_pending && now < frame_due && !main_loop_state.flow_stopped) {
      // A flood is watched while its frame waits, and its last frame goes out
      // as soon as it stops.
      const int to_frame = std::min(FLOW_GAP_MS, static_cast<int>(frame_due - now));
      serve.poll_ms = serve.poll_ms >= 0 ? std::min(serve.poll_ms, to_frame) : to_frame;
      serve.flush = false;
      wait_loop.wait_until(NO_DEADLINE, serve, after_first_wake());
      main_loop_state.flow_stopped = platform.clock->last_wait_quiet();
    } else {
      // Idle, a pass that had nothing to look at is followed by a wait that
      // looks at nothing more than it must: the clock's second costs a frame
      // and one poll.
      wait_loop.wait_until(NO_DEADLINE, serve, after_first_wake());
      if (main_loop_state.frame_pending) main_loop_state.frame_drawn(now);  // a frame of received text
      main_loop_state.frame_pending = main_loop_state.flow_stopped = false;
    }
    // A wait that saw nothing come has left the terminal as it found it.
    main_loop_state.keys_may_wait = platform.clock->last_wait_saw(platform.keyboard->fd()) ||
                                    platform.keyboard->key_ready() || platform.keyboard->pending_timeout_ms() >= 0;
    main_loop_state.keys_unwatched = false;
  }
}
