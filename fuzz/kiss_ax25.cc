// The KISS decoder and the AX.25 frame codec over any bytes in any chunking.
// Beyond surviving it: every KISS frame taken out goes back through the encoder
// to the same payload, and every frame the AX.25 decoder accepts encodes to
// bytes that decode to the same fields.
// Then the same bytes as a script for a station with three callers at once, its
// frames lost, delayed and mixed with stray ones: no stream ever shows another
// stream's text, no caller gets text typed for another, and no two streams
// hold a link with the same station.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tnc/ax25_frame.h"
#include "tnc/kiss.h"
#include "tnc/station.h"

namespace {

bool same(const tnc::Ax25Address& a, const tnc::Ax25Address& b) {
  return a.call == b.call && a.ssid == b.ssid && a.flag == b.flag;
}

bool same(const tnc::Ax25Frame& a, const tnc::Ax25Frame& b) {
  if (!same(a.destination, b.destination) || !same(a.source, b.source)) return false;
  if (a.digipeaters.size() != b.digipeaters.size()) return false;
  for (size_t i = 0; i < a.digipeaters.size(); ++i)
    if (!same(a.digipeaters[i], b.digipeaters[i])) return false;
  return a.type == b.type && a.modulo128 == b.modulo128 && a.poll_final == b.poll_final && a.nr == b.nr &&
         a.ns == b.ns && a.pid == b.pid && a.info == b.info;
}

void round_trip(const std::string& payload) {
  for (bool m128 : {false, true}) {
    tnc::Ax25Frame f;
    std::string reason;
    if (!tnc::ax25_decode(payload, m128, &f, &reason)) {
      if (reason.empty()) __builtin_trap();  // a rejection always says why
      continue;
    }
    if (f.digipeaters.size() > static_cast<size_t>(tnc::AX25_MAX_DIGIPEATERS)) __builtin_trap();
    std::string again = tnc::ax25_encode(f);
    tnc::Ax25Frame back;
    if (!tnc::ax25_decode(again, m128, &back, &reason) || !same(f, back)) {
      fprintf(stderr, "frame did not round-trip: %s\n", reason.c_str());
      __builtin_trap();
    }
  }
}

void fail(const char* what) {
  fprintf(stderr, "%s\n", what);
  __builtin_trap();
}

// The station under test (N0AAA) and three callers, each of which types only its
// own letter; N0AAA's window n types only the digit n.
class Streams {
 public:
  static constexpr int PEERS = 3;

  Streams() {
    for (int i = 0; i <= PEERS; ++i) {
      tnc::StationOptions o;
      o.mycall = i == 0 ? "N0AAA" : std::string("N0") + letter(i) + letter(i) + letter(i);
      stations_.push_back(std::make_unique<tnc::Station>(now_, o));
      stations_.back()->terminal_input(0, "echo off\r", now_);
    }
    settle();
  }

  void run(std::string_view script) {
    for (size_t i = 0; i + 1 < script.size(); i += 2) {
      uint8_t op = static_cast<uint8_t>(script[i]), arg = static_cast<uint8_t>(script[i + 1]);
      int peer = 1 + arg % PEERS;
      switch (op % 10) {
        case 0: type(peer, 0, "\x03" "c n0aaa\r"); break;
        case 1: type(peer, 1, std::string(arg % 200 + 1, letter(peer)) + "\r"); break;
        case 2: type(peer, 0, "\x03" "d\r"); break;
        case 3: {
          int w = 1 + arg % tnc::Station::STREAMS;
          type(0, w, std::string(arg % 300 + 1, static_cast<char>('0' + w)) + "\r");
          break;
        }
        case 4: type(0, 1 + arg % tnc::Station::STREAMS, arg & 0x80 ? "\x03" "d\r" : "\x03" "d\rd\r"); break;
        case 5: type(0, 0, "users " + std::to_string(1 + arg % tnc::Station::STREAMS) + "\r"); break;
        case 6: type(0, 0, std::string("c n0") + std::string(3, letter(peer)) + "\r"); break;
        case 7: lossy_ = arg; break;
        case 8: stray(script.substr(i + 2, arg % 64)); break;
        case 9: stations_[0]->set_receiver_busy(arg & 1, now_); break;
      }
      settle();
      check_links();
    }
    stations_[0]->disconnect_all(now_);
    settle();
  }

 private:
  static char letter(int peer) { return static_cast<char>('A' + peer); }  // B, C, D

  void type(int who, int window, const std::string& text) {
    stations_[static_cast<size_t>(who)]->terminal_input(window, text, now_);
    // What window n types is for stream n's station, and only while that stream holds it.
    if (who == 0 && window > 0) {
      const tnc::DataLink& link = stations_[0]->stream_link(window);
      if (!link.idle()) allowed_[peer_of(link.peer())].insert(static_cast<char>('0' + window));
    }
  }

  int peer_of(const tnc::Ax25Address& call) const {
    for (int i = 1; i <= PEERS; ++i)
      if (call.call == std::string("N0") + std::string(3, letter(i))) return i;
    return 0;
  }

