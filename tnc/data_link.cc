#include "tnc/data_link.h"

#include <algorithm>
#include <utility>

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

namespace {
// Flag and FCS around the frame as the modem sends it (bit stuffing aside).
constexpr size_t FRAMING_BYTES = 3;

size_t bytes_on_air(const Ax25Frame& f) {
  size_t n = 14 + 7 * f.digipeaters.size() + FRAMING_BYTES;
  bool numbered = f.type == Ax25Type::I || f.type == Ax25Type::RR || f.type == Ax25Type::RNR ||
                  f.type == Ax25Type::REJ || f.type == Ax25Type::SREJ;
  n += numbered && f.modulo128 ? 2 : 1;
  if (f.has_pid()) n += 1;
  if (f.may_have_info()) n += f.info.size();
  return n;
}
}  // namespace

DataLink::DataLink(const Ax25Address& mycall, const LinkSettings& settings)
    : mycall_(mycall), settings_(settings) {
  fresh_link();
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

// Every frame goes out here: it keeps the count, the acknowledgement state,
// and when the channel will be clear of what we gave the modem.
void DataLink::put(Ax25Frame f) {
  ++counts_.frames_sent;
  switch (f.type) {
    case Ax25Type::I:
    case Ax25Type::RR:
    case Ax25Type::RNR:
    case Ax25Type::REJ:
      ack_pending_ = false;
      t2_deadline_ = -1;
      break;
    default:
      break;
  }
  if (f.type == Ax25Type::I || f.type == Ax25Type::RR || f.type == Ax25Type::RNR || f.type == Ax25Type::REJ)
    last_nr_sent_ = f.nr;
  last_was_i_ = f.type == Ax25Type::I && !f.poll_final;
  if (f.type == Ax25Type::I) ++counts_.i_sent, last_i_air_ = air_ms(bytes_on_air(f));
  if (f.type == Ax25Type::REJ) ++counts_.rej_sent;
  if (f.type == Ax25Type::RNR) ++counts_.rnr_sent;
  int64_t start = std::max(now_, air_end_);
  if (start == now_ && air_end_ <= now_) start += settings_.hbaud > 0 ? settings_.txdelay_ms : 0;
  air_end_ = start + air_ms(bytes_on_air(f));
  out_.push_back(std::move(f));
}

void DataLink::emit(Ax25Type type, bool command, bool poll_final) { put(make(type, command, poll_final)); }

void DataLink::event(LinkEvent::Kind kind, bool incoming) {
  LinkEvent e;
  e.kind = kind;
  e.peer = peer_;
  e.incoming = incoming;
  events_.push_back(std::move(e));
}

// The link ends: the event carries what of ours it takes with it.
void DataLink::ending_event(LinkEvent::Kind kind) {
  LinkEvent e;
  e.kind = kind;
  e.peer = peer_;
  drop_data(&e);
  e.unacked_bytes += dropped_unacked_;
  e.unsent_bytes += dropped_unsent_;
  dropped_unacked_ = dropped_unsent_ = 0;
  events_.push_back(std::move(e));
}

void DataLink::drop_data(LinkEvent* e) {
  for (const std::string& piece : unacked_) e->unacked_bytes += piece.size();
  for (const std::string& piece : queue_) e->unsent_bytes += piece.size();
  unacked_.clear();
  queue_.clear();
  sent_ = sent_max_ = 0;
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
  int k = std::clamp(settings_.maxframe, 1, modulo_ - 1);
  if (agreed_window_ > 0) k = std::min(k, agreed_window_);
  return k;
}

size_t DataLink::max_info() const {
  size_t n = static_cast<size_t>(std::max(1, settings_.paclen));
  if (agreed_n1_ > 0) n = std::min<size_t>(n, static_cast<size_t>(agreed_n1_));
  return n;
}

size_t DataLink::unacknowledged_bytes() const {
  size_t n = 0;
  for (const std::string& piece : unacked_) n += piece.size();
  for (const std::string& piece : queue_) n += piece.size();
  return n;
}

LinkStats DataLink::stats() const {
  LinkStats s = counts_;
  s.srt_ms = srt_;
  s.t1_ms = t1v_;
  s.retries = rc_;
  s.window = window();
  s.n1 = agreed_n1_ > 0 ? agreed_n1_ : N1_RECEIVE;
  s.modulo = modulo_;
  s.srej = false;
  s.outstanding = sent_max_;
  s.bytes_waiting = unacknowledged_bytes();
  s.draining = draining_;
  s.own_busy = own_busy_;
  s.peer_busy = peer_busy_;
  return s;
}

// ---- requests from the station ----

void DataLink::connect(const Ax25Address& peer, const std::vector<Ax25Address>& path, bool v22, int64_t now) {
  now_ = now;
  if (state_ != LinkState::Disconnected) return;
  std::deque<std::string> waiting;  // text typed while the call was being made goes first
  waiting.swap(queue_);
  bool xid_here = xid_agreed_ && xid_from_.same_station(peer);
  fresh_link();
  queue_.swap(waiting);
  peer_ = peer;
  path_ = path;
  if (xid_here) agreed_window_ = xid_window_, agreed_n1_ = xid_n1_;
  modulo_ = v22 ? 128 : 8;
  layer3_initiated_ = true;
  srt_ = frack_bound() / 2;
  t1v_ = frack_bound();
  establish();
}

void DataLink::disconnect(int64_t now) {
  now_ = now;
  switch (state_) {
    case LinkState::Connected:
    case LinkState::TimerRecovery:
      if (draining_ || (unacked_.empty() && queue_.empty())) {
        disconnect_now(now);
        return;
      }
      draining_ = true;
      return;
    default:
      disconnect_now(now);
      return;
  }
}

void DataLink::disconnect_now(int64_t now) {
  now_ = now;
  switch (state_) {
    case LinkState::Disconnected:
      return;
    case LinkState::Connected:
    case LinkState::TimerRecovery: {
      LinkEvent e;
      drop_data(&e);
      dropped_unacked_ += e.unacked_bytes;
      dropped_unsent_ += e.unsent_bytes;
      start_release();
      return;
    }
    default:
      // A connect still unanswered, or a release asked for twice: give up now.
      if (state_ == LinkState::AwaitingRelease) emit(Ax25Type::DM, false, false);
      ending_event(LinkEvent::Kind::Disconnected);
      to_disconnected();
      return;
  }
}

LinkEvent DataLink::take_dropped() {
  LinkEvent e;
  e.peer = peer_;
  e.unacked_bytes = std::exchange(dropped_unacked_, 0);
  e.unsent_bytes = std::exchange(dropped_unsent_, 0);
  return e;
}

void DataLink::start_release() {
  draining_ = false;
  rc_ = 0;
  t1v_ = std::clamp<int64_t>(2 * srt_, MIN_T1_MS, frack_bound());
  emit(Ax25Type::DISC, true, true);
  t3_deadline_ = t2_deadline_ = -1;
  start_t1();
  state_ = LinkState::AwaitingRelease;
}

void DataLink::send(std::string_view data, int64_t now) {
  now_ = now;
  size_t piece = max_info();
  for (size_t i = 0; i < data.size(); i += piece) queue_.emplace_back(data.substr(i, piece));
  pump();
}

void DataLink::set_own_busy(bool busy, int64_t now) {
  now_ = now;
  if (busy == own_busy_) return;
  own_busy_ = busy;
  if (state_ == LinkState::Connected || state_ == LinkState::TimerRecovery)
    emit(busy ? Ax25Type::RNR : Ax25Type::RR, false, false);
}

// ---- timers ----

int64_t DataLink::next_deadline() const {
  int64_t next = -1;
  for (int64_t d : {t1_deadline_, t2_deadline_, t3_deadline_, burst_end_})
    if (d >= 0 && (next < 0 || d < next)) next = d;
  return next;
}

void DataLink::serve_timers(int64_t now) {
  now_ = now;
  if (burst_end_ >= 0 && burst_end_ <= now) {
    // The peer's burst has ended: as long as it was, the next will likely be.
    burst_end_ = -1;
    peer_burst_ = burst_count_;
    burst_count_ = 0;
  }
  if (t2_deadline_ >= 0 && t2_deadline_ <= now) {
    t2_deadline_ = -1;
    if (ack_pending_ && (state_ == LinkState::Connected || state_ == LinkState::TimerRecovery))
      emit(own_busy_ ? Ax25Type::RNR : Ax25Type::RR, false, false);
  }
  if (t1_deadline_ >= 0 && t1_deadline_ <= now) {
    t1_deadline_ = -1;
    t1_expired();
  }
  if (t3_deadline_ >= 0 && t3_deadline_ <= now) {
    t3_deadline_ = -1;
    t3_expired();
  }
}

int64_t DataLink::air_ms(size_t bytes) const {
  if (settings_.hbaud <= 0) return 0;
  return static_cast<int64_t>(bytes) * 8 * 1000 / settings_.hbaud;
}

// FRACK is for a direct link; each digipeater repeats the frame and its answer.
int64_t DataLink::frack_bound() const {
  int64_t hops = static_cast<int64_t>(path_.size());
  return std::max<int64_t>(settings_.frack_ms, MIN_T1_MS) * (2 * hops + 1);
}

// What the answer's time is explained by: after our frames, repeated by each
// digipeater, a peer that acknowledges a burst may wait as we do for one more
// frame (after I frames), then its answer goes on the air.
int64_t DataLink::answer_allowance() const {
  int64_t hops = static_cast<int64_t>(path_.size()) + 1;
  int64_t wait = last_was_i_ ? settings_.resptime_ms + last_i_air_ : 0;
  int64_t answer = settings_.hbaud > 0 ? (settings_.txdelay_ms + air_ms(18 + 7 * path_.size())) * hops : 0;
  return wait + answer;
}

// How long after now an answer may take: our frames still to go on the air,
// the allowance above, and the round trip beyond them (backed off while
// answers fail to come); never less than T1 itself.
int64_t DataLink::t1_cover() const {
  int64_t hops = static_cast<int64_t>(path_.size()) + 1;
  int64_t ours = std::max<int64_t>(0, air_end_ - now_) * hops;
  return std::max(t1v_, ours + answer_allowance() + std::max(srt_, t1v_ / 2));
}

void DataLink::start_t1() {
  t1_air_end_ = air_end_;
  t1_allowance_ = answer_allowance();
  t1_deadline_ = now_ + t1_cover();
  t3_deadline_ = -1;
}

// T1 stopped by an acknowledgement: a clean round trip teaches SRT, counted
// from when our frames had left the air, and never from a frame sent twice
// (its answer may be to either sending).
void DataLink::stop_t1_measured() {
  if (t1_deadline_ >= 0 && !retried_) {
    int64_t elapsed = std::max<int64_t>(0, now_ - t1_air_end_ - t1_allowance_);
    srt_ = (7 * srt_ + elapsed) / 8;
    t1v_ = std::clamp<int64_t>(2 * srt_, MIN_T1_MS, frack_bound());
  }
  t1_deadline_ = -1;
}

void DataLink::start_t3() { t3_deadline_ = settings_.check_ms > 0 ? now_ + settings_.check_ms : -1; }

void DataLink::t1_expired() {
  // Back off from the measured round trip, never past what FRACK allows:
  // RETRY tries of FRACK bound how long the link holds on.
  t1v_ = std::min(std::max<int64_t>(2 * t1v_, MIN_T1_MS), frack_bound());
  bool out_of_tries = settings_.retry > 0 && rc_ >= settings_.retry;
  retried_ = true;
  switch (state_) {
    case LinkState::AwaitingConnection:
    case LinkState::AwaitingV22Connection:
      if (out_of_tries) {
        ending_event(layer3_initiated_ ? LinkEvent::Kind::RetryExceeded : LinkEvent::Kind::Disconnected);
        to_disconnected();
        return;
      }
      ++rc_;
      emit(modulo_ == 128 ? Ax25Type::SABME : Ax25Type::SABM, true, true);
      start_t1();
      return;
    case LinkState::AwaitingRelease:
      if (out_of_tries) {
        ending_event(LinkEvent::Kind::Disconnected);
        to_disconnected();
        return;
      }
      ++rc_;
      emit(Ax25Type::DISC, true, true);
      start_t1();
      return;
    case LinkState::Connected:
      rc_ = 1;
      transmit_enquiry();
      state_ = LinkState::TimerRecovery;
      return;
    case LinkState::TimerRecovery:
      if (out_of_tries) {
        emit(Ax25Type::DM, false, false);
        ending_event(LinkEvent::Kind::RetryExceeded);
        to_disconnected();
        return;
      }
      ++rc_;
      transmit_enquiry();
      return;
    case LinkState::Disconnected:
      return;
  }
}

void DataLink::t3_expired() {
  if (state_ != LinkState::Connected) return;
  rc_ = 0;
  transmit_enquiry();
  state_ = LinkState::TimerRecovery;
}

// ---- procedures ----

void DataLink::fresh_link() {
  va_ = vr_ = 0;
  sent_ = sent_max_ = 0;
  poll_vs_ = 0;
  rc_ = 0;
  peer_busy_ = reject_exception_ = ack_pending_ = draining_ = retried_ = last_was_i_ = false;
  last_nr_sent_ = peer_burst_ = burst_count_ = 0;
  burst_end_ = -1;
  t1_deadline_ = t2_deadline_ = t3_deadline_ = -1;
  agreed_window_ = agreed_n1_ = 0;
  dropped_unacked_ = dropped_unsent_ = 0;
  counts_ = LinkStats{};
  unacked_.clear();
  queue_.clear();
}

void DataLink::to_disconnected() {
  fresh_link();
  xid_agreed_ = false;
  state_ = LinkState::Disconnected;
  layer3_initiated_ = false;
}

void DataLink::establish() {
  va_ = vr_ = 0;
  last_nr_sent_ = peer_burst_ = burst_count_ = 0;
  burst_end_ = -1;
  sent_ = sent_max_ = 0;
  rc_ = 0;
  peer_busy_ = reject_exception_ = ack_pending_ = retried_ = false;
  t2_deadline_ = t3_deadline_ = -1;
  emit(modulo_ == 128 ? Ax25Type::SABME : Ax25Type::SABM, true, true);
  start_t1();
  state_ = modulo_ == 128 ? LinkState::AwaitingV22Connection : LinkState::AwaitingConnection;
}

void DataLink::link_up() {
  va_ = vr_ = 0;
  last_nr_sent_ = peer_burst_ = burst_count_ = 0;
  burst_end_ = -1;
  sent_ = sent_max_ = 0;
  rc_ = 0;
  peer_busy_ = reject_exception_ = ack_pending_ = retried_ = false;
  t1_deadline_ = t2_deadline_ = -1;
  start_t3();
  state_ = LinkState::Connected;
  if (own_busy_) emit(Ax25Type::RNR, false, false);
}

// We start the link over. What was sent and not acknowledged may have
// arrived: sent again under the new numbering it could arrive twice, so it
// goes, with the queue behind it, and the station is told how much.
void DataLink::reset_ours(const std::string& reason) {
  LinkEvent e;
  e.kind = LinkEvent::Kind::Reset;
  e.peer = peer_;
  e.reason = reason;
  drop_data(&e);
  events_.push_back(std::move(e));
  ++counts_.resets;
  draining_ = false;
  layer3_initiated_ = false;
  srt_ = frack_bound() / 2;
  t1v_ = frack_bound();
  establish();
}

bool DataLink::nr_valid(int nr) const {
  int ahead = (nr - va_ + modulo_) % modulo_;
  return nr >= 0 && nr < modulo_ && static_cast<size_t>(ahead) <= sent_max_;
}

void DataLink::ack_to(int nr) {
  size_t n = static_cast<size_t>((nr - va_ + modulo_) % modulo_);
  for (size_t i = 0; i < n && !unacked_.empty(); ++i) unacked_.pop_front();
  sent_ = sent_ > n ? sent_ - n : 0;
  sent_max_ -= std::min(n, sent_max_);
  va_ = nr;
}

void DataLink::check_iframe_acked(int nr) {
  if (peer_busy_) {
    // A busy peer is polled at T1 until it is ready again.
    ack_to(nr);
    if (t1_deadline_ < 0) start_t1();
  } else if (static_cast<size_t>((nr - va_ + modulo_) % modulo_) == sent_max_) {
    ack_to(nr);
    stop_t1_measured();
    if (sent_max_ == 0) retried_ = false;
    start_t3();
  } else if (nr != va_) {
    ack_to(nr);
    start_t1();
  }
}

void DataLink::transmit_enquiry() {
  emit(own_busy_ ? Ax25Type::RNR : Ax25Type::RR, true, true);
  ++counts_.polls_sent;
  poll_vs_ = (va_ + static_cast<int>(sent_max_)) % modulo_;
  start_t1();
}

void DataLink::enquiry_response() { emit(own_busy_ ? Ax25Type::RNR : Ax25Type::RR, false, true); }

// SREJ: that one frame again, the rest stays as it is.
void DataLink::resend_one(int nr) {
  size_t at = static_cast<size_t>((nr - va_ + modulo_) % modulo_);
  if (at >= sent_max_ || at >= unacked_.size()) return;
  Ax25Frame f = make(Ax25Type::I, true, false);
  f.ns = nr;
  f.info = unacked_[at];
  put(std::move(f));
  ++counts_.retransmissions;
  if (t1_deadline_ < 0) start_t1();
}

void DataLink::pump() {
  bool sent_any = false;
  if (state_ == LinkState::Connected || state_ == LinkState::TimerRecovery) {
    while (!peer_busy_) {
      if (sent_ < unacked_.size()) {
        Ax25Frame f = make(Ax25Type::I, true, false);
        f.ns = vs();
        f.info = unacked_[sent_];
        if (sent_ < sent_max_) ++counts_.retransmissions;
        put(std::move(f));
        ++sent_;
        sent_max_ = std::max(sent_max_, sent_);
        sent_any = true;
      } else if (unacked_.size() < static_cast<size_t>(window()) && !queue_.empty()) {
        unacked_.push_back(std::move(queue_.front()));
        queue_.pop_front();
      } else {
        break;
      }
    }
  }
  if (sent_any) {
    // T1 covers the whole burst's time on the air, however it began.
    if (t1_deadline_ < 0) start_t1();
    else t1_deadline_ = std::max(t1_deadline_, now_ + t1_cover()), t1_air_end_ = air_end_;
  }
  if (draining_ && state_ == LinkState::Connected && unacked_.empty() && queue_.empty()) start_release();
}

void DataLink::answer_xid(const Ax25Frame& f) {
  std::vector<XidField> fields;
  std::string reason;
  if (!xid_decode(f.info, &fields, &reason)) fields.clear();
  XidTerms ours;
  ours.modulo128 = true;
  ours.n1_bytes = static_cast<uint32_t>(N1_RECEIVE);
  ours.window = static_cast<uint32_t>(std::clamp(settings_.maxframe, 1, 127));
  ours.t1_ms = static_cast<uint32_t>(std::max(0, settings_.frack_ms));
  ours.retries = static_cast<uint32_t>(std::max(0, settings_.retry));
  std::vector<XidField> answer;
  XidTerms agreed = xid_agree(fields, ours, &answer);
  // The terms hold for this station's next link, or the one running with it.
  xid_from_ = f.source;
  xid_agreed_ = true;
  xid_window_ = static_cast<int>(agreed.window);
  xid_n1_ = static_cast<int>(agreed.n1_bytes);
  if (state_ != LinkState::Disconnected) agreed_window_ = xid_window_, agreed_n1_ = xid_n1_;
  Ax25Frame r = make(Ax25Type::XID, false, f.poll_final);
  r.destination = f.source;
  r.destination.flag = false;
  r.source.flag = true;
  r.digipeaters.assign(f.digipeaters.rbegin(), f.digipeaters.rend());
  for (Ax25Address& d : r.digipeaters) d.flag = false;
  r.info = xid_encode(answer);
  put(std::move(r));
}

// ---- frames in ----

void DataLink::receive(const Ax25Frame& f, int64_t now) {
  now_ = now;
  if (state_ != LinkState::Disconnected && !f.source.same_station(peer_)) return;
  ++counts_.frames_received;
  if (f.type == Ax25Type::XID && f.is_command()) {
    answer_xid(f);
    return;
  }
  if (f.type == Ax25Type::TEST && f.is_command()) {
    Ax25Frame r = make(Ax25Type::TEST, false, f.poll_final);
    r.destination = f.source;
    r.destination.flag = false;
    r.source.flag = true;
    r.digipeaters.assign(f.digipeaters.rbegin(), f.digipeaters.rend());
    for (Ax25Address& d : r.digipeaters) d.flag = false;
    r.info = f.info;
    put(std::move(r));
    return;
  }
  if (f.type == Ax25Type::UI) return;  // the station's business
  switch (state_) {
    case LinkState::Disconnected: receive_disconnected(f); break;
    case LinkState::AwaitingConnection:
    case LinkState::AwaitingV22Connection: receive_awaiting_connection(f); break;
    case LinkState::AwaitingRelease: receive_awaiting_release(f); break;
    case LinkState::Connected:
    case LinkState::TimerRecovery: receive_connected(f); break;
  }
}

void DataLink::receive_disconnected(const Ax25Frame& f) {
  if (!f.is_command()) return;
  Ax25Address caller = f.source;
  caller.flag = false;
  std::vector<Ax25Address> back(f.digipeaters.rbegin(), f.digipeaters.rend());
  if (f.type == Ax25Type::SABM || f.type == Ax25Type::SABME) {
    bool xid_here = xid_agreed_ && xid_from_.same_station(caller);
    fresh_link();
    if (xid_here) agreed_window_ = xid_window_, agreed_n1_ = xid_n1_;
    xid_agreed_ = false;
    peer_ = caller;
    path_ = back;
    modulo_ = f.type == Ax25Type::SABME ? 128 : 8;
    srt_ = frack_bound() / 2;
    t1v_ = frack_bound();
    emit(Ax25Type::UA, false, f.poll_final);
    link_up();
    event(LinkEvent::Kind::Connected, true);
    return;
  }
  // Anything else asked of a link that is not there: DM.
  Ax25Address keep_peer = peer_;
  std::vector<Ax25Address> keep_path = path_;
  peer_ = caller;
  path_ = back;
  emit(Ax25Type::DM, false, f.poll_final);
  peer_ = keep_peer;
  path_ = keep_path;
}

void DataLink::receive_awaiting_connection(const Ax25Frame& f) {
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
      stop_t1_measured();
      {
        bool tell = layer3_initiated_;
        std::deque<std::string> keep;
        keep.swap(queue_);
        link_up();
        queue_.swap(keep);
        if (tell) event(LinkEvent::Kind::Connected, false);
        layer3_initiated_ = false;
      }
      pump();
      return;
    case Ax25Type::DM:
      if (!f.is_response()) return;
      if (state_ == LinkState::AwaitingV22Connection) event(LinkEvent::Kind::SabmeRefused);
      ending_event(layer3_initiated_ ? LinkEvent::Kind::Busy : LinkEvent::Kind::Disconnected);
      to_disconnected();
      return;
    case Ax25Type::FRMR:
      // A 2.0 station that knows no SABME: ask again in modulo 8.
      if (state_ == LinkState::AwaitingV22Connection) {
        event(LinkEvent::Kind::SabmeRefused);
        modulo_ = 8;
        bool tell = layer3_initiated_;
        establish();
        layer3_initiated_ = tell;
      }
      return;
    default:
      return;
  }
}

