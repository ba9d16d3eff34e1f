// The KISS decoder and the AX.25 frame codec over any bytes in any chunking.
// Beyond surviving it: every KISS frame taken out goes back through the encoder
// to the same payload, and every frame the AX.25 decoder accepts encodes to
// bytes that decode to the same fields.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tnc/ax25_frame.h"
#include "tnc/kiss.h"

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
  return 0;
}
