// The main loop: clock, the received text waiting, the congestion test, the
// keys waiting.
#pragma once
#include <cstddef>
#include <cstdint>


class CommPort;
class KeyIntake;
class LayoutWindows;
class PortNotices;
class ReceivePump;
class SessionLog;
class Waiter;
class YappView;
struct Platform;

// When the loop last drew received text and looked at keys, and what it
// learnt from its last wait.
struct MainLoopState {
  int64_t last_flush_ms = 0;
  int64_t last_text_ms = -1000;  // when the last pass took received text
  int64_t last_key_check_ms = 0;
  bool keys_may_wait = true;   // the last wait found the terminal readable, or keys wait
  bool keys_unwatched = false; // passes of text have gone on with no wait between
  bool keys_skipped = false;   // the last pass did not look at the terminal for that
  bool keys_held = false;      // keys wait for the transmit queue to drain
  bool frame_pending = false;  // received text drawn since the last frame
  size_t frame_text = 0;       // bytes of it
  size_t last_frame_text = 0;  // bytes that the last frame drew
  bool flow_stopped = false;   // a flood stopped for a while: the frame may go
  bool pacing = false;         // a real line's text flows: the port is read once a frame
  bool paced_wait = false;     // the last wait left the port alone for that

  // A frame of received text has gone out.
  void frame_drawn(int64_t now_ms) {
    last_flush_ms = now_ms;
    last_frame_text = frame_text;
    frame_text = 0;
  }
};

class MainLoop {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  MainLoop(Platform& platform, CommPort& comm, ReceivePump& pump, PortNotices& port_notices, LayoutWindows& windows,
           Waiter& wait_loop, SessionLog& session_log, KeyIntake& key_intake, YappView& yapp_view)
      : platform(platform),
        comm(comm),
        pump(pump),
        port_notices(port_notices),
        windows(windows),
        wait_loop(wait_loop),
        session_log(session_log),
        key_intake(key_intake),
        yapp_view(yapp_view) {}
  // Runs the session until the program ends.
  [[noreturn]] void iowatch();
  // One pass; returns false when it found nothing to do.
  bool iowatch_pass();

 private:
  MainLoopState state;
  Platform& platform;
  CommPort& comm;
  ReceivePump& pump;
  PortNotices& port_notices;
  LayoutWindows& windows;
  Waiter& wait_loop;
  SessionLog& session_log;
  KeyIntake& key_intake;
  YappView& yapp_view;
};
