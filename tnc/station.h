// The TNC of our own: a command interpreter that answers as a command-mode TNC
// does ("cmd:", "*** CONNECTED to"), its links, the monitor, the heard list and
// the beacon, all over a KISS modem. Bytes from the terminal and from the modem
// go in with the time; text for the terminal and KISS bytes for the modem come
// out. Each job is an object of its own; the station hands bytes between them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tnc/ax25_frame.h"
#include "tnc/beacon.h"
#include "tnc/daytime.h"
#include "tnc/data_link.h"
#include "tnc/heard_list.h"
#include "tnc/interpreter.h"
#include "tnc/modem.h"
#include "tnc/monitor.h"
#include "tnc/station_output.h"
#include "tnc/station_settings.h"
#include "tnc/streams.h"

namespace tnc {

struct StationOptions {
  std::string mycall = "NOCALL";
  int kiss_port = 0;
};

class Station {
 public:
  // The heard list's length, as TNCs of old kept it.
  static constexpr size_t MHEARD_SIZE = HeardList::SIZE;
  static constexpr size_t MAX_TYPED = Interpreter::MAX_TYPED;

  explicit Station(int64_t now_ms, const StationOptions& options = {});
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Bytes typed at the terminal (commands, or converse text).
  void terminal_input(std::string_view bytes, int64_t now_ms);
  // KISS bytes from the modem.
  void modem_input(std::string_view bytes, int64_t now_ms);
  // When serve_timers() is next due; -1 when nothing waits.
  int64_t next_deadline() const;
  // The links' timers and the beacon, as far as they have expired by now_ms.
  void serve_timers(int64_t now_ms);

  // Text for the terminal since the last call.
  std::string take_terminal_output();
  // KISS bytes for the modem since the last call.
  std::string take_modem_output();

  bool converse() const { return interpreter_.converse(0); }
  // The command window's link.
  const DataLink& link() const { return streams_.at(interpreter_.stream_of(0)).link; }
  // Sent text the links have not yet seen acknowledged.
  size_t unsent() const { return streams_.unacknowledged_bytes(); }
  // Sent text stopped: what the links have not yet sent is forgotten.
  void discard_unsent() { streams_.drop_unsent(); }
  // What one full window of I frames carries, at the present PACLEN and MAXFRAME.
  size_t window_bytes() const {
    return static_cast<size_t>(settings_.link.paclen) * static_cast<size_t>(settings_.link.maxframe);
  }
  const Ax25Address& mycall() const { return settings_.mycall; }
  // Frames from the modem that were not AX.25, and KISS frames dropped.
  size_t bad_frames() const { return bad_frames_ + modem_.dropped(); }

 private:
  void frame_in(std::string_view bytes, int64_t now);
  void after_link(int64_t now);

  StationSettings settings_;
  StationOutput output_;
  Daytime clock_;
  Modem modem_;
  HeardList heard_;
  Beacon beacon_;
  Monitor monitor_{output_, clock_};
  Streams streams_{settings_, output_, clock_};
  Interpreter interpreter_{{settings_, output_, streams_, monitor_, heard_, beacon_, clock_, modem_}};
  size_t bad_frames_ = 0;
};

}  // namespace tnc
