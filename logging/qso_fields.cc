#include "logging/qso_fields.h"

namespace {
template <typename Entry>
auto* field(Entry& e, int i) {
  switch (i) {
    case 0: return e.callsign;
    case 1: return e.frequency;
    case 2: return e.date;
    case 3: return e.time_on;
    case 4: return e.time_off;
    case 5: return e.mode;
    case 6: return e.power;
    case 7: return e.rpt_rcvd;
    case 8: return e.rpt_sent;
    case 9: return e.qth;
    case 10: return e.name;
    case 11: return e.qsl_info;
    default: return e.comments;
  }
}
}  // namespace

char* qso_text(QsoEntry& entry, int i) { return field(entry, i); }
const char* qso_text(const QsoEntry& entry, int i) { return field(entry, i); }
