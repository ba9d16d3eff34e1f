#include "tnc/monitor.h"

#include "tnc/monitor_line.h"

namespace tnc {

bool Monitor::shows(const Ax25Frame& f, Seen how, bool links_up) const {
  const MonitorSettings& s = settings_;
  if (!s.on || (links_up && !s.mcon)) return false;
  if (how != Seen::Heard && !s.mxmit) return false;
  if (f.type != Ax25Type::I && f.type != Ax25Type::UI && !s.mcom) return false;
  return s.from.passes(f.source) && s.to.passes(f.destination);
}

void Monitor::frame(const Ax25Frame& f, Seen how, bool links_up, int64_t now_ms) {
  if (!shows(f, how, links_up)) return;
  MonitorStyle style;
  style.path = settings_.mrpt;
  style.sent = how == Seen::Sent;
  if (settings_.mstamp) {
    std::string stamp = clock_.any_stamp(now_ms);
    if (!stamp.empty()) style.stamp = stamp.substr(1);
  }
  output_.fresh_line(0, TextKind::Monitor);
  output_.emit(0, monitor_line(f, style), TextKind::Monitor);
}

void Monitor::not_ax25(std::string_view reason, size_t bytes, bool links_up) {
  if (!settings_.on || (links_up && !settings_.mcon)) return;
  output_.line(0, "(not AX.25: " + std::string(reason) + ", " + std::to_string(bytes) + " bytes)", TextKind::Monitor);
}

}  // namespace tnc
