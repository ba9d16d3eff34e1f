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
  int frack_ms = 3000;      // the first T1 of a direct link, before a round trip is measured
  int retry = 10;           // N2 (0: try for ever)
  int check_ms = 180000;    // T3: an idle link is polled this often (0: never)
  int resptime_ms = 200;    // T2: how long an acknowledgement waits for data to ride on
  int hbaud = 1200;         // the radio's bit rate, for the frames' time on the air (0: no time)
  int txdelay_ms = 300;     // key-up to the first bit, once a transmission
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
  enum class Kind {
    Connected,
    Disconnected,   // ended by either side (or given up by a second disconnect)
    RetryExceeded,  // N2 tries without an answer
    Busy,           // our call was answered with DM
    Data,
    Reset,          // the link started over: numbering from 0, our unacknowledged data dropped
    SabmeRefused,   // the peer answered our SABME with FRMR or DM: it knows only modulo 8
  };
  Kind kind = Kind::Data;
  Ax25Address peer;       // who the link is (or was) with
  bool incoming = false;  // Connected: the peer called us
  std::string data;       // Data: one I frame's information, in order
  // Reset: whether the peer started it (its SABM) or we did, and on what.
  bool by_peer = false;
  std::string reason;     // Reset: "SABM", "SABME", "FRMR", "N(R) error", "I field too long"
  // Reset and every ending: our data dropped with the link. Sent but not
  // acknowledged (the peer may or may not have it), and never sent.
  size_t unacked_bytes = 0;
  size_t unsent_bytes = 0;
};

// Counts of one link (from its start), its timers and what was agreed.
struct LinkStats {
  uint64_t frames_sent = 0, frames_received = 0;
  uint64_t i_sent = 0, i_received = 0;  // received: delivered in sequence
  uint64_t retransmissions = 0;         // I frames sent again
  uint64_t polls_sent = 0;
  uint64_t rej_sent = 0, rej_received = 0, srej_received = 0;
  uint64_t rnr_sent = 0, rnr_received = 0;
  uint64_t resets = 0;
  uint64_t unexpected = 0;  // UA while connected, I frames as responses, ...
  uint64_t too_long = 0;    // I fields longer than N1, refused
  int64_t srt_ms = 0;       // smoothed round trip beyond our own time on the air
  int64_t t1_ms = 0;        // T1 now (before the frames' air time is added)
  int retries = 0;          // tries of the frame or poll outstanding
  int window = 0;           // agreed k
  int n1 = 0;               // agreed largest I field, both ways
  int modulo = 8;
  bool srej = false;        // never: we do not offer it
  size_t outstanding = 0;   // I frames sent and not acknowledged
  size_t bytes_waiting = 0; // not yet acknowledged, sent or not
  bool draining = false;    // a disconnect waits for them
  bool own_busy = false, peer_busy = false;
};

class DataLink {
 public:
  // The least T1: a measured round trip of a few ms must not poll on every breath.
  static constexpr int64_t MIN_T1_MS = 300;
  // The I field we take unless an XID agreed less.
  static constexpr int N1_RECEIVE = 256;

  DataLink(const Ax25Address& mycall, const LinkSettings& settings);

  // Calls peer through path (first hop first); v22 asks with SABME for modulo 128.
  void connect(const Ax25Address& peer, const std::vector<Ax25Address>& path, bool v22, int64_t now_ms);
  // Ends the link once what was sent and queued is acknowledged (draining()),
  // then DISC. A second call while draining or releasing is disconnect_now().
  void disconnect(int64_t now_ms);
  // Ends the link at once: what is queued or unacknowledged is dropped (the
  // Disconnected event says how much); a release already pending is given up.
  void disconnect_now(int64_t now_ms);
  // What disconnect_now dropped and the link has not yet told (its ending
  // event would): the caller tells it now, the ending event then leaves it out.
  LinkEvent take_dropped();
  // Queues data for the peer, cut into PACLEN pieces.
  void send(std::string_view data, int64_t now_ms);
  // Forgets the queued data not yet sent; what went out stays to be acknowledged.
  void drop_unsent() { queue_.clear(); }
  // Our receiver busy: RNR instead of RR, I frames not taken, until cleared (RR).
  void set_own_busy(bool busy, int64_t now_ms);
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
  bool draining() const { return draining_; }
  bool own_busy() const { return own_busy_; }
  const Ax25Address& peer() const { return peer_; }
  const Ax25Address& mycall() const { return mycall_; }
  const std::vector<Ax25Address>& path() const { return path_; }
  bool modulo128() const { return modulo_ == 128; }
  // I frames not yet acknowledged plus those not yet sent.
  size_t unacknowledged() const { return unacked_.size() + queue_.size(); }
  // The bytes of those frames: what the peer has still to take.
  size_t unacknowledged_bytes() const;
  LinkStats stats() const;
  int64_t t1_ms() const { return t1v_; }
  int retries() const { return rc_; }
  int vs() const { return (va_ + static_cast<int>(sent_)) % modulo_; }
  int va() const { return va_; }
  int vr() const { return vr_; }
  // I frames sent and not yet acknowledged; never more than window().
  size_t outstanding() const { return sent_max_; }
  // k in force: MAXFRAME, below the modulus, and no more than an XID agreed.
  int window() const;

