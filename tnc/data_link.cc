/*
 * Runs one AX.25 connected-mode link as a state machine driven by station requests, received
 * frames and the time the caller passes in. Each input may change the state and append to two
 * queues, which the caller drains with take_frame and take_event before asking next_deadline
 * again. Outgoing data waits in queue_, moves to unacked_ when the window has room, and leaves
 * there when the peer's N(R) covers it. sent_ counts how much of unacked_ has gone out in the
 * current pass, so setting it to zero makes pump send those pieces again.
 */
#include "tnc/data_link.h"

#include <algorithm>

#include "tnc/xid.h"

namespace tnc {

std::string_view link_state_name(LinkState state) {
  switch (state) {
    case LinkState::Disconnected: return "Disconnected";
    case LinkState::AwaitingConnection: return "AwaitingConnection";
    case LinkState::AwaitingV22Connection: return "AwaitingV22Connection";
    case LinkState::Connected: return "Connected";
    case LinkState::TimerRecovery: return "TimerRecovery";
    case LinkState::AwaitingRelease: return "AwaitingRelease";
  }
  return "?";
}

DataLink::DataLink(const Ax25Address& mycall, const LinkSettings& settings)
    : mycall_(mycall), settings_(settings) {
  clear_link();
}

Ax25Frame DataLink::make(Ax25Type type, bool command, bool poll_final) const {
  Ax25Frame f;
  f.destination = peer_;
  f.source = mycall_;
  f.digipeaters = path_;
  // path_ may have been copied from a received frame whose digipeaters had already marked it as
  // repeated; a new frame must start with those marks clear.
  for (Ax25Address& d : f.digipeaters) d.flag = false;
  f.set_command(command);
  f.type = type;
  f.modulo128 = modulo_ == 128;
  f.poll_final = poll_final;
  f.nr = vr_;
  return f;
}

void DataLink::emit(Ax25Type type, bool command, bool poll_final) { out_.push_back(make(type, command, poll_final)); }

void DataLink::event(LinkEvent::Kind kind, bool incoming) {
  LinkEvent e;
  e.kind = kind;
  e.peer = peer_;
  e.incoming = incoming;
  events_.push_back(std::move(e));
}

bool DataLink::take_frame(Ax25Frame* frame) {
  if (out_.empty()) return false;
  *frame = std::move(out_.front());
  out_.pop_front();
  return true;
}

bool DataLink::take_event(LinkEvent* e) {
  if (events_.empty()) return false;
  *e = std::move(events_.front());
  events_.pop_front();
  return true;
}

int DataLink::window() const {
  // The window must stay below the modulus: with 8 frames outstanding in modulo 8, an N(R) equal
  // to V(A) could mean none or all of them arrived.
  int k = std::clamp(settings_.maxframe, 1, modulo_ - 1);
  if (peer_window_ > 0) k = std::min<int>(k, static_cast<int>(peer_window_));
  return k;
}

size_t DataLink::max_info() const {
  size_t n = static_cast<size_t>(std::max(1, settings_.paclen));
  if (peer_info_bytes_ > 0) n = std::min<size_t>(n, peer_info_bytes_);
  return n;
}

// ---- requests from the station ----

void DataLink::connect(const Ax25Address& peer, const std::vector<Ax25Address>& path, bool v22, int64_t now) {
  if (state_ != LinkState::Disconnected) return;
  clear_link();
  peer_ = peer;
  path_ = path;
  modulo_ = v22 ? 128 : 8;
  layer3_initiated_ = true;
  // T1 is twice SRT, so half of FRACK makes the first T1 equal FRACK: 3000 ms gives SRT 1500 and
  // T1 3000. The floor keeps T1 at 300 or more.
  srt_ = std::max<int64_t>(settings_.frack_ms / 2, MIN_T1_MS / 2);
  t1v_ = 2 * srt_;
  establish(now);
}

void DataLink::disconnect(int64_t now) {
  switch (state_) {
    case LinkState::Disconnected:
      return;
    case LinkState::Connected:
    case LinkState::TimerRecovery:
      // Releasing the link gives up undelivered data, both the queued pieces and those sent but
      // not acknowledged.
      queue_.clear();
      unacked_.clear();
      sent_ = 0;
      rc_ = 0;
      emit(Ax25Type::DISC, true, true);
      t3_deadline_ = t2_deadline_ = -1;
      start_t1(now);
      state_ = LinkState::AwaitingRelease;
      return;
    default:
      // A connect still unanswered, or a release asked for twice: give up now.
      if (state_ == LinkState::AwaitingRelease) emit(Ax25Type::DM, false, false);
      to_disconnected();
      event(LinkEvent::Kind::Disconnected);
      return;
  }
}

void DataLink::send(std::string_view data, int64_t now) {
  // Pieces are cut when queued, so a later PACLEN change does not recut them. With a limit of 128,
  // 300 bytes become 128, 128 and 44; empty data queues nothing.
  size_t piece = max_info();
  for (size_t i = 0; i < data.size(); i += piece) queue_.emplace_back(data.substr(i, piece));
  pump(now);
}

// ---- timers ----

int64_t DataLink::next_deadline() const {
  int64_t next = -1;
  for (int64_t d : {t1_deadline_, t2_deadline_, t3_deadline_})
    if (d >= 0 && (next < 0 || d < next)) next = d;
  return next;
}

void DataLink::serve_timers(int64_t now) {
  if (t2_deadline_ >= 0 && t2_deadline_ <= now) {
    t2_deadline_ = -1;
    if (ack_pending_ && (state_ == LinkState::Connected || state_ == LinkState::TimerRecovery)) {
      ack_pending_ = false;
      emit(Ax25Type::RR, false, false);
    }
  }
  if (t1_deadline_ >= 0 && t1_deadline_ <= now) {
    // The deadline is cleared before the handler runs because the handler may start T1 again;
    // clearing it afterwards would wipe out the new deadline.
    t1_deadline_ = -1;
    t1_expired(now);
  }
  if (t3_deadline_ >= 0 && t3_deadline_ <= now) {
    t3_deadline_ = -1;
    t3_expired(now);
  }
}

void DataLink::start_t3(int64_t now) { t3_deadline_ = settings_.check_ms > 0 ? now + settings_.check_ms : -1; }

void DataLink::start_t1(int64_t now) {
  t1_started_ = now;
  t1_deadline_ = now + t1v_;
}

// T1 stopped by an acknowledgement: a clean round trip (no retry) teaches SRT.
void DataLink::stop_t1_measured(int64_t now) {
  // After a retry there is no telling which transmission was answered, so that sample is not used.
  // From SRT 1500, an 80 ms round trip gives (10500 + 80) / 8 = 1322 and T1 2644.
  if (t1_deadline_ >= 0 && rc_ == 0) {
    int64_t elapsed = now - t1_started_;
    srt_ = (7 * srt_ + elapsed) / 8;
    t1v_ = std::clamp<int64_t>(2 * srt_, MIN_T1_MS, MAX_T1_MS);
  }
  t1_deadline_ = -1;
}

void DataLink::t1_expired(int64_t now) {
  // Back off from the measured round trip: each unanswered try doubles T1.
  auto back_off = [&] {
    // Callers raise rc_ first. With SRT 1500 the first retry shifts by 2 for a T1 of 6000, the
    // next gives 12000, until MAX_T1_MS caps it. The limit of 10 keeps a large retry count from
    // overflowing the shift.
    int shift = std::min(rc_ + 1, 10);
    t1v_ = std::clamp<int64_t>(srt_ << shift, MIN_T1_MS, MAX_T1_MS);
  };
  switch (state_) {
    case LinkState::AwaitingConnection:
    case LinkState::AwaitingV22Connection:
      if (rc_ >= settings_.retry) {
        // to_disconnected clears layer3_initiated_, so it is read first; it decides whether the
        // operator hears that a call failed or that an existing link ended.
        bool tell = layer3_initiated_;
        to_disconnected();
        if (tell) event(LinkEvent::Kind::RetryExceeded);
        else event(LinkEvent::Kind::Disconnected);
        return;
      }
      ++rc_;
      back_off();
      emit(modulo_ == 128 ? Ax25Type::SABME : Ax25Type::SABM, true, true);
      start_t1(now);
      return;
    case LinkState::AwaitingRelease:
      if (rc_ >= settings_.retry) {
        to_disconnected();
        event(LinkEvent::Kind::Disconnected);
        return;
      }
      ++rc_;
      back_off();
      emit(Ax25Type::DISC, true, true);
      start_t1(now);
      return;
    case LinkState::Connected:
      // The poll sent here already counts as the first try, so a retry setting of 3 gives three
      // polls before the link is dropped. Data is not resent until the peer answers and shows what
      // it has.
      rc_ = 1;
      back_off();
      transmit_enquiry(now);
      state_ = LinkState::TimerRecovery;
      return;
    case LinkState::TimerRecovery:
      if (rc_ >= settings_.retry) {
        emit(Ax25Type::DM, false, false);
        to_disconnected();
        event(LinkEvent::Kind::RetryExceeded);
        return;
      }
      ++rc_;
      back_off();
      transmit_enquiry(now);
      return;
    case LinkState::Disconnected:
      return;
  }
}

void DataLink::t3_expired(int64_t now) {
  if (state_ != LinkState::Connected) return;
  // Unlike a T1 expiry, the idle check starts from zero, as nothing has gone unanswered yet.
  rc_ = 0;
  transmit_enquiry(now);
  state_ = LinkState::TimerRecovery;
}

// ---- procedures ----

void DataLink::clear_link() {
  // Neither the data queues nor peer_, path_ and modulo_ are touched. Data queued before connect
  // therefore survives it and goes out once the link is up.
  va_ = vr_ = 0;
  sent_ = 0;
  rc_ = 0;
  peer_busy_ = reject_exception_ = ack_pending_ = false;
  t1_deadline_ = t2_deadline_ = t3_deadline_ = -1;
}

void DataLink::to_disconnected() {
  // peer_ is left in place, so an event raised after this call still names the station the link
  // was with.
  clear_link();
  queue_.clear();
  unacked_.clear();
  state_ = LinkState::Disconnected;
  layer3_initiated_ = false;
}

size_t DataLink::unacknowledged_bytes() const {
  size_t n = 0;
  for (const std::string& piece : unacked_) n += piece.size();
  for (const std::string& piece : queue_) n += piece.size();
  return n;
}

void DataLink::requeue_unacknowledged() {
  while (!unacked_.empty()) {
    // Moving from the back keeps the order: unacked_ 3, 4 and queue_ 5 become 4, 5 and then 3, 4,
    // 5.
    queue_.push_front(std::move(unacked_.back()));
    unacked_.pop_back();
  }
  sent_ = 0;
}

void DataLink::establish(int64_t now) {
  // Numbering restarts at zero, so pieces numbered in the old sequence go back to the queue to be
  // numbered afresh. modulo_ must be set before this call, as it selects the frame type and the
  // state.
  requeue_unacknowledged();
  va_ = vr_ = 0;
  rc_ = 0;
  peer_busy_ = reject_exception_ = ack_pending_ = false;
  t2_deadline_ = t3_deadline_ = -1;
  emit(modulo_ == 128 ? Ax25Type::SABME : Ax25Type::SABM, true, true);
  start_t1(now);
  state_ = modulo_ == 128 ? LinkState::AwaitingV22Connection : LinkState::AwaitingConnection;
}

void DataLink::link_up(int64_t now) {
  // unacked_ must be empty by now, since its first piece is taken to be number V(A). Callers
  // requeue or clear it beforehand.
  va_ = vr_ = 0;
  sent_ = 0;
  rc_ = 0;
  peer_busy_ = reject_exception_ = ack_pending_ = false;
  t1_deadline_ = t2_deadline_ = -1;
  start_t3(now);
  state_ = LinkState::Connected;
}

bool DataLink::nr_valid(int nr) const {
  // Distance is counted around the modulus. In modulo 8 with V(A) 6 and three sent, V(S) is 1:
  // N(R) 1 is 3 ahead and valid, while 2 is 4 ahead and refused.
  int ahead = (nr - va_ + modulo_) % modulo_;
  return nr >= 0 && nr < modulo_ && static_cast<size_t>(ahead) <= sent_;
}

void DataLink::ack_to(int nr) {
  size_t n = static_cast<size_t>((nr - va_ + modulo_) % modulo_);
  for (size_t i = 0; i < n && !unacked_.empty(); ++i) unacked_.pop_front();
  // V(S) is derived as V(A) plus sent_, so sent_ shrinks by what V(A) gains and V(S) stays put.
  sent_ -= std::min(n, sent_);
  va_ = nr;
}

void DataLink::check_iframe_acked(int nr, int64_t now) {
  // A busy peer keeps T1 running even with nothing outstanding, so that its expiry polls for the
  // end of the busy condition. Otherwise a full acknowledgement stops T1, a partial one restarts
  // it for the rest, and one with no news leaves it running.
  if (peer_busy_) {
    ack_to(nr);
    start_t3(now);
    if (t1_deadline_ < 0) start_t1(now);
  } else if (nr == vs()) {
    ack_to(nr);
    stop_t1_measured(now);
    start_t3(now);
  } else if (nr != va_) {
    ack_to(nr);
    start_t1(now);
  }
}

void DataLink::nr_error_recovery(int64_t now) {
  // With the flag cleared, a successful restart raises no second Connected event, and a failed one
  // is reported as Disconnected instead of Busy or RetryExceeded.
  layer3_initiated_ = false;
  establish(now);
}

void DataLink::transmit_enquiry(int64_t now) {
  emit(Ax25Type::RR, true, true);
  // The enquiry carries N(R), so it also delivers any acknowledgement still waiting on T2.
  ack_pending_ = false;
  t2_deadline_ = -1;
  start_t1(now);
}

void DataLink::enquiry_response() {
  emit(Ax25Type::RR, false, true);
  ack_pending_ = false;
  t2_deadline_ = -1;
}

void DataLink::pump(int64_t now) {
  // Nothing is sent during TimerRecovery; data waits until the poll is answered.
  if (state_ != LinkState::Connected) return;
  while (!peer_busy_) {
    // Pieces already numbered go first; when none is left, one more moves over from queue_ and the
    // next turn sends it. The window is measured on unacked_, so a retransmission cannot widen it:
    // with a window of 3 and ten pieces, three go out and seven wait.
    if (sent_ < unacked_.size()) {
      Ax25Frame f = make(Ax25Type::I, true, false);
      f.ns = vs();
      f.info = unacked_[sent_];
      out_.push_back(std::move(f));
      ++sent_;
      ack_pending_ = false;
      t2_deadline_ = -1;
      if (t1_deadline_ < 0) {
        // T3 watches an idle link; once data is outstanding, T1 takes over.
        t3_deadline_ = -1;
        start_t1(now);
      }
    } else if (unacked_.size() < static_cast<size_t>(window()) && !queue_.empty()) {
      unacked_.push_back(std::move(queue_.front()));
      queue_.pop_front();
    } else {
      break;
    }
  }
}

void DataLink::answer_xid(const Ax25Frame& f) {
  std::vector<XidField> fields;
  std::string reason;
  if (!xid_decode(f.info, &fields, &reason)) {
    fields.clear();
  }
  // We take whatever the caller offers, so its own values come back as agreed;
  // its receive window and field length bound what we send.
  xid_from_ = f.source;
  peer_window_ = xid_value(fields, XidParameter::RxWindow, 0);
  // The parameter is in bits: 1024 becomes 128 bytes. A missing parameter gives 0, which leaves
  // our own setting as the limit.
  peer_info_bytes_ = xid_value(fields, XidParameter::RxInfoLengthBits, 0) / 8;
  if (fields.empty()) {
    fields = {{static_cast<uint8_t>(XidParameter::RxInfoLengthBits), static_cast<uint32_t>(max_info() * 8), 2},
              {static_cast<uint8_t>(XidParameter::RxWindow), static_cast<uint32_t>(window()), 1}};
  }
  Ax25Frame r = make(Ax25Type::XID, false, f.poll_final);
  r.destination = f.source;
  r.info = xid_encode(fields);
  out_.push_back(std::move(r));
}

// ---- frames in ----

void DataLink::receive(const Ax25Frame& f, int64_t now) {
  // Once a link exists or is being set up, frames from other stations are dropped without an
  // answer.
  if (state_ != LinkState::Disconnected && !f.source.same_station(peer_)) return;
  if (f.type == Ax25Type::XID && f.is_command()) {
    if (state_ == LinkState::Disconnected) {
      peer_ = f.source;
      path_.assign(f.digipeaters.rbegin(), f.digipeaters.rend());
    }
    answer_xid(f);
    return;
  }
  if (f.type == Ax25Type::TEST && f.is_command()) {
    Ax25Frame r = make(Ax25Type::TEST, false, f.poll_final);
    r.destination = f.source;
    r.digipeaters.assign(f.digipeaters.rbegin(), f.digipeaters.rend());
    for (Ax25Address& d : r.digipeaters) d.flag = false;
    r.info = f.info;
    out_.push_back(std::move(r));
    return;
  }
  if (f.type == Ax25Type::UI) return;  // the station's business
  switch (state_) {
    case LinkState::Disconnected: receive_disconnected(f, now); break;
    case LinkState::AwaitingConnection:
    case LinkState::AwaitingV22Connection: receive_awaiting_connection(f, now); break;
    case LinkState::AwaitingRelease: receive_awaiting_release(f, now); break;
    case LinkState::Connected:
    case LinkState::TimerRecovery: receive_connected(f, now); break;
  }
}

void DataLink::receive_disconnected(const Ax25Frame& f, int64_t now) {
  if (!f.is_command()) return;
  Ax25Address caller = f.source;
  std::vector<Ax25Address> back(f.digipeaters.rbegin(), f.digipeaters.rend());
  if (f.type == Ax25Type::SABM || f.type == Ax25Type::SABME) {
    // Limits learned from an XID apply to the station that sent it; a different caller starts
    // without them.
    if (!xid_from_.same_station(caller)) peer_window_ = peer_info_bytes_ = 0;
    peer_ = caller;
    path_ = back;
    modulo_ = f.type == Ax25Type::SABME ? 128 : 8;
    // Anything queued while idle was not meant for this caller and must not be sent to it.
    queue_.clear();
    unacked_.clear();
    srt_ = std::max<int64_t>(settings_.frack_ms / 2, MIN_T1_MS / 2);
    t1v_ = 2 * srt_;
    emit(Ax25Type::UA, false, f.poll_final);
    link_up(now);
    event(LinkEvent::Kind::Connected, true);
    return;
  }
  // Anything else asked of a link that is not there: DM.
  Ax25Address keep_peer = peer_;
  std::vector<Ax25Address> keep_path = path_;
  // make() takes its addresses from peer_ and path_, so they are borrowed for this one answer and
  // then restored.
  peer_ = caller;
  path_ = back;
  emit(Ax25Type::DM, false, f.poll_final);
  peer_ = keep_peer;
  path_ = keep_path;
}

void DataLink::receive_awaiting_connection(const Ax25Frame& f, int64_t now) {
  switch (f.type) {
    case Ax25Type::SABM:
    case Ax25Type::SABME:
      // Both ends called at once: answer, and our own UA will come.
      if (f.is_command()) emit(Ax25Type::UA, false, f.poll_final);
      return;
    case Ax25Type::DISC:
      if (f.is_command()) emit(Ax25Type::DM, false, f.poll_final);
      return;
    case Ax25Type::UA:
      if (!f.poll_final) return;
      // This must come before link_up, which clears the T1 deadline and rc_ that the measurement
      // relies on.
      stop_t1_measured(now);
      {
        bool tell = layer3_initiated_;
        std::deque<std::string> keep;
        keep.swap(queue_);
        link_up(now);
        queue_.swap(keep);
        if (tell) event(LinkEvent::Kind::Connected, false);
        layer3_initiated_ = false;
      }
      pump(now);
      return;
    case Ax25Type::DM:
      if (!f.is_response()) return;
      {
        bool tell = layer3_initiated_;
        to_disconnected();
        event(tell ? LinkEvent::Kind::Busy : LinkEvent::Kind::Disconnected);
      }
      return;
    case Ax25Type::FRMR:
      // A 2.0 station that knows no SABME: ask again in modulo 8.
      if (state_ == LinkState::AwaitingV22Connection) {
        modulo_ = 8;
        bool tell = layer3_initiated_;
        establish(now);
        layer3_initiated_ = tell;
      }
      return;
    default:
      return;
  }
}

void DataLink::receive_awaiting_release(const Ax25Frame& f, int64_t now) {
  (void)now;
  switch (f.type) {
    case Ax25Type::SABM:
    case Ax25Type::SABME:
      if (f.is_command()) emit(Ax25Type::DM, false, f.poll_final);
      return;
    case Ax25Type::DISC:
      if (f.is_command()) emit(Ax25Type::UA, false, f.poll_final);
      return;
    case Ax25Type::UA:
    case Ax25Type::DM:
      if (!f.is_response()) return;
      to_disconnected();
      event(LinkEvent::Kind::Disconnected);
      return;
    case Ax25Type::I:
      if (f.poll_final) emit(Ax25Type::DM, false, true);
      return;
    default:
      if (f.is_command() && f.poll_final) emit(Ax25Type::DM, false, true);
      return;
  }
}

void DataLink::receive_connected(const Ax25Frame& f, int64_t now) {
  switch (f.type) {
    case Ax25Type::I:
      receive_information(f, now);
      return;
    case Ax25Type::RR:
    case Ax25Type::RNR:
    case Ax25Type::REJ:
    case Ax25Type::SREJ:
      receive_supervisory(f, now);
      return;
    case Ax25Type::SABM:
    case Ax25Type::SABME:
      if (!f.is_command()) return;
      // The peer reset the link: numbering starts over, nothing unacknowledged is lost.
      emit(Ax25Type::UA, false, f.poll_final);
      modulo_ = f.type == Ax25Type::SABME ? 128 : 8;
      // This has to precede link_up, which restarts numbering at zero.
      requeue_unacknowledged();
      {
        std::deque<std::string> keep;
        keep.swap(queue_);
        link_up(now);
        queue_.swap(keep);
      }
      pump(now);
      return;
    case Ax25Type::DISC:
      if (!f.is_command()) return;
      emit(Ax25Type::UA, false, f.poll_final);
      to_disconnected();
      event(LinkEvent::Kind::Disconnected);
      return;
    case Ax25Type::DM:
      if (!f.is_response()) return;
      to_disconnected();
      event(LinkEvent::Kind::Disconnected);
      return;
    case Ax25Type::FRMR:
      // The peer found our frames wrong; start the link over.
      nr_error_recovery(now);
      return;
    default:
      return;
  }
}

void DataLink::receive_information(const Ax25Frame& f, int64_t now) {
  if (!f.is_command()) return;
  if (f.modulo128 != (modulo_ == 128)) return;
  if (!nr_valid(f.nr)) {
    nr_error_recovery(now);
    return;
  }
  // In TimerRecovery T1 is timing the poll, so the acknowledgement is recorded without stopping or
  // restarting it.
  if (state_ == LinkState::TimerRecovery) ack_to(f.nr);
  else check_iframe_acked(f.nr, now);
  if (f.ns == vr_) {
    vr_ = (vr_ + 1) % modulo_;
    reject_exception_ = false;
    LinkEvent e;
    e.kind = LinkEvent::Kind::Data;
    e.peer = peer_;
    e.data = f.info;
    events_.push_back(std::move(e));
    if (f.poll_final) {
      enquiry_response();
    } else {
      ack_pending_ = true;
      if (t2_deadline_ < 0) t2_deadline_ = now + settings_.resptime_ms;
    }
  } else if (reject_exception_) {
    // One REJ is already out for this gap; repeating it for each later frame would trigger
    // repeated retransmissions. A poll must still be answered.
    if (f.poll_final) enquiry_response();
  } else {
    reject_exception_ = true;
    emit(Ax25Type::REJ, false, f.poll_final);
    ack_pending_ = false;
    t2_deadline_ = -1;
  }
  pump(now);
}

void DataLink::receive_supervisory(const Ax25Frame& f, int64_t now) {
  if (f.modulo128 != (modulo_ == 128)) return;
  peer_busy_ = f.type == Ax25Type::RNR;
  // SREJ is handled like REJ: everything from N(R) on is sent again, not just the one frame.
  bool rewind = f.type == Ax25Type::REJ || f.type == Ax25Type::SREJ;
  if (f.is_command() && f.poll_final) enquiry_response();
  if (!nr_valid(f.nr)) {
    nr_error_recovery(now);
    return;
  }
  if (state_ == LinkState::Connected) {
    if (rewind) {
      ack_to(f.nr);
      // With T1 stopped, pump starts it afresh on the first frame it resends. No round trip is
      // measured here, as a reject is not a plain acknowledgement.
      t1_deadline_ = -1;
      start_t3(now);
      sent_ = 0;
    } else {
      check_iframe_acked(f.nr, now);
    }
  } else if (f.is_response() && f.poll_final) {
    // The answer to our poll: recovery is over.
    t1_deadline_ = -1;
    ack_to(f.nr);
    rc_ = 0;
    t1v_ = std::clamp<int64_t>(2 * srt_, MIN_T1_MS, MAX_T1_MS);  // the back-off ends with the outage
    state_ = LinkState::Connected;
    sent_ = 0;  // what is still unacknowledged goes again
    if (unacked_.empty() && queue_.empty()) start_t3(now);
  } else {
    ack_to(f.nr);
    if (rewind) sent_ = 0;
  }
  pump(now);
}

}  // namespace tnc
