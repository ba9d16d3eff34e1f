// The monitor: which frames heard (and sent) the operator sees in the command
// window, and how each line reads.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tnc/ax25_frame.h"
#include "tnc/daytime.h"
#include "tnc/station_output.h"

namespace tnc {

struct MonitorSettings {
  bool on = false;
};

class Monitor {
 public:
  Monitor(StationOutput& output, const Daytime& clock) : output_(output), clock_(clock) {}

  MonitorSettings& settings() { return settings_; }
  const MonitorSettings& settings() const { return settings_; }

  // A frame heard; link_traffic: it belongs to one of our links, whose text
  // shows as text.
  void heard(const Ax25Frame& f, bool link_traffic, int64_t now_ms);
  // Bytes from the modem that were no AX.25 frame.
  void not_ax25(std::string_view reason, size_t bytes);

 private:
  void show(std::string_view text);

  StationOutput& output_;
  const Daytime& clock_;
  MonitorSettings settings_;
};

}  // namespace tnc
