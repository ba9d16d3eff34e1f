// The station's side of the KISS modem: frames for its port out of the byte
// stream, frames and parameters into it, and, when asked for, a copy of every
// frame heard and sent for a capture file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "tnc/ax25_frame.h"
#include "tnc/kiss.h"

namespace tnc {

// One frame as a capture file of AX.25-with-KISS-header records wants it: the
// KISS command byte (port and "data") and the frame, unescaped.
struct CapturedFrame {
  int64_t time_ms = 0;
  bool sent = false;
  std::string kiss;
};

class Modem {
 public:
  // Frames the capture holds until they are taken; older ones then go.
  static constexpr size_t CAPTURE_LIMIT = 4096;

  explicit Modem(int port) : port_(port) {}

  // KISS bytes from the modem.
  void feed(std::string_view bytes, int64_t now_ms);
  // The next data frame on our port; false when none waits.
  bool take(std::string* payload);
  void transmit(const Ax25Frame& f, int64_t now_ms);
  // The oldest frame transmitted and not yet taken here, for the monitor.
  bool take_sent(Ax25Frame* f);
  void parameter(KissCommand command, uint8_t value);
  // KISS bytes for the modem since the last call.
  std::string take_output();

  int port() const { return port_; }
  void set_port(int port) { port_ = port; }
  // Frames on the stream that could not be used.
  size_t dropped() const { return decoder_.dropped(); }

  // From now on every frame heard and sent is kept for take_captured().
  void set_capture(bool on);
  std::deque<CapturedFrame> take_captured();
  // Frames the capture lost for want of being taken.
  size_t capture_lost() const { return capture_lost_; }

 private:
  void capture(bool sent, std::string_view frame, int64_t now_ms);

  int port_;
  KissDecoder decoder_;
  std::string out_;
  std::deque<std::string> in_;  // frames for our port not yet taken
  std::deque<Ax25Frame> sent_;
  bool capturing_ = false;
  std::deque<CapturedFrame> captured_;
  size_t capture_lost_ = 0;
};

}  // namespace tnc
