#include "tnc/monitor.h"

#include "tnc/monitor_line.h"

namespace tnc {

void Monitor::show(std::string_view text) {
  output_.fresh_line(0, TextKind::Monitor);
  output_.emit(0, text, TextKind::Monitor);
}

void Monitor::heard(const Ax25Frame& f, bool link_traffic, int64_t) {
  if (!settings_.on || link_traffic) return;
  show(monitor_line(f));
}

void Monitor::not_ax25(std::string_view reason, size_t bytes) {
  if (!settings_.on) return;
  output_.line(0, "(not AX.25: " + std::string(reason) + ", " + std::to_string(bytes) + " bytes)", TextKind::Monitor);
}

}  // namespace tnc
