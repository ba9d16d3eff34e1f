#include "tnc/beacon.h"

namespace tnc {

void Beacon::set_every(int tens_of_seconds, int64_t now_ms) {
  every_ = tens_of_seconds;
  due_ = every_ > 0 ? now_ms + every_ * 10000LL : -1;
}

bool Beacon::due(int64_t now_ms) {
  if (due_ < 0 || due_ > now_ms) return false;
  due_ = now_ms + every_ * 10000LL;
  return !text_.empty();
}

}  // namespace tnc
