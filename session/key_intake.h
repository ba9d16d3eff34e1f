// The keys that wait, in order: a command key to the key table, any other to
// the typing window; behind a stalled send they are held, and ESC or ALT-X
// stop what waits to be sent.
#pragma once
#include "session/held_keys.h"

class CommPort;
class KeyTable;
class LayoutWindows;
class PortNotices;
class TypingWindow;
struct Platform;
struct ProgramState;

class KeyIntake {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  KeyIntake(Platform& platform, ProgramState& program, CommPort& comm, PortNotices& port_notices,
            LayoutWindows& windows, KeyTable& key_table, TypingWindow& typing_window, HeldKeys& held_keys)
      : platform(platform),
        program(program),
        comm(comm),
        port_notices(port_notices),
        windows(windows),
        key_table(key_table),
        typing_window(typing_window),
        held_keys(held_keys) {}
  // The keys that wait (the terminal's only when look), as long as the
  // transmit queue takes them; true when it handled any.
  bool handle_keys(bool look);
  // The last handle_keys left keys waiting for the transmit queue to drain.
  bool keys_held() const { return keys_held_; }

 private:
  // ESC or ALT-X met a stalled send: what waits to be sent is dropped, and
  // said; ALT-X then asks its question. False for NONE.
  bool stop_sending(HeldKeys::Stop stop);

  bool keys_held_ = false;
  Platform& platform;
  ProgramState& program;
  CommPort& comm;
  PortNotices& port_notices;
  LayoutWindows& windows;
  KeyTable& key_table;
  TypingWindow& typing_window;
  HeldKeys& held_keys;
};
