#include "link/own_tnc.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "config/settings.h"
#include "kit/platform.h"
#include "link/port.h"
#include "tnc/ax25_frame.h"

namespace {
// Reads at most a few driver loads a serve, so that a flood cannot hold a wait.
constexpr int MAX_READS = 4;
// Ending the links waits for each peer's UA or DM at most this long, and at
// least long enough for a DISC and its answer on a quiet channel.
constexpr int64_t DISCONNECT_CAP_MS = 5000;
constexpr int64_t DISCONNECT_LEAST_MS = 1000;
// The ending tries each DISC this many times at most.
constexpr int DISCONNECT_TRIES = 3;

bool link_up(tnc::LinkState s) {
  return s == tnc::LinkState::Connected || s == tnc::LinkState::TimerRecovery;
}

// The station's single link asked to end, as the operator would: back to
// command mode, then DISCONNECT.
void disconnect_station(tnc::Station& station, int64_t now) {
  if (!link_up(station.link().state())) return;
  station.terminal_input("\x03\rDISCONNECT\r", now);
}

// The station's links told that the program takes no more text for now.
void set_station_busy(tnc::Station&, bool, int64_t) {}
}  // namespace

OwnTnc::OwnTnc(Platform& platform, Port& port, const tnc::StationOptions& options)
    : platform(platform), port(port), station_(platform.clock->now_ms(), options) {}

bool OwnTnc::full() const {
  return station_.unsent() > 4 * std::max<size_t>(station_.window_bytes(), 1) ||
         modem_bytes_.size() > TX_QUEUE_SIZE / 2;
}

size_t OwnTnc::put(int, std::string_view bytes) {
  const int64_t now = platform.clock->now_ms();
  serve(now);  // acknowledgements first: they may have made room
  if (full() || bytes.empty()) return 0;
  station_.terminal_input(bytes, now);
  put_total_ += bytes.size();
  to_modem(now);
  take_station_text();
  return bytes.size();
}

// Delivered once the far end has acknowledged it.
uint64_t OwnTnc::delivered() const { return put_total_ - std::min<uint64_t>(put_total_, station_.unsent()); }

// The text not yet acknowledged, and the frames not yet gone to the modem (a
// DISC at exit among them).
unsigned OwnTnc::waiting() {
  if (!port.driver || !port.driver->is_open()) return 0;
  return static_cast<unsigned>(
      std::min<uint64_t>(station_.unsent() + modem_bytes_.size() + port.driver->tx_count(), UINT32_MAX));
}

void OwnTnc::discard_output() {
  modem_bytes_.clear();
  station_.discard_unsent();
  if (port.driver && port.driver->is_open()) port.driver->discard_output();
}

void OwnTnc::to_modem(int64_t now) {
  const std::string out = station_.take_modem_output();
  if (capturing_ && !out.empty()) note_frames(out, true, now);
  modem_bytes_ += out;
  if (modem_bytes_.empty()) return;
  if (!port.driver || !port.driver->is_open()) {
    modem_bytes_.clear();
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(modem_bytes_.data());
  modem_bytes_.erase(0, port.driver->put(bytes, static_cast<unsigned>(std::min<size_t>(modem_bytes_.size(), UINT32_MAX))));
}

void OwnTnc::take_station_text() {
  std::string text = station_.take_terminal_output();
  if (text.empty()) return;
  held_bytes_ += text.size();
  // Until the station tags its pieces, all of its text is its own link's.
  const TncTextTag tag{0, TncTextKind::LINK_MESSAGE};
  if (!held_.empty() && held_.back().tag.window == tag.window && held_.back().tag.kind == tag.kind)
    held_.back().text += text;
  else
    held_.push_back({tag, std::move(text)});
  if (held_bytes_ >= TNC_TEXT_HIGH_WATER) set_busy(true, platform.clock->now_ms());
}

void OwnTnc::set_busy(bool busy, int64_t now) {
  if (busy == busy_) return;
  busy_ = busy;
  set_station_busy(station_, busy, now);
  to_modem(now);
}

void OwnTnc::serve(int64_t now) {
  if (port.driver) {
    uint8_t raw[4096];
    uint8_t status;
    // As on the text path: after a wait that did not find it readable the device has nothing.
    tell_driver_of_wait(platform, *port.driver);
    for (int i = 0; i < MAX_READS; ++i) {
      const unsigned n = port.driver->receive(raw, sizeof raw, status);
      if (n == 0) break;
      const std::string_view kiss(reinterpret_cast<const char*>(raw), n);
      if (capturing_) note_frames(kiss, false, now);
      station_.modem_input(kiss, now);
      port.mode_hint.received(kiss, now);
    }
  }
  station_.serve_timers(now);
  to_modem(now);
  take_station_text();
}

size_t OwnTnc::take_text(uint8_t* out, size_t max, TncTextTag& tag) {
  if (held_.empty()) serve(platform.clock->now_ms());
  if (held_.empty() || max == 0) return 0;
  Held& front = held_.front();
  tag = front.tag;
  const size_t n = std::min(max, front.text.size() - front.taken);
  memcpy(out, front.text.data() + front.taken, n);
  front.taken += n;
  if (front.taken == front.text.size()) held_.pop_front();
  held_bytes_ -= n;
  if (busy_ && held_bytes_ <= TNC_TEXT_LOW_WATER) set_busy(false, platform.clock->now_ms());
  return n;
}

int64_t OwnTnc::next_deadline() const { return station_.next_deadline(); }

int OwnTnc::wake_fd() const { return port.driver ? port.driver->wake_fd() : -1; }

std::vector<TncLink> OwnTnc::links() const {
  std::vector<TncLink> up;
  if (link_up(station_.link().state())) up.push_back({0, station_.link().peer().text()});
  return up;
}

void OwnTnc::disconnect_all(int64_t now) {
  disconnect_station(station_, now);
  to_modem(now);
  take_station_text();
}

int64_t OwnTnc::disconnect_bound_ms() const {
  return std::clamp<int64_t>(DISCONNECT_TRIES * station_.link().t1_ms(), DISCONNECT_LEAST_MS, DISCONNECT_CAP_MS);
}

void OwnTnc::capture(bool on) {
  capturing_ = on;
  if (!on) frames_.clear();
}

void OwnTnc::note_frames(std::string_view kiss, bool sent, int64_t now) {
  tnc::KissDecoder& decoder = sent ? sent_decoder_ : heard_decoder_;
  decoder.feed(kiss);
  // A capture nobody takes must not grow without end.
  constexpr size_t MAX_KEPT = 4096;
  for (tnc::KissFrame f; decoder.take(&f);)
    if (frames_.size() < MAX_KEPT) frames_.push_back({now, sent, std::move(f.payload)});
}

std::vector<TncFrame> OwnTnc::take_frames() { return std::exchange(frames_, {}); }

std::unique_ptr<TncSide> make_own_tnc(Platform& platform, Port& port, const Settings& settings) {
  tnc::StationOptions options;
  options.mycall = std::string(settings.MYCALL, strnlen(settings.MYCALL, sizeof settings.MYCALL));
  options.kiss_port = settings.KISSPORT;
  return std::make_unique<OwnTnc>(platform, port, options);
}
