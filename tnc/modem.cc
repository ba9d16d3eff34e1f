#include "tnc/modem.h"

namespace tnc {

void Modem::feed(std::string_view bytes, int64_t now_ms) {
  decoder_.feed(bytes);
  for (KissFrame f; decoder_.take(&f);) {
    // A multi-port TNC carries other ports' traffic on the same stream.
    if (f.port != port_) continue;
    capture(false, f.payload, now_ms);
    in_.push_back(std::move(f.payload));
  }
}

bool Modem::take(std::string* payload) {
  if (in_.empty()) return false;
  *payload = std::move(in_.front());
  in_.pop_front();
  return true;
}

void Modem::transmit(const Ax25Frame& f, int64_t now_ms) {
  std::string frame = ax25_encode(f);
  capture(true, frame, now_ms);
  out_ += kiss_data_frame(port_, frame);
  sent_.push_back(f);
}

bool Modem::take_sent(Ax25Frame* f) {
  if (sent_.empty()) return false;
  *f = std::move(sent_.front());
  sent_.pop_front();
  return true;
}

void Modem::parameter(KissCommand command, uint8_t value) { out_ += kiss_parameter_frame(port_, command, value); }

std::string Modem::take_output() {
  std::string out;
  out.swap(out_);
  return out;
}

void Modem::set_capture(bool on) {
  capturing_ = on;
  if (!on) captured_.clear();
}

std::deque<CapturedFrame> Modem::take_captured() {
  std::deque<CapturedFrame> out;
  out.swap(captured_);
  return out;
}

void Modem::capture(bool sent, std::string_view frame, int64_t now_ms) {
  if (!capturing_) return;
  if (captured_.size() >= CAPTURE_LIMIT) {
    captured_.pop_front();
    ++capture_lost_;
  }
  CapturedFrame c;
  c.time_ms = now_ms;
  c.sent = sent;
  c.kiss.assign(1, static_cast<char>((port_ & 0x0F) << 4));
  c.kiss += frame;
  captured_.push_back(std::move(c));
}

}  // namespace tnc
