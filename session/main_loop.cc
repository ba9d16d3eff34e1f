#include "session/main_loop.h"

#include <algorithm>
#include <cstring>

#include "kit/platform.h"
#include "link/port.h"
#include "logging/session_log.h"
#include "screen/layout.h"
#include "session/key_intake.h"
#include "session/port_notices.h"
#include "session/receive_pump.h"
#include "session/yapp_view.h"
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
// While keys wait for room in the transmit queue, it is looked at this often.
constexpr int KEYS_HELD_CHECK_MS = 10;
static_assert(FLOW_GAP_MS <= KEYS_HELD_CHECK_MS, "a flowing text's wait looks at the queue soon enough");
constexpr uint8_t BEL = 0x07;
}  // namespace

bool MainLoop::iowatch_pass() {
  port_notices.show_port_events();
  // A file the far end began to send with YAPP: its pop-up until it ends.
  yapp_view.show_if_running();
  bool busy = false;

  // Text straight from the port, not through the driver's thread, while the
  // loop runs. It is drawn before the clock is looked at: a line after a
  // quiet spell waits for nothing.
  comm.read_port_directly(true);
  // With our own TNC its text comes by window. Asked on every pass: a port
  // opened again has a TNC side of its own.
  if (windows.has_streams()) comm.open_windows();
  uint8_t text[RECEIVE_PASS_BYTES];
  TncTextTag tag;
  if (size_t n = comm.receive_text(text, sizeof text, tag)) {
    // A BEL rings (a sound may hold the loop up) and may bring a pop-up.
    if (std::memchr(text, BEL, n)) comm.read_port_directly(false);
    pump.pump_window_text(tag.window, std::string_view(reinterpret_cast<const char*>(text), n),
                          tag.kind == TncTextKind::LINK_MESSAGE);
    state.frame_text += n;
    busy = true;
  }
  windows.updateclock();
  if (state.paced_wait) {
    state.paced_wait = false;
    if (!busy) state.pacing = false;  // the line has gone quiet
  }
  const int64_t now = platform.clock->now_ms();
  if (busy) {
    state.last_text_ms = now;
    state.flow_stopped = false;
    // Text that came while a frame was recent flows: from now on it is read
    // once a frame.
    const bool flowing = state.frame_pending;
    state.frame_pending = now - state.last_flush_ms < FRAME_INTERVAL_MS;
    if (!state.frame_pending) {
      platform.window_kit().flush();
      state.frame_drawn(now);
      if (flowing) state.pacing = true;
    }
  }

  // While text flows, signals, the transmit count and the terminal are only
  // looked at every few milliseconds: each costs system calls, and a pass in
  // between would find no key anyway.
  if (busy && now - state.last_key_check_ms < KEY_CHECK_INTERVAL_MS) return busy;
  state.last_key_check_ms = now;
  wait_loop.service_signals();
  session_log.session_log_tick(!busy);
  // The terminal is looked at when the last wait found it readable or keys
  // wait already; while text keeps the loop from waiting, at every check. A
  // pass without text is followed by a wait, which watches the terminal.
  const bool look = state.keys_may_wait || (busy && state.keys_unwatched) ||
                    platform.keyboard->key_ready();
  state.keys_may_wait = false;
  state.keys_unwatched = busy;
  state.keys_skipped = !look;
  const bool keys = key_intake.handle_keys(look);
  state.keys_held = key_intake.keys_held();
  return keys || busy;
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
        .signals = false, .wake_fd = comm.receive_wake_fd(), .due = DUE, .take_keys = !state.keys_skipped};
    // While keys wait for the transmit queue, look again soon for it to drain.
    if (state.keys_held) serve.poll_ms = KEYS_HELD_CHECK_MS;
    const int64_t now = platform.clock->now_ms();
    const int64_t frame_due = state.last_flush_ms + FRAME_INTERVAL_MS;
    const bool flood = std::max(state.frame_text, state.last_frame_text) >= FLOOD_FRAME_BYTES;
    if (!flood && (state.frame_pending || state.pacing) && now < frame_due) {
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
      state.paced_wait = true;
    } else if (flood && state.frame_pending && now < frame_due && !state.flow_stopped) {
      // A flood is watched while its frame waits, and its last frame goes out
      // as soon as it stops.
      const int to_frame = std::min(FLOW_GAP_MS, static_cast<int>(frame_due - now));
      serve.poll_ms = serve.poll_ms >= 0 ? std::min(serve.poll_ms, to_frame) : to_frame;
      serve.flush = false;
      wait_loop.wait_until(NO_DEADLINE, serve, after_first_wake());
      state.flow_stopped = platform.clock->last_wait_quiet();
    } else {
      // Idle, a pass that had nothing to look at is followed by a wait that
      // looks at nothing more than it must: the clock's second costs a frame
      // and one poll.
      wait_loop.wait_until(NO_DEADLINE, serve, after_first_wake());
      if (state.frame_pending) state.frame_drawn(now);  // a frame of received text
      state.frame_pending = state.flow_stopped = false;
    }
    // A wait that saw nothing come has left the terminal as it found it.
    state.keys_may_wait = platform.clock->last_wait_saw(platform.keyboard->fd()) ||
                                    platform.keyboard->key_ready() || platform.keyboard->pending_timeout_ms() >= 0;
    state.keys_unwatched = false;
  }
}
