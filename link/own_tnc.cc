#include "link/own_tnc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "config/settings.h"
#include "kit/platform.h"
#include "link/port.h"
#include "link/yapp_disk.h"
#include "tnc/ax25_frame.h"
#include "tnc/daytime.h"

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

TncTextKind kind_of(tnc::TextKind kind) {
  switch (kind) {
    case tnc::TextKind::Reply: return TncTextKind::REPLY;
    case tnc::TextKind::Monitor: return TncTextKind::MONITOR;
    case tnc::TextKind::Data: return TncTextKind::DATA;
    case tnc::TextKind::Link: break;
  }
  return TncTextKind::LINK_MESSAGE;
}
}  // namespace

OwnTnc::OwnTnc(Platform& platform, Port& port, const tnc::StationOptions& options)
    : platform(platform), port(port), station_(platform.clock->now_ms(), options) {}

bool OwnTnc::full() const {
  return station_.unsent() > 4 * std::max<size_t>(station_.window_bytes(), 1) ||
         modem_bytes_.size() > TX_QUEUE_SIZE / 2;
}

size_t OwnTnc::put(int window, std::string_view bytes) {
  const int64_t now = platform.clock->now_ms();
  serve(now);  // acknowledgements first: they may have made room
  if (full() || bytes.empty()) return 0;
  if (windows_)
    station_.terminal_input(window, bytes, now);
  else
    station_.terminal_input(bytes, now);
  put_total_ += bytes.size();
  to_modem();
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

void OwnTnc::to_modem() {
  modem_bytes_ += station_.take_modem_output();
  if (modem_bytes_.empty()) return;
  if (!port.driver || !port.driver->is_open()) {
    modem_bytes_.clear();
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(modem_bytes_.data());
  modem_bytes_.erase(0, port.driver->put(bytes, static_cast<unsigned>(std::min<size_t>(modem_bytes_.size(), UINT32_MAX))));
}

void OwnTnc::hold_text(int window, TncTextKind kind, std::string text) {
  if (text.empty() || ending_) return;
  held_bytes_ += text.size();
  const TncTextTag tag{window, kind};
  if (!held_.empty() && held_.back().tag.window == tag.window && held_.back().tag.kind == tag.kind)
    held_.back().text += text;
  else
    held_.push_back({tag, std::move(text)});
}

void OwnTnc::take_station_text() {
  if (windows_) {
    for (tnc::WindowText& piece : station_.take_window_output())
      hold_text(piece.window, kind_of(piece.kind), std::move(piece.text));
  } else {
    // The one screen's view: all of it is the TNC's own text, as a
    // command-mode TNC's is.
    hold_text(0, TncTextKind::LINK_MESSAGE, station_.take_terminal_output());
  }
  if (held_bytes_ >= TNC_TEXT_HIGH_WATER) set_busy(true, platform.clock->now_ms());
}

void OwnTnc::set_busy(bool busy, int64_t now) {
  if (busy == busy_) return;
  busy_ = busy;
  station_.set_receiver_busy(busy, now);
  to_modem();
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
      station_.modem_input(kiss, now);
      port.mode_hint.received(kiss, now);
    }
  }
  station_.serve_timers(now);
  to_modem();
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
  for (int n = 1; n <= tnc::Station::STREAMS; ++n)
    if (const tnc::DataLink& link = station_.stream_link(n); link_up(link.state()))
      up.push_back({n, link.peer().text()});
  return up;
}

void OwnTnc::disconnect_all(int64_t now) {
  // At the end nothing more is waited for. Without text to deliver a link
  // sends DISC at once; one still draining is given up by a second call,
  // which ends a link already releasing with DM: the peer hears either.
  station_.discard_unsent();
  station_.disconnect_all(now);
  if (!links().empty()) station_.disconnect_all(now);
  to_modem();
  take_station_text();
}

int64_t OwnTnc::disconnect_bound_ms() const {
  int64_t t1 = 0;
  for (int n = 1; n <= tnc::Station::STREAMS; ++n) t1 = std::max(t1, station_.stream_link(n).t1_ms());
  return std::clamp<int64_t>(DISCONNECT_TRIES * t1, DISCONNECT_LEAST_MS, DISCONNECT_CAP_MS);
}

bool OwnTnc::links_down() const { return station_.all_links_down(); }

void OwnTnc::open_windows() { windows_ = true; }

void OwnTnc::capture(bool on) {
  station_.set_capture(on);
  if (!on) station_.take_captured_frames();
}

std::vector<TncFrame> OwnTnc::take_frames() {
  std::vector<TncFrame> frames;
  for (tnc::CapturedFrame& f : station_.take_captured_frames()) frames.push_back({f.time_ms, f.sent, std::move(f.kiss)});
  return frames;
}

std::unique_ptr<TncSide> make_own_tnc(Platform& platform, Port& port, const Settings& settings) {
  tnc::StationOptions options;
  options.mycall = std::string(settings.MYCALL, strnlen(settings.MYCALL, sizeof settings.MYCALL));
  options.kiss_port = settings.KISSPORT;
  auto own = std::make_unique<OwnTnc>(platform, port, options);
  // YAPP files come into YAPPDIR, and go out from where the operator names them.
  own->station().set_yapp_files(std::make_unique<YappDisk>(settings.YAPPDIR));
  // MSTAMP and MHEARD's times without DAYTIME: the local clock's.
  const TimeOfDay t = platform.clock->time_of_day();
  char digits[16];
  snprintf(digits, sizeof digits, "%02d%02d%02d%02d%02d%02d", t.year % 100, t.month, t.day, t.hour, t.minute,
           t.second);
  if (int64_t seconds; tnc::daytime_parse(digits, &seconds))
    own->station().set_local_time(seconds, platform.clock->now_ms());
  return own;
}