void DataLink::receive_awaiting_release(const Ax25Frame& f) {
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
      ending_event(LinkEvent::Kind::Disconnected);
      to_disconnected();
      return;
    case Ax25Type::I:
      if (f.poll_final) emit(Ax25Type::DM, false, true);
      return;
    default:
      if (f.is_command() && f.poll_final) emit(Ax25Type::DM, false, true);
      return;
  }
}

void DataLink::receive_connected(const Ax25Frame& f) {
  switch (f.type) {
    case Ax25Type::I:
      receive_information(f);
      return;
    case Ax25Type::RR:
    case Ax25Type::RNR:
    case Ax25Type::REJ:
    case Ax25Type::SREJ:
      receive_supervisory(f);
      return;
    case Ax25Type::SABM:
    case Ax25Type::SABME: {
      if (!f.is_command()) return;
      // The peer started the link over: numbering from 0. What it had not
      // acknowledged may have arrived, so it is dropped, not sent again.
      emit(Ax25Type::UA, false, f.poll_final);
      if (va_ == 0 && vr_ == 0 && sent_max_ == 0 && counts_.i_received == 0 && (f.type == Ax25Type::SABME) == (modulo_ == 128)) {
        // The caller's SABM again, its UA lost: nothing to start over.
        link_up();
        return;
      }
      LinkEvent e;
      e.kind = LinkEvent::Kind::Reset;
      e.peer = peer_;
      e.by_peer = true;
      e.reason = f.type == Ax25Type::SABME ? "SABME" : "SABM";
      drop_data(&e);
      events_.push_back(std::move(e));
      ++counts_.resets;
      draining_ = false;
      modulo_ = f.type == Ax25Type::SABME ? 128 : 8;
      link_up();
      return;
    }
    case Ax25Type::DISC:
      if (!f.is_command()) return;
      emit(Ax25Type::UA, false, f.poll_final);
      ending_event(LinkEvent::Kind::Disconnected);
      to_disconnected();
      return;
    case Ax25Type::DM:
      if (!f.is_response()) return;
      ending_event(LinkEvent::Kind::Disconnected);
      to_disconnected();
      return;
    case Ax25Type::FRMR:
      // The peer found our frames wrong; start the link over.
      reset_ours("FRMR");
      return;
    default:
      // A UA while connected answers nothing we asked: counted, not acted on.
      ++counts_.unexpected;
      return;
  }
}