 private:
  Ax25Frame make(Ax25Type type, bool command, bool poll_final) const;
  void put(Ax25Frame f);
  void emit(Ax25Type type, bool command, bool poll_final);
  void event(LinkEvent::Kind kind, bool incoming = false);
  void ending_event(LinkEvent::Kind kind);
  void receive_disconnected(const Ax25Frame& f);
  void receive_awaiting_connection(const Ax25Frame& f);
  void receive_awaiting_release(const Ax25Frame& f);
  void receive_connected(const Ax25Frame& f);
  void receive_information(const Ax25Frame& f);
  void receive_supervisory(const Ax25Frame& f);
  void answer_xid(const Ax25Frame& f);
  void t1_expired();
  void t3_expired();

  void fresh_link();  // every per-link variable to its start
  void establish();   // SABM or SABME, T1 running
  void link_up();
  void reset_ours(const std::string& reason);
  void drop_data(LinkEvent* e);
  void to_disconnected();
  void start_release();
  bool nr_valid(int nr) const;
  void ack_to(int nr);
  void check_iframe_acked(int nr);
  void transmit_enquiry();
  void enquiry_response();
  void resend_one(int nr);
  void pump();
  void start_t1();
  void stop_t1_measured();
  void start_t3();
  int64_t t1_cover() const;
  int64_t answer_allowance() const;
  int64_t frack_bound() const;
  int64_t air_ms(size_t bytes) const;
  size_t max_info() const;

  Ax25Address mycall_;
  LinkSettings settings_;
  LinkState state_ = LinkState::Disconnected;
  int64_t now_ = 0;  // the time of the call being served
  Ax25Address peer_;
  std::vector<Ax25Address> path_;
  int modulo_ = 8;
  bool layer3_initiated_ = false;
  bool own_busy_ = false;
  bool peer_busy_ = false;
  bool reject_exception_ = false;
  bool ack_pending_ = false;
  bool draining_ = false;
  bool retried_ = false;  // a frame outstanding went again: its answer says nothing of the round trip
  int va_ = 0, vr_ = 0;
  size_t sent_ = 0;      // V(S) - V(A)
  size_t sent_max_ = 0;  // the highest V(S) reached - V(A): what an N(R) may acknowledge
  int poll_vs_ = 0;      // V(S) when our poll went: its answer need not cover what followed
  int rc_ = 0;
  int64_t srt_ = 1500;
  int64_t t1v_ = 3000;
  int64_t air_end_ = 0;  // when what we gave out will have left the air
  int64_t t1_air_end_ = 0, t1_allowance_ = 0;
  int64_t last_i_air_ = 0;  // the last I frame's time on the air
  bool last_was_i_ = false; // the last frame given out was an I frame without P
  int last_nr_sent_ = 0;    // the N(R) the peer last had from us
  int peer_burst_ = 0;      // I frames in the peer's last burst
  int burst_count_ = 0;     // in the burst now coming
  int64_t burst_end_ = -1;  // when it has surely ended
  int64_t t1_deadline_ = -1, t2_deadline_ = -1, t3_deadline_ = -1;
  // What the last XID agreed, for the link it precedes or runs in.
  Ax25Address xid_from_;
  bool xid_agreed_ = false;
  int xid_window_ = 0, xid_n1_ = 0;
  int agreed_window_ = 0, agreed_n1_ = 0;
  size_t dropped_unacked_ = 0, dropped_unsent_ = 0;  // by disconnect_now, told at the end
  LinkStats counts_;
  std::deque<std::string> unacked_;  // from V(A) on
  std::deque<std::string> queue_;    // not yet given a sequence number
  std::deque<Ax25Frame> out_;
  std::deque<LinkEvent> events_;
};

}  // namespace tnc
