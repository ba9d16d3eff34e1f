// The interpreter's settings, shared by every stream: the commands change them,
// the links, the monitor and the modem read them.
#pragma once
#include <string>
#include <vector>

#include "tnc/ax25_frame.h"
#include "tnc/data_link.h"

namespace tnc {

struct StationSettings {
  // The most streams, each carrying one link.
  static constexpr int MAX_STREAMS = 9;

  Ax25Address mycall;
  LinkSettings link;
  bool echo = true;
  Ax25Address unproto;  // CQ
  std::vector<Ax25Address> unproto_path;
  int txdelay = 30, persist = 63, slottime = 10, txtail = 0;
  bool fulldup = false;
  int users = MAX_STREAMS;  // links at once
  bool conok = true;        // callers taken (OFF: answered DM)
  bool cmsg = false;        // CTEXT sent to each caller once connected
  std::string ctext;
  bool v22 = true;  // VERSION 2.2: SABME and XID where the peer speaks them; 2.0: neither
  // Until a caller asks for windows, everything shows in window 0, as on one screen.
  bool windowed = false;
};

}  // namespace tnc