void DataLink::receive_information(const Ax25Frame& f) {
  if (!f.is_command() || f.modulo128 != (modulo_ == 128)) {
    ++counts_.unexpected;
    return;
  }
  int n1 = agreed_n1_ > 0 ? agreed_n1_ : N1_RECEIVE;
  if (f.info.size() > static_cast<size_t>(n1)) {
    // Longer than the link takes: the state machine's answer is a reset.
    ++counts_.too_long;
    reset_ours("I field too long");
    return;
  }
  if (!nr_valid(f.nr)) {
    reset_ours("N(R) error");
    return;
  }
  if (state_ == LinkState::TimerRecovery) ack_to(f.nr);
  else check_iframe_acked(f.nr);
  if (own_busy_) {
    // Not taken: the peer sends it again once we are ready.
    if (f.poll_final) enquiry_response();
  } else if (f.ns == vr_) {
    vr_ = (vr_ + 1) % modulo_;
    reject_exception_ = false;
    ++counts_.i_received;
    LinkEvent e;
    e.kind = LinkEvent::Kind::Data;
    e.peer = peer_;
    e.data = f.info;
    events_.push_back(std::move(e));
    // T2 from the end of the last frame heard: the next one of the burst,
    // if any, is about as long on the air, and one RR then does for all.
    ++burst_count_;
    burst_end_ = now_ + settings_.resptime_ms + air_ms(bytes_on_air(f));
    int run = (vr_ - last_nr_sent_ + modulo_) % modulo_;
    // Its window is surely full at the modulus or the window an XID agreed;
    // likely so once the burst is as long as its last one.
    bool full = run >= modulo_ - 1 || (agreed_window_ > 0 && run >= agreed_window_) ||
                (peer_burst_ > 0 && burst_count_ == peer_burst_);
    if (f.poll_final) {
      enquiry_response();
    } else if (full) {
      emit(Ax25Type::RR, false, false);
    } else {
      ack_pending_ = true;
      t2_deadline_ = burst_end_;
    }
  } else if (reject_exception_) {
    if (f.poll_final) enquiry_response();
  } else {
    reject_exception_ = true;
    emit(Ax25Type::REJ, false, f.poll_final);
  }
  pump();
}

