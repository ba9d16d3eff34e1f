#include "tnc/kiss.h"

namespace tnc {
namespace {

std::string wrap(uint8_t command_byte, std::string_view payload) {
  std::string out;
  out.reserve(payload.size() + 4);
  out += static_cast<char>(KISS_FEND);
  std::string_view head(reinterpret_cast<const char*>(&command_byte), 1);
  for (std::string_view part : {head, payload}) {
    for (char c : part) {
      uint8_t b = static_cast<uint8_t>(c);
      if (b == KISS_FEND) {
        out += static_cast<char>(KISS_FESC);
        out += static_cast<char>(KISS_TFEND);
      } else if (b == KISS_FESC) {
        out += static_cast<char>(KISS_FESC);
        out += static_cast<char>(KISS_TFESC);
      } else {
        out += c;
      }
    }
  }
  out += static_cast<char>(KISS_FEND);
  return out;
}

uint8_t command_byte(int port, KissCommand command) {
  return static_cast<uint8_t>(((port & 0x0F) << 4) | static_cast<uint8_t>(command));
}

}  // namespace

std::string kiss_data_frame(int port, std::string_view frame) {
  return wrap(command_byte(port, KissCommand::Data), frame);
}

std::string kiss_parameter_frame(int port, KissCommand command, uint8_t value) {
  return wrap(command_byte(port, command), std::string_view(reinterpret_cast<const char*>(&value), 1));
}

void KissDecoder::feed(std::string_view bytes) {
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b == KISS_FEND) {
      // Back-to-back FENDs are fill between frames, not empty frames.
      if (in_frame_ && (!current_.empty() || bad_)) end_frame();
      in_frame_ = true;
      current_.clear();
      escape_ = bad_ = false;
      continue;
    }
    if (!in_frame_ || bad_) continue;  // noise before the first FEND
    if (escape_) {
      escape_ = false;
      if (b == KISS_TFEND) b = KISS_FEND;
      else if (b == KISS_TFESC) b = KISS_FESC;
      else bad_ = true;
    } else if (b == KISS_FESC) {
      escape_ = true;
      continue;
    }
    if (current_.size() >= MAX_FRAME + 1) bad_ = true;
    if (!bad_) current_ += static_cast<char>(b);
  }
}

void KissDecoder::end_frame() {
  if (bad_ || escape_) {
    ++dropped_;
    return;
  }
  uint8_t head = static_cast<uint8_t>(current_[0]);
  if ((head & 0x0F) != static_cast<uint8_t>(KissCommand::Data)) {
    ++ignored_;
    return;
  }
  ready_.push_back({head >> 4, current_.substr(1)});
}

bool KissDecoder::take(KissFrame* frame) {
  if (ready_.empty()) return false;
  *frame = std::move(ready_.front());
  ready_.pop_front();
  return true;
}

}  // namespace tnc
