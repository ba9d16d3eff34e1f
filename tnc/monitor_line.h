// A heard frame as one monitor line: "SRC>DST,DIGI*,DIGI <type>: text", the
// type left out for UI frames. The text reads as a peer's text does: CR, LF
// and CR LF each end a line (made CR LF). A frame whose PID is not plain text
// is named, not dumped.
#pragma once
#include <cstdint>
#include <string>

#include "tnc/ax25_frame.h"

namespace tnc {

struct MonitorStyle {
  bool path = true;    // the digipeaters
  bool sent = false;   // our own frame: marked so
  std::string stamp;   // shown after the header when not empty
};

// The line, ended by CR LF.
std::string monitor_line(const Ax25Frame& frame, const MonitorStyle& style = {});
// The layer 3 protocol a PID stands for, as monitors name it.
std::string ax25_pid_name(uint8_t pid);

}  // namespace tnc