void DataLink::receive_supervisory(const Ax25Frame& f) {
  if (f.modulo128 != (modulo_ == 128)) return;
  if (f.type == Ax25Type::RNR) ++counts_.rnr_received;
  if (f.type == Ax25Type::REJ) ++counts_.rej_received;
  if (f.type == Ax25Type::SREJ) ++counts_.srej_received;
  if (f.type != Ax25Type::SREJ) peer_busy_ = f.type == Ax25Type::RNR;
  if (f.is_command() && f.poll_final) enquiry_response();
  if (f.type == Ax25Type::SREJ) {
    // Its N(R) names the frame wanted; only with F set does it acknowledge
    // those before it.
    size_t at = static_cast<size_t>((f.nr - va_ + modulo_) % modulo_);
    if (at >= sent_max_) {
      if (!nr_valid(f.nr)) reset_ours("N(R) error");
      return;
    }
    if (f.poll_final) ack_to(f.nr);
    resend_one(f.nr);
    if (state_ == LinkState::TimerRecovery && f.is_response() && f.poll_final) {
      state_ = LinkState::Connected;
      rc_ = 0;
    }
    pump();
    return;
  }
  if (!nr_valid(f.nr)) {
    reset_ours("N(R) error");
    return;
  }
  bool rewind = f.type == Ax25Type::REJ;
  if (state_ == LinkState::Connected) {
    if (rewind) {
      ack_to(f.nr);
      t1_deadline_ = -1;
      sent_ = 0;  // from N(R) on, again
      if (sent_max_ == 0) start_t3();
    } else {
      check_iframe_acked(f.nr);
    }
  } else if (f.is_response() && f.poll_final) {
    // The answer to our poll. Frames sent after the poll went need not be in
    // it: only what it leaves unacknowledged from before the poll goes again.
    int before_poll = (poll_vs_ - va_ + modulo_) % modulo_;
    int acked = (f.nr - va_ + modulo_) % modulo_;
    bool missing = acked < before_poll;
    ack_to(f.nr);
    t1_deadline_ = -1;
    if (peer_busy_) {
      start_t1();  // still busy: polled again at T1, the tries counting on
    } else {
      rc_ = 0;  // T1 stays backed off until a clean round trip is measured
      state_ = LinkState::Connected;
      if (missing || rewind) sent_ = 0;
      if (sent_max_ == 0) {
        retried_ = false;
        start_t3();
      } else if (sent_ > 0) {
        start_t1();  // sent after the poll, still on their way
      }
    }
  } else {
    ack_to(f.nr);
    if (rewind) sent_ = 0;
  }
  pump();
}

}  // namespace tnc
