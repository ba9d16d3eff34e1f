// The station's links: up to USERS streams, each with its own data link. A
// frame for us goes to the stream linked with its sender; a caller takes the
// lowest free stream, and one past USERS (or any, with CONOK OFF) is told DM.
// The link messages are written here, in the stream's window.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/ax25_frame.h"
#include "tnc/daytime.h"
#include "tnc/data_link.h"
#include "tnc/modem.h"
#include "tnc/station_output.h"
#include "tnc/station_settings.h"

namespace tnc {

struct Stream {
  explicit Stream(const StationSettings& s) : link(s.mycall, s.link) {}
  DataLink link;
  bool last_data_cr = false;  // the peer's text ended in CR: a following LF is not doubled
};

class Streams {
 public:
  static constexpr int COUNT = StationSettings::MAX_STREAMS;

  Streams(const StationSettings& settings, StationOutput& output, const Daytime& clock);

  // Stream n, 1..COUNT.
  Stream& at(int n) { return streams_[index(n)]; }
  const Stream& at(int n) const { return streams_[index(n)]; }
  // The lowest stream within USERS with no link; 0 when all are taken.
  int lowest_free() const;
  // The stream linked with call; 0 when none is.
  int linked_with(const Ax25Address& call) const;
  // Some stream has a link (standing or being made or ended).
  bool any_link() const;
  // A frame addressed to us, not UI; answers and events wait in the links.
  void receive(const Ax25Frame& f, Modem& modem, int64_t now);
  // call answered our SABME with FRMR or DM: it speaks 2.0 only.
  bool refused_sabme(const Ax25Address& call) const;
  // Calls call on stream n.
  void connect(int n, const Ax25Address& call, const std::vector<Ax25Address>& path, bool v22, int64_t now);
  // D on stream n: the first waits for what was sent, a second drops it and
  // says at once how much, though the link may still try its DISC a while.
  void disconnect(int n, int64_t now);
  // The settings again, for every link from now on.
  void apply_settings();

  // Writes what an event of stream n means for the operator.
  void report(int n, const LinkEvent& e, int64_t now);
  // The window stream n's text goes to.
  int window_of(int n) const { return settings_.windowed ? n : 0; }

  int64_t next_deadline() const;
  void serve_timers(int64_t now);
  // Sent text not yet acknowledged, over every link.
  size_t unacknowledged_bytes() const;
  void drop_unsent();

 private:
  static size_t index(int n) { return static_cast<size_t>(n < 1 || n > COUNT ? 0 : n - 1); }
  void link_message(int n, std::string_view text);
  std::string stream_name(int n) const;
  // ", N bytes not delivered (...)", or empty when nothing was lost.
  static std::string lost_text(const LinkEvent& e);
  Ax25Frame answer_to(const Ax25Frame& f, Ax25Type type) const;
  void link_data(int n, std::string_view data);

  const StationSettings& settings_;
  StationOutput& output_;
  const Daytime& clock_;
  std::vector<Stream> streams_;  // COUNT of them, made once
  static constexpr size_t MAX_REFUSED = 64;
  std::vector<Ax25Address> refused_;  // stations that answered SABME with FRMR or DM
};

}  // namespace tnc
