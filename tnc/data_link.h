// One AX.25 connected-mode data link, after the v2.2 state machine: it takes
// frames from its peer and the time, and gives frames to send and what the
// station should tell the operator. Pure: the caller moves the frames and owns
// the clock; next_deadline() says when serve_timers() must next be called.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/ax25_frame.h"

namespace tnc {

struct LinkSettings {
  int paclen = 128;         // the largest information field we send
  int maxframe = 4;         // k: I frames outstanding
  int frack_ms = 3000;      // the first T1, before a round trip is measured
  int retry = 10;           // N2
  int check_ms = 180000;    // T3: an idle link is polled this often (0: never)
  int resptime_ms = 200;    // T2: how long an acknowledgement waits for data to ride on
};

enum class LinkState {
  Disconnected,
  AwaitingConnection,     // SABM sent
  AwaitingV22Connection,  // SABME sent
  Connected,
  TimerRecovery,
  AwaitingRelease,
};

// The state's name, for tests and traces.
std::string_view link_state_name(LinkState state);

struct LinkEvent {
  enum class Kind { Connected, Disconnected, RetryExceeded, Busy, Data };
  Kind kind = Kind::Data;
  Ax25Address peer;       // who the link is (or was) with
  bool incoming = false;  // Connected: the peer called us
  std::string data;       // Data: one I frame's information, in order
};

class DataLink {
 public:
  // The largest T1 the back-off reaches.
  static constexpr int64_t MAX_T1_MS = 60000;
  // The least T1: a measured round trip of a few ms must not poll on every breath.
  static constexpr int64_t MIN_T1_MS = 300;

  DataLink(const Ax25Address& mycall, const LinkSettings& settings);

  // Calls peer through path (first hop first); v22 asks with SABME for modulo 128.
  void connect(const Ax25Address& peer, const std::vector<Ax25Address>& path, bool v22, int64_t now_ms);
  // Ends the link (a second call while the release is pending gives up at once).
  void disconnect(int64_t now_ms);
  // Queues data for the peer, cut into PACLEN pieces.
  void send(std::string_view data, int64_t now_ms);
  // Forgets the queued data not yet sent; what went out stays to be acknowledged.
  void drop_unsent() { queue_.clear(); }
  // A frame addressed to us; while disconnected a SABM from anyone is taken.
  void receive(const Ax25Frame& frame, int64_t now_ms);
  // When serve_timers() is next due; -1 when no timer runs.
  int64_t next_deadline() const;
  // Runs every timer that has expired by now_ms.
  void serve_timers(int64_t now_ms);

  // The oldest frame waiting to go out; false when none.
  bool take_frame(Ax25Frame* frame);
  // The oldest event for the station; false when none.
  bool take_event(LinkEvent* event);

  // New parameters, in force for what is sent from now on.
  void set_settings(const LinkSettings& settings) { settings_ = settings; }
  void set_mycall(const Ax25Address& mycall) { mycall_ = mycall; }
  LinkState state() const { return state_; }
  bool idle() const { return state_ == LinkState::Disconnected; }
  const Ax25Address& peer() const { return peer_; }
  const Ax25Address& mycall() const { return mycall_; }
  const std::vector<Ax25Address>& path() const { return path_; }
  bool modulo128() const { return modulo_ == 128; }
  // I frames not yet acknowledged plus those not yet sent.
  size_t unacknowledged() const { return unacked_.size() + queue_.size(); }
  // The bytes of those frames: what the peer has still to take.
  size_t unacknowledged_bytes() const;
  int64_t t1_ms() const { return t1v_; }
  int retries() const { return rc_; }
  int vs() const { return (va_ + static_cast<int>(sent_)) % modulo_; }
  int va() const { return va_; }
  int vr() const { return vr_; }

 private:
  Ax25Frame make(Ax25Type type, bool command, bool poll_final) const;
  void emit(Ax25Type type, bool command, bool poll_final);
  void event(LinkEvent::Kind kind, bool incoming = false);
  void receive_disconnected(const Ax25Frame& f, int64_t now);
  void receive_awaiting_connection(const Ax25Frame& f, int64_t now);
  void receive_awaiting_release(const Ax25Frame& f, int64_t now);
  void receive_connected(const Ax25Frame& f, int64_t now);
  void receive_information(const Ax25Frame& f, int64_t now);
  void receive_supervisory(const Ax25Frame& f, int64_t now);
  void answer_xid(const Ax25Frame& f);
  void t1_expired(int64_t now);
  void t3_expired(int64_t now);

  void establish(int64_t now);  // SABM or SABME, T1 running
  void link_up(int64_t now);
  void clear_link();
  void to_disconnected();
  void requeue_unacknowledged();
  bool nr_valid(int nr) const;
  void ack_to(int nr);
  void check_iframe_acked(int nr, int64_t now);
  void nr_error_recovery(int64_t now);
  void transmit_enquiry(int64_t now);
  void enquiry_response();
  void pump(int64_t now);
  void start_t1(int64_t now);
  void start_t3(int64_t now);
  void stop_t1_measured(int64_t now);
  int window() const;
  size_t max_info() const;

  Ax25Address mycall_;
  LinkSettings settings_;
  LinkState state_ = LinkState::Disconnected;
  Ax25Address peer_;
  std::vector<Ax25Address> path_;
  int modulo_ = 8;
  bool layer3_initiated_ = false;
  bool peer_busy_ = false;
  bool reject_exception_ = false;
  bool ack_pending_ = false;
  int va_ = 0, vr_ = 0;
  size_t sent_ = 0;  // V(S) - V(A): frames of unacked_ sent in this pass
  int rc_ = 0;
  int64_t srt_ = 1500;
  int64_t t1v_ = 3000;
  int64_t t1_deadline_ = -1, t1_started_ = 0, t2_deadline_ = -1, t3_deadline_ = -1;
  // What the peer's XID said it takes (0: no word from it).
  Ax25Address xid_from_;
  uint32_t peer_window_ = 0, peer_info_bytes_ = 0;
  std::deque<std::string> unacked_;  // from V(A) on
  std::deque<std::string> queue_;    // not yet given a sequence number
  std::deque<Ax25Frame> out_;
  std::deque<LinkEvent> events_;
};

}  // namespace tnc
