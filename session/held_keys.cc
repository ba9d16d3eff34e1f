#include "session/held_keys.h"

#include <utility>

#include "kit/keys.h"
#include "kit/platform.h"

namespace {
constexpr int ALT_X_SCAN = 0x2D;
}  // namespace

HeldKeys::Stop HeldKeys::take() {
  Keyboard* keyboard = platform.keyboard;
  if (!keyboard) return Stop::NONE;
  while (keyboard->key_waiting()) {
    const int key = keyboard->take_key();
    if (key < 0) break;
    if (key == keys::ESC) return Stop::ESC;
    if (keys::is_extended(key) && keys::scan_of(key) == ALT_X_SCAN) return Stop::EXIT;
    if (keys_.size() < MAX_KEYS)
      keys_.push_back(key);
    else
      ++refused_;
  }
  return Stop::NONE;
}

int HeldKeys::next() {
  if (keys_.empty()) return -1;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

size_t HeldKeys::clear() {
  const size_t n = keys_.size();
  keys_.clear();
  return n;
}

size_t HeldKeys::take_refused() { return std::exchange(refused_, 0); }

HeldKeys::Stop HeldKeys::take_stop() { return std::exchange(stopped_, Stop::NONE); }
