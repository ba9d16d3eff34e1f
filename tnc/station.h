// The TNC of our own: a command interpreter that answers as a command-mode TNC
// does ("cmd:", "*** CONNECTED to"), its links, the monitor, the heard list and
// the beacon, all over a KISS modem. Bytes from the terminal and from the modem
// go in with the time; text for the terminal and KISS bytes for the modem come
// out. Each job is an object of its own; the station hands bytes between them.
#pragma once
#include <cstdint>
#include <string>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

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
#include "tnc/yapp_transfer.h"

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

  // ---- several streams, each in a window of its own ----
  // The first call of any of these opens the windows: until then everything
  // shows as on one screen (window 0) and the functions above are its view.

  // Bytes typed in window w: 0 is the command window, 1..9 stream w's window
  // (converse text for its station; after Ctrl-C commands for that stream).
  void terminal_input(int window, std::string_view bytes, int64_t now_ms);
  // Text since the last call, window by window, in order.
  std::vector<WindowText> take_window_output();
  bool converse(int window) const { return interpreter_.converse(window); }
  // Streams 1..STREAMS; USERS of them take callers.
  static constexpr int STREAMS = Streams::COUNT;
  int users() const { return settings_.users; }
  // Stream n's link: its state, peer, path, unacknowledged bytes.
  const DataLink& stream_link(int n) const { return streams_.at(n).link; }
  // Ends every link as D does: a first call lets what was sent be taken, a second gives up at once.
  void disconnect_all(int64_t now_ms);
  bool all_links_down() const { return !streams_.any_link(); }
  // The terminal takes no more for now: every link says RNR until it does again (RR).
  void set_receiver_busy(bool busy, int64_t now_ms);

  // The local clock's seconds (civil time) at now_ms: MSTAMP and MHEARD use it where DAYTIME is not set.
  void set_local_time(int64_t seconds, int64_t now_ms) { clock_.set_local(seconds, now_ms); }
  // From now on every frame heard and sent is kept for take_captured_frames().
  void set_capture(bool on) { modem_.set_capture(on); }
  std::deque<CapturedFrame> take_captured_frames() { return modem_.take_captured(); }

  // ---- the single-window view ----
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

  // YAPP: where files are received and sent from. Without them a far end's
  // SI is text like any other.
  void set_yapp_files(std::unique_ptr<YappFiles> files) { yapp_files_ = std::move(files); }
  // Sends the file at path on the stream of window (0: the command window's),
  // which must be linked; false with the reason. Its bytes go to the link
  // untouched.
  bool yapp_send(int window, const std::string& path, int64_t now_ms, std::string& reason);
  // The exchange under way (ours or the far end's); nullptr when none.
  const YappTransfer* yapp() const { return yapp_ ? &*yapp_ : nullptr; }
  void yapp_cancel(int64_t now_ms);
  // The files of exchanges that ended since the last call. A received one's
  // line is in its stream's window too.
  std::vector<YappFinished> take_yapp_finished() { return std::exchange(yapp_finished_, {}); }

 private:
  void frame_in(std::string_view bytes, int64_t now);
  void after_link(int64_t now);
  // The stream's data or ending for the exchange under way, or its start; false
  // when the event is the stream's own to report.
  bool yapp_event(int n, const LinkEvent& e, int64_t now);
  // What the exchange sends, a window ahead of the link, and what ended.
  void serve_yapp(int64_t now);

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
  std::unique_ptr<YappFiles> yapp_files_;
  std::optional<YappTransfer> yapp_;
  std::vector<YappFinished> yapp_finished_;
};

}  // namespace tnc
