#include "session/main_loop.h"

#include <algorithm>

#include "link/port.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/waits.h"
#include "screen/layout.h"
#include "screen/notices.h"
#include "screen/receive.h"
#include "services/sound.h"
#include "session/shutdown.h"
#include "session/typing.h"

bool autobaud = false;

namespace {
// While received text flows the screen is drawn this often, and no more: a
// frame costs more than a pass full of text. A line after a quiet spell is
// drawn at once.
constexpr int FRAME_INTERVAL_MS = 30;
// Text that stops for this long has stopped: the frame it waits for goes out.
constexpr int FLOW_GAP_MS = 2;
// While received text flows, signals and keys are looked at this often.
constexpr int KEY_CHECK_INTERVAL_MS = 2;
// Received bytes handled in one pass at most: well under a millisecond's work,
// so that keys and signals are still looked at in time.
constexpr size_t RECEIVE_PASS_BYTES = 4096;
// Keys handled in one pass at most, for the same reason.
constexpr int KEYS_PER_PASS = 1024;

int64_t last_flush_ms = 0;
int64_t last_key_check_ms = 0;
bool keys_may_wait = true;  // false after a wait that saw no input at all
bool keys_held = false;     // keys wait for the transmit queue to drain
bool frame_pending = false; // received text drawn since the last frame
bool flow_stopped = false;  // no text came for FLOW_GAP_MS: the frame may go

void toggle_autobaud() {
  autobaud = !autobaud;
  line_mode_key(0, true);
  autobaud_key(0, true);
  initbar(layout.current_window);
}

void clear_output_window() {
  WindowId w = output_window(layout.current_window);
  if (w != NO_WINDOW) screen().clear(w);
}

void ordinary_key(int c) {
  if (autobaud)
    autobaud_key(c, false);
  else
    line_mode_key(c, false);
}
}  // namespace

void dispatch_scan_code(int scan) {
  switch (scan) {
    case 0x1E: toggle_autobaud(); return;          // ALT-A
    case 0x2E: clear_output_window(); return;      // ALT-C
    case 0x12: toggle_echo(); return;              // ALT-E
    case 0x17: show_info(); return;                // ALT-I
    case 0x32: show_free_memory(); return;         // ALT-M
    case 0x2D: exit_program(); return;             // ALT-X
    case 0x3B: show_help(); return;                // F1
    default: break;
  }
  // Commands that have not been built yet sound like any unknown key.
  beep();
}

namespace {
// The keys that wait, in order, as long as the transmit queue takes them.
bool handle_keys() {
  keys_held = false;
  if (!keys_may_wait) {
    keys_may_wait = true;  // for the pass after this one
    return false;
  }
  bool any = false;
  for (int n = 0; n < KEYS_PER_PASS; ++n) {
    if (n == 0 ? !platform.keyboard->key_waiting() : !platform.keyboard->key_ready()) return any;
    if (tx_congested()) {
      keys_held = true;
      return any;
    }
    int key = platform.keyboard->take_key();
    if (key < 0) return any;
    any = true;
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
  port_check();
  report_unsent();  // typed text or Ctrl-Break met a closed port
  bool busy = false;

  uint8_t text[RECEIVE_PASS_BYTES];
  if (size_t n = receive_bytes(text, sizeof text)) {
    receive_text(std::string_view(reinterpret_cast<const char*>(text), n));
    busy = true;
  }
  const int64_t now = platform.clock->now_ms();
  if (busy) {
    flow_stopped = false;
    frame_pending = now - last_flush_ms < FRAME_INTERVAL_MS;
    if (!frame_pending) {
      screen().flush();
      last_flush_ms = now;
    }
  }

  // While text flows, signals, the transmit count and the terminal are only
  // looked at every few milliseconds: each costs system calls, and a pass in
  // between would find no key anyway.
  if (busy && now - last_key_check_ms < KEY_CHECK_INTERVAL_MS) return busy;
  last_key_check_ms = now;
  service_signals();
  return handle_keys() || busy;
}

void iowatch() {
  for (;;) {
    if (iowatch_pass()) continue;
    // Nothing waiting: sleep until a key, received data or the next second.
    // While keys wait for the transmit queue, look again soon for it to drain.
    int ms = ms_to_next_second();
    if (keys_held) ms = std::min(ms, 10);
    const int64_t now = platform.clock->now_ms();
    if (frame_pending && !flow_stopped && now - last_flush_ms < FRAME_INTERVAL_MS) {
      // Text is flowing and a frame went out moments ago: the next one waits
      // for its time, or for the flow to stop.
      ms = std::min({ms, FLOW_GAP_MS, static_cast<int>(last_flush_ms + FRAME_INTERVAL_MS - now)});
      wait_for_input(ms, receive_wake_fd(), false);
      flow_stopped = platform.clock->last_wait_quiet();
    } else {
      wait_for_input(ms, receive_wake_fd());
      if (frame_pending) last_flush_ms = now;  // a frame of received text
      frame_pending = flow_stopped = false;
    }
    // A wait that saw nothing come has left the terminal as it found it.
    keys_may_wait = !platform.clock->last_wait_quiet() || platform.keyboard->key_ready() ||
                    platform.keyboard->pending_timeout_ms() >= 0;
  }
}
