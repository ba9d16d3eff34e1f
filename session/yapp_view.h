// What the operator sees of a YAPP exchange on our own TNC: a pop-up with the
// file's name, the bytes so far of its size, a bar, the rate and "ESC to
// cancel", while received text and every link go on under it; at its end the
// line for the screen and the session log.
#pragma once
#include <cstdint>
#include <string>

class CommPort;
class LayoutWindows;
class Notices;
class Popups;
class ReceivePump;
class Waiter;
struct Platform;
struct Port;

namespace tnc {
class Station;
class YappTransfer;
}

// Our own TNC's station; nullptr with a command-mode TNC.
tnc::Station* own_station(Port& port);

// The pop-up's rows, for the exchange at now (started at started_ms with
// first_bytes already there): title, bytes, bar, rate, hint.
struct YappPopupText {
  std::string title, bytes, bar, rate, hint;
};
YappPopupText yapp_popup_text(const tnc::YappTransfer& transfer, int64_t now_ms, int64_t started_ms,
                              int64_t first_bytes, bool cancelling, int width);

class YappView {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  YappView(Platform& platform, Port& port, CommPort& comm, ReceivePump& pump, Popups& popups, Waiter& wait_loop,
           Notices& notices, LayoutWindows& windows)
      : platform(platform),
        port(port),
        comm(comm),
        pump(pump),
        popups(popups),
        wait_loop(wait_loop),
        notices(notices),
        windows(windows) {}
  // When an exchange runs (the far end's, started by its SI), its pop-up
  // until it ends; nothing otherwise.
  void show_if_running();

 private:
  void pump_text();
  void report_ends(tnc::Station& station);

  Platform& platform;
  Port& port;
  CommPort& comm;
  ReceivePump& pump;
  Popups& popups;
  Waiter& wait_loop;
  Notices& notices;
  LayoutWindows& windows;
};
