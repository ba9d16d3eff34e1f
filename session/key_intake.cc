#include "session/key_intake.h"

#include "config/program.h"
#include "kit/keys.h"
#include "kit/platform.h"
#include "link/port.h"
#include "screen/layout.h"
#include "session/key_table.h"
#include "session/port_notices.h"
#include "session/typing.h"

namespace {
// Keys handled in one pass at most: well under a millisecond's work, so that
// received text and signals are still looked at in time.
constexpr int KEYS_PER_PASS = 1024;
constexpr int ALT_X_SCAN = 0x2D;
}  // namespace

bool KeyIntake::handle_keys(bool look) {
  keys_held_ = false;
  // A send given up for ESC or ALT-X while it waited: the rest is stopped here.
  bool any = stop_sending(held_keys.take_stop());
  if (!look && held_keys.empty()) return any;
  for (int n = 0; n < KEYS_PER_PASS; ++n) {
    int key = -1;
    const bool congested = comm.tx_congested();
    if (congested) {
      // Keys wait in order behind the stalled send; ESC and ALT-X do not.
      keys_held_ = true;
      const HeldKeys::Stop stop = held_keys.take();
      if (const size_t refused = held_keys.take_refused()) port_notices.not_taking_text(refused);
      return stop_sending(stop) || any;
    }
    if (!held_keys.empty()) {
      key = held_keys.next();
    } else {
      if (!look || (n == 0 ? !platform.keyboard->key_waiting() : !platform.keyboard->key_ready())) return any;
      key = platform.keyboard->take_key();
    }
    if (key < 0) return any;
    any = true;
    // A key may open a pop-up or play a sound: the driver's thread reads meanwhile.
    comm.read_port_directly(false);
    if (keys::is_mouse(key)) continue;  // a click that came after its menu closed
    // Whatever the key sends goes to the window shown now.
    comm.type_at(windows.shown_window());
    if (keys::is_extended(key) && !keys::is_character(key))
      key_table.run(keys::scan_of(key));
    else if (program.autobaud)
      typing_window.autobaud_key(key, false);
    else
      typing_window.line_mode_key(key, false);
  }
  return any;
}

bool KeyIntake::stop_sending(HeldKeys::Stop stop) {
  if (stop == HeldKeys::Stop::NONE) return false;
  comm.read_port_directly(false);
  if (stop == HeldKeys::Stop::EXIT) {
    // The question first; the send goes on if the operator stays.
    key_table.run(ALT_X_SCAN);
    return true;
  }
  // What the TNC side had not taken yet, and the keys typed behind it, are
  // dropped, and the operator told how much.
  const unsigned before = comm.tx_count();
  comm.discard_output();
  const unsigned after = comm.tx_count();
  port_notices.sending_stopped(static_cast<unsigned>((before > after ? before - after : 0) + held_keys.clear()));
  return true;
}
