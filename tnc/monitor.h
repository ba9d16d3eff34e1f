// The monitor: which frames heard and sent the operator sees in the command
// window, and how each line reads (MONITOR, MCON, MXMIT, MCOM, MRPT, MSTAMP,
// MFROM, MTO).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tnc/ax25_frame.h"
#include "tnc/call_filter.h"
#include "tnc/daytime.h"
#include "tnc/station_output.h"

namespace tnc {

struct MonitorSettings {
  bool on = false;
  bool mcon = false;    // while a link of ours stands too
  bool mxmit = false;   // our own frames, and our links' frames heard
  bool mcom = false;    // S and U frames beside I and UI
  bool mrpt = true;     // the digipeater path
  bool mstamp = false;  // a time stamp on each line
  CallFilter from, to;
};

// How a frame came to the monitor.
enum class Seen {
  Heard,    // someone else's
  OurLink,  // heard, of one of our links
  Sent,     // ours, going out
};

class Monitor {
 public:
  Monitor(StationOutput& output, const Daytime& clock) : output_(output), clock_(clock) {}

  MonitorSettings& settings() { return settings_; }
  const MonitorSettings& settings() const { return settings_; }

  // Whether the frame shows, with links_up telling whether a link of ours stands.
  bool shows(const Ax25Frame& f, Seen how, bool links_up) const;
  void frame(const Ax25Frame& f, Seen how, bool links_up, int64_t now_ms);
  // Bytes from the modem that were no AX.25 frame.
  void not_ax25(std::string_view reason, size_t bytes, bool links_up);

 private:
  StationOutput& output_;
  const Daytime& clock_;
  MonitorSettings settings_;
};

}  // namespace tnc
