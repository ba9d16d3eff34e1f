// ALT-S, "Status of the links": for each link of our own TNC its station and
// path, state, version and modulo, sequence numbers, timers, retries, counts
// and the XID values agreed, redrawn while it stands; ESC closes it. The TNC
// goes on under it: the wait that watches the keys serves the port.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Popups;
class Waiter;
struct Platform;

// One link as the window shows it.
struct LinkStatus {
  int stream = 0;
  std::string station;  // "N0BBB-3"
  std::string path;     // "N0DIG,N0DIG2-1"; empty when direct
  std::string state;    // the data link's state name
  int modulo = 8;       // 128 only on a version 2.2 link
  int vs = 0, vr = 0, va = 0;
  int64_t srt_ms = 0, t1_ms = 0;
  int retries = 0;
  uint64_t frames_sent = 0, frames_received = 0;
  uint64_t rej_sent = 0, rej_received = 0, rnr_sent = 0, rnr_received = 0;
  uint64_t resets = 0;
  int window = 0, n1 = 0;  // the XID values agreed (k, N1)
  bool srej = false;
  size_t bytes_waiting = 0;
};

// Where the window gets its links from, at each redraw.
class LinkStatusSource {
 public:
  virtual std::vector<LinkStatus> link_status() = 0;

 protected:
  ~LinkStatusSource() = default;
};

// Lines a link takes in the window.
constexpr int LINK_STATUS_LINES = 3;
// The link's lines, each at most width characters.
std::vector<std::string> link_status_lines(const LinkStatus& link, int width);

class LinkStatusWindow {
 public:
  // Wired by reference to the parts it works with; the session builds one.
  LinkStatusWindow(Platform& platform, Popups& popups, Waiter& wait_loop)
      : platform(platform), popups(popups), wait_loop(wait_loop) {}
  // Shows source's links until ESC, redrawn every REFRESH_MS; PgDn and PgUp
  // page through more links than the window holds.
  void show(LinkStatusSource& source);

  static constexpr int REFRESH_MS = 500;

 private:
  Platform& platform;
  Popups& popups;
  Waiter& wait_loop;
};
