#include "tnc/streams.h"

#include <algorithm>

#include "tnc/monitor_line.h"

namespace tnc {

Streams::Streams(const StationSettings& settings, StationOutput& output, const Daytime& clock)
    : settings_(settings), output_(output), clock_(clock) {
  streams_.reserve(COUNT);
  for (int n = 0; n < COUNT; ++n) streams_.emplace_back(settings_);
}

int Streams::lowest_free() const {
  for (int n = 1; n <= std::clamp(settings_.users, 1, COUNT); ++n)
    if (at(n).link.idle()) return n;
  return 0;
}

int Streams::linked_with(const Ax25Address& call) const {
  for (int n = 1; n <= COUNT; ++n)
    if (!at(n).link.idle() && at(n).link.peer().same_station(call)) return n;
  return 0;
}

bool Streams::any_link() const {
  return std::any_of(streams_.begin(), streams_.end(), [](const Stream& s) { return !s.link.idle(); });
}

void Streams::receive(const Ax25Frame& f, Modem& modem, int64_t now) {
  if (int n = linked_with(f.source)) {
    if (f.type == Ax25Type::I && f.pid != AX25_PID_NO_LAYER3) {
      // Not text: the link takes its sequence, the operator is told what it was.
      // Told once: a frame out of sequence, or refused while we are busy, comes again.
      if (f.ns == at(n).link.vr() && !at(n).link.own_busy()) {
        int w = window_of(n);
        output_.fresh_line(w, TextKind::Data);
        output_.emit(w, "(" + std::to_string(f.info.size()) + " bytes of " + ax25_pid_name(f.pid) + ", not shown)\r\n",
                     TextKind::Data);
      }
      Ax25Frame numbers_only = f;
      numbers_only.info.clear();
      at(n).link.receive(numbers_only, now);
      return;
    }
    at(n).link.receive(f, now);
    return;
  }
  if (!settings_.v22 && f.is_command() && (f.type == Ax25Type::SABME || f.type == Ax25Type::XID)) {
    // As a 2.0 station would: a control field it does not know.
    Ax25Frame frmr = answer_to(f, Ax25Type::FRMR);
    uint8_t control = f.type == Ax25Type::SABME ? 0x6F : 0xAF;
    if (f.poll_final) control |= 0x10;
    frmr.info = {static_cast<char>(control), 0, 0x01};
    modem.transmit(frmr, now);
    return;
  }
  bool call = f.type == Ax25Type::SABM || f.type == Ax25Type::SABME;
  int free = call && !settings_.conok ? 0 : lowest_free();
  if (free != 0) {
    DataLink& link = at(free).link;
    link.set_mycall(settings_.mycall);
    link.set_settings(settings_.link);
    link.receive(f, now);
    return;
  }
  // Every stream taken, or callers refused: the caller is told we are busy.
  if (f.is_command() && (f.type == Ax25Type::SABM || f.type == Ax25Type::SABME || f.type == Ax25Type::DISC ||
                         f.poll_final)) {
    modem.transmit(answer_to(f, Ax25Type::DM), now);
  }
}

Ax25Frame Streams::answer_to(const Ax25Frame& f, Ax25Type type) const {
  Ax25Frame r;
  r.destination = f.source;
  r.source = settings_.mycall;
  // Back the way it came, not yet repeated by anyone.
  r.digipeaters.assign(f.digipeaters.rbegin(), f.digipeaters.rend());
  for (Ax25Address& d : r.digipeaters) d.flag = false;
  r.set_command(false);
  r.type = type;
  r.poll_final = f.poll_final;
  return r;
}

bool Streams::refused_sabme(const Ax25Address& call) const {
  return std::any_of(refused_.begin(), refused_.end(), [&](const Ax25Address& a) { return a.same_station(call); });
}

void Streams::connect(int n, const Ax25Address& call, const std::vector<Ax25Address>& path, bool v22, int64_t now) {
  DataLink& link = at(n).link;
  link.set_settings(settings_.link);
  link.set_mycall(settings_.mycall);
  link.connect(call, path, v22, now);
}

void Streams::disconnect(int n, int64_t now) {
  DataLink& link = at(n).link;
  link.disconnect(now);
  const LinkEvent dropped = link.take_dropped();
  if (dropped.unacked_bytes + dropped.unsent_bytes > 0) link_message(n, "***" + lost_text(dropped).substr(1) + "\r\n");
}

void Streams::apply_settings() {
  for (auto& s : streams_) s.link.set_settings(settings_.link);
}

void Streams::link_message(int n, std::string_view text) {
  // In the stream's window and in the command window, which sees every link.
  for (int w : {window_of(n), 0}) {
    // Right behind a bare prompt, as command-mode TNCs do ("cmd:*** CONNECTED to").
    if (!output_.at_line_start(w) && !output_.at_prompt(w)) output_.emit(w, "\r\n", TextKind::Link);
    output_.emit(w, text, TextKind::Link);
    if (w == 0) break;
  }
}

std::string Streams::lost_text(const LinkEvent& e) {
  size_t lost = e.unacked_bytes + e.unsent_bytes;
  if (lost == 0) return {};
  std::string text = ", " + std::to_string(lost) + (lost == 1 ? " byte" : " bytes") + " not delivered";
  // What went out unacknowledged may have arrived all the same.
  if (e.unacked_bytes > 0) text += " (" + std::to_string(e.unacked_bytes) + " of them sent, unacknowledged)";
  return text;
}

std::string Streams::stream_name(int n) const {
  // Named only where another link stands beside it, so that one link reads as on a one-link TNC.
  for (int other = 1; other <= COUNT; ++other)
    if (other != n && !at(other).link.idle()) return " (stream " + std::to_string(n) + ")";
  return {};
}

void Streams::report(int n, const LinkEvent& e, int64_t now) {
  std::string peer = e.peer.text();
  std::string stamp = clock_.stamp(now);
  switch (e.kind) {
    case LinkEvent::Kind::Connected:
      // The BEL tells the operator's program that someone called in.
      link_message(n, std::string(e.incoming ? "\a" : "") + "*** CONNECTED to " + peer + stream_name(n) + stamp +
                          "\r\n");
      at(n).last_data_cr = false;
      if (e.incoming && settings_.cmsg && !settings_.ctext.empty()) at(n).link.send(settings_.ctext + "\r", now);
      break;
    case LinkEvent::Kind::Disconnected:
    case LinkEvent::Kind::RetryExceeded:
    case LinkEvent::Kind::Busy: {
      // What was lost first: the last two lines read as a one-link TNC's.
      std::string text;
      if (e.unacked_bytes + e.unsent_bytes > 0) text += "***" + lost_text(e).substr(1) + "\r\n";
      if (e.kind == LinkEvent::Kind::RetryExceeded) text += "*** retry count exceeded\r\n";
      if (e.kind == LinkEvent::Kind::Busy) text += "*** " + peer + " busy\r\n";
      link_message(n, text + "*** DISCONNECTED" + stream_name(n) + stamp + "\r\n");
      break;
    }
    case LinkEvent::Kind::Data:
      link_data(n, e.data);
      break;
    case LinkEvent::Kind::Reset: {
      std::string text = "*** link reset by " + (e.by_peer ? peer : "us") + " (" + e.reason + ")";
      link_message(n, text + stream_name(n) + lost_text(e) + "\r\n");
      at(n).last_data_cr = false;
      break;
    }
    case LinkEvent::Kind::SabmeRefused:
      // Called with SABM for the rest of the run.
      if (!refused_sabme(e.peer)) {
        if (refused_.size() >= MAX_REFUSED) refused_.erase(refused_.begin());
        refused_.push_back(e.peer);
      }
      break;
  }
}

void Streams::link_data(int n, std::string_view data) {
  // The peer ends its lines with CR; the terminal gets CR LF.
  Stream& s = at(n);
  std::string text;
  for (char c : data) {
    if (c == '\n') {
      // CR LF is one line end; a bare LF ends a line as a CR does.
      if (!s.last_data_cr) text += "\r\n";
      s.last_data_cr = false;
      continue;
    }
    s.last_data_cr = c == '\r';
    text += c;
    if (c == '\r') text += '\n';
  }
  if (text.empty()) return;
  int w = window_of(n);
  if (output_.at_prompt(w)) output_.emit(w, "\r\n", TextKind::Data);
  output_.emit(w, text, TextKind::Data);
}

int64_t Streams::next_deadline() const {
  int64_t next = -1;
  for (const auto& s : streams_) {
    int64_t d = s.link.next_deadline();
    if (d >= 0 && (next < 0 || d < next)) next = d;
  }
  return next;
}

void Streams::serve_timers(int64_t now) {
  for (auto& s : streams_) s.link.serve_timers(now);
}

size_t Streams::unacknowledged_bytes() const {
  size_t n = 0;
  for (const auto& s : streams_) n += s.link.unacknowledged_bytes();
  return n;
}

void Streams::drop_unsent() {
  for (auto& s : streams_) s.link.drop_unsent();
}

}  // namespace tnc
