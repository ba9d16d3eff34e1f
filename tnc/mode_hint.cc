#include "tnc/mode_hint.h"

#include <string>

#include "tnc/ax25_frame.h"

namespace tnc {

void ModeHint::received(std::string_view bytes, int64_t now_ms) {
  for (char ch : bytes) {
    const auto c = static_cast<uint8_t>(ch);
    if (c == KISS_FEND) {
      in_frame_ = !in_frame_;
      line_chars_ = 0;
      continue;
    }
    if (in_frame_) continue;
    if (c == '\r' || c == '\n') {
      if (line_chars_ >= 2) ++text_lines_;
      line_chars_ = 0;
    } else if (c >= 0x20 && c < 0x7F) {
      ++line_chars_;
    }
  }
  decoder_.feed(bytes);
  KissFrame frame;
  while (decoder_.take(&frame)) {
    Ax25Frame ax25;
    size_t length;
    std::string reason;
    if (!ax25_decode_addresses(frame.payload, &ax25, &length, &reason)) continue;
    // A real frame resynchronises the text tracker too: whatever came before was framing.
    in_frame_ = false;
    frames_seen_ = true;
    if (last_frame_ms_ >= 0 && now_ms - last_frame_ms_ <= FRAME_PAIR_MS) frame_pair_ = true;
    last_frame_ms_ = now_ms;
  }
}

void ModeHint::entered(int64_t now_ms) {
  if (quiet_due_ms_ < 0) quiet_due_ms_ = now_ms + QUIET_AFTER_ENTER_MS;
}

std::string_view ModeHint::take_hint(bool kiss, int64_t now_ms) {
  if (said_) return {};
  if (!kiss && frame_pair_) {
    said_ = true;
    return KISS_TNC_HINT;
  }
  if (kiss && quiet_due_ms_ >= 0 && now_ms >= quiet_due_ms_) {
    if (!frames_seen_ && text_lines_ > 0) {
      said_ = true;
      return COMMAND_TNC_HINT;
    }
    quiet_due_ms_ = -1;  // nothing to go by yet: the next Enter waits again
  }
  return {};
}

int64_t ModeHint::due_ms(bool kiss) const {
  if (said_ || !kiss) return -1;
  return quiet_due_ms_;
}

}  // namespace tnc