  // A frame from no station of ours, as a channel carries them.
  void stray(std::string_view bytes) {
    tnc::Ax25Frame f;
    std::string reason;
    size_t header = 0;
    if (tnc::ax25_decode_addresses(bytes, &f, &header, &reason) && peer_of(f.source) != 0) return;
    air_.push_back({now_ + 10, 0, tnc::kiss_data_frame(0, bytes)});
  }

  void take_output(size_t i, const std::vector<int>& peers_before) {
    tnc::Station& st = *stations_[i];
    for (const tnc::WindowText& piece : st.take_window_output()) {
      if (piece.kind != tnc::TextKind::Data) continue;
      if (i == 0) {
        // Stream n's text comes from the station that held stream n just before or after.
        if (piece.window < 1 || piece.window > tnc::Station::STREAMS) fail("a peer's text outside the streams");
        int before = peers_before[static_cast<size_t>(piece.window)];
        int after = peer_of(st.stream_link(piece.window).peer());
        for (char c : piece.text)
          if (c != '\r' && c != '\n' && c != letter(before) && c != letter(after)) fail("text of another stream");
      } else {
        for (char c : piece.text)
          if (c != '\r' && c != '\n' && !allowed_[i].count(c)) fail("a caller got text typed for another");
      }
    }
  }

  std::vector<int> peers_now() const {
    std::vector<int> peers(tnc::Station::STREAMS + 1, 0);
    for (int n = 1; n <= tnc::Station::STREAMS; ++n)
      if (!stations_[0]->stream_link(n).idle()) peers[static_cast<size_t>(n)] = peer_of(stations_[0]->stream_link(n).peer());
    return peers;
  }

  void check_links() {
    std::set<std::string> linked;
    for (int n = 1; n <= tnc::Station::STREAMS; ++n) {
      const tnc::DataLink& link = stations_[0]->stream_link(n);
      if (!link.idle() && !linked.insert(link.peer().text()).second) fail("one station on two streams");
    }
    for (int i = 1; i <= PEERS; ++i)
      if (stations_[static_cast<size_t>(i)]->stream_link(1).idle()) allowed_[i].clear();
  }

  // Frames go to every other station 20 ms on; the timers run until all is
  // quiet or a minute has passed (a standing link's T3 never lets it be quiet).
  void settle() {
    const int64_t end = now_ + 60000;
    for (int rounds = 0; rounds < 20000; ++rounds) {
      for (size_t i = 0; i < stations_.size(); ++i) {
        take_output(i, peers_now());
        std::string bytes = stations_[i]->take_modem_output();
        if (bytes.empty()) continue;
        for (size_t j = 0; j < stations_.size(); ++j) {
          if (j == i) continue;
          // Every so many frames one is lost, as the script says.
          if (lossy_ != 0 && ++sent_ % (lossy_ % 16 + 2) == 0) continue;
          air_.push_back({now_ + 20, j, bytes});
        }
      }
      if (!air_.empty()) {
        Pending p = air_.front();
        air_.pop_front();
        now_ = std::max(now_, p.due);
        std::vector<int> before = peers_now();
        stations_[p.to]->modem_input(p.bytes, now_);
        take_output(p.to, before);
        continue;
      }
      int64_t next = -1;
      for (auto& st : stations_) {
        int64_t d = st->next_deadline();
        if (d >= 0 && (next < 0 || d < next)) next = d;
      }
      if (next < 0 || next > end) return;
      now_ = std::max(now_, next);
      for (auto& st : stations_) {
        std::vector<int> before = peers_now();
        st->serve_timers(now_);
        take_output(static_cast<size_t>(&st - &stations_[0]), before);
      }
    }
  }

  struct Pending {
    int64_t due;
    size_t to;
    std::string bytes;
  };
  int64_t now_ = 1000;
  std::vector<std::unique_ptr<tnc::Station>> stations_;
  std::deque<Pending> air_;
  std::set<char> allowed_[PEERS + 1];
  uint8_t lossy_ = 0;
  uint64_t sent_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the chunk size the stream arrives in.
  size_t chunk = (data[0] % 16) + 1;
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  tnc::KissDecoder decoder;
  size_t frames = 0;
  for (size_t i = 0; i < stream.size(); i += chunk) {
    decoder.feed(stream.substr(i, chunk));
    for (tnc::KissFrame f; decoder.take(&f); ++frames) {
      if (f.port < 0 || f.port > tnc::KISS_MAX_PORT || f.payload.size() > tnc::KissDecoder::MAX_FRAME)
        __builtin_trap();
      tnc::KissDecoder again;
      again.feed(tnc::kiss_data_frame(f.port, f.payload));
      tnc::KissFrame back;
      if (!again.take(&back) || back.payload != f.payload || back.port != f.port) __builtin_trap();
      round_trip(f.payload);
    }
  }
  // The whole input as one frame's payload too, for the AX.25 decoder alone.
  round_trip(std::string(stream));
  if (frames + decoder.ignored() + decoder.dropped() > stream.size()) __builtin_trap();
  // A script of some sixty steps is plenty to mix streams, if they mix.
  if (stream.size() <= 128) Streams().run(stream);
  return 0;
}
