#include "tnc/station.h"

#include <algorithm>

namespace tnc {

namespace {

StationSettings first_settings(const StationOptions& options) {
  StationSettings s;
  std::string reason;
  if (!ax25_parse_address(options.mycall, &s.mycall, &reason)) ax25_parse_address("NOCALL", &s.mycall, &reason);
  ax25_parse_address("CQ", &s.unproto, &reason);
  return s;
}

}  // namespace

Station::Station(int64_t, const StationOptions& options)
    : settings_(first_settings(options)), modem_(std::clamp(options.kiss_port, 0, KISS_MAX_PORT)) {
  for (int n = 1; n <= Streams::COUNT; ++n) streams_.at(n).link.set_mycall(settings_.mycall);
}

std::string Station::take_terminal_output() { return output_.take_text(); }

std::string Station::take_modem_output() { return modem_.take_output(); }

void Station::terminal_input(std::string_view bytes, int64_t now) {
  interpreter_.typed(0, bytes, now);
  after_link(now);
}

void Station::terminal_input(int window, std::string_view bytes, int64_t now) {
  interpreter_.open_windows();
  interpreter_.typed(window, bytes, now);
  after_link(now);
}

std::vector<WindowText> Station::take_window_output() {
  interpreter_.open_windows();
  return output_.take();
}

void Station::disconnect_all(int64_t now) {
  for (int n = 1; n <= Streams::COUNT; ++n)
    if (!streams_.at(n).link.idle()) streams_.disconnect(n, now);
  after_link(now);
}

void Station::set_receiver_busy(bool busy, int64_t now) {
  for (int n = 1; n <= Streams::COUNT; ++n) streams_.at(n).link.set_own_busy(busy, now);
  after_link(now);
}

void Station::modem_input(std::string_view bytes, int64_t now) {
  modem_.feed(bytes, now);
  for (std::string payload; modem_.take(&payload);) frame_in(payload, now);
  after_link(now);
}

void Station::frame_in(std::string_view bytes, int64_t now) {
  Ax25Frame f;
  std::string reason;
  size_t header = 0;
  if (!ax25_decode_addresses(bytes, &f, &header, &reason)) {
    ++bad_frames_;
    monitor_.not_ax25(reason, bytes.size(), streams_.any_link());
    return;
  }
  bool ours = f.destination.same_station(settings_.mycall) &&
              std::all_of(f.digipeaters.begin(), f.digipeaters.end(), [](const Ax25Address& d) { return d.flag; });
  int linked = streams_.linked_with(f.source);
  bool from_peer = ours && linked != 0;
  if (!ax25_decode(bytes, from_peer && streams_.at(linked).link.modulo128(), &f, &reason)) {
    ++bad_frames_;
    monitor_.not_ax25(reason, bytes.size(), streams_.any_link());
    return;
  }
  heard_.heard(f, clock_, now);
  // A link's own traffic shows as its text; as frames only with MXMIT.
  monitor_.frame(f, from_peer ? Seen::OurLink : Seen::Heard, streams_.any_link(), now);
  if (!ours || f.type == Ax25Type::UI) return;
  streams_.receive(f, modem_, now);
}

void Station::after_link(int64_t now) {
  for (bool moved = true; moved;) {
    moved = false;
    serve_yapp(now);
    for (int n = 1; n <= Streams::COUNT; ++n) {
      DataLink& link = streams_.at(n).link;
      for (Ax25Frame f; link.take_frame(&f);) modem_.transmit(f, now);
      for (LinkEvent e; link.take_event(&e); moved = true) {
        if (yapp_event(n, e, now)) continue;
        streams_.report(n, e, now);
        interpreter_.link_changed(n, e);
      }
    }
  }
  for (Ax25Frame f; modem_.take_sent(&f);) monitor_.frame(f, Seen::Sent, streams_.any_link(), now);
}

bool Station::yapp_send(int window, const std::string& path, int64_t now, std::string& reason) {
  int n = interpreter_.stream_of(window);
  const DataLink& link = streams_.at(n).link;
  if (yapp_) reason = "a YAPP transfer is under way";
  else if (!yapp_files_) reason = "no files for YAPP";
  else if (link.state() != LinkState::Connected && link.state() != LinkState::TimerRecovery) reason = "not connected";
  if (!reason.empty()) return false;
  int64_t size = 0;
  std::string stamp;
  std::unique_ptr<YappSource> source = yapp_files_->open_source(path, size, stamp, reason);
  if (!source) return false;
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  yapp_.emplace(n, link.peer(), std::move(source), name, size, stamp, static_cast<size_t>(settings_.link.paclen), now);
  after_link(now);
  return true;
}

void Station::yapp_cancel(int64_t now) {
  if (!yapp_) return;
  yapp_->cancel(now);
  after_link(now);
}

bool Station::yapp_event(int n, const LinkEvent& e, int64_t now) {
  bool ours = yapp_ && yapp_->stream() == n;
  if (e.kind == LinkEvent::Kind::Data) {
    // The far end's SI starts an exchange: from then on the stream's bytes
    // are the protocol's, never text.
    if (!yapp_ && yapp_files_ && yapp_starts(e.data)) {
      yapp_.emplace(n, e.peer, *yapp_files_, now);
      ours = true;
    }
    if (ours) yapp_->input(e.data, now);
    return ours;
  }
  if (ours && e.kind != LinkEvent::Kind::Connected && e.kind != LinkEvent::Kind::SabmeRefused) {
    // What the exchange had queued is no text for the stream's next link.
    streams_.at(n).link.drop_unsent();
    yapp_->link_lost(now);
  }
  return false;
}

void Station::serve_yapp(int64_t now) {
  if (!yapp_) return;
  DataLink& link = streams_.at(yapp_->stream()).link;
  // Two windows of data stand ready, so that the link never waits for us.
  size_t held = link.unacknowledged_bytes();
  size_t ahead = 2 * window_bytes();
  bool up = link.state() == LinkState::Connected || link.state() == LinkState::TimerRecovery;
  if (up) {
    std::string out = yapp_->take_output(held < ahead ? ahead - held : 0, held > 0, now);
    if (!out.empty()) link.send(out, now);
  }
  for (YappResult& r : yapp_->take_results()) {
    if (!r.sending) {
      int w = streams_.window_of(yapp_->stream());
      output_.line(w, "YAPP: " + yapp_result_text(r) + " from " + yapp_->peer().text());
    }
    yapp_finished_.push_back({yapp_->stream(), yapp_->peer(), std::move(r)});
  }
  if (yapp_->done()) yapp_.reset();
}

int64_t Station::next_deadline() const {
  int64_t links = streams_.next_deadline();
  int64_t beacon = beacon_.next_deadline();
  if (beacon >= 0 && (links < 0 || beacon < links)) links = beacon;
  int64_t yapp = yapp_ ? yapp_->deadline() : -1;
  if (yapp >= 0 && (links < 0 || yapp < links)) links = yapp;
  return links;
}

void Station::serve_timers(int64_t now) {
  streams_.serve_timers(now);
  if (yapp_) yapp_->serve_timers(now);
  if (beacon_.due(now)) interpreter_.send_ui(beacon_.text(), now);
  after_link(now);
}

}  // namespace tnc
