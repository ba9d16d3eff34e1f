// The key decoder over any bytes from the terminal, at any pace. Beyond
// surviving it: every key is a valid code, no more keys come out than bytes went
// in, and once the delay has passed nothing is left unfinished.
#include "kit/key_decoder.h"

#include <cstdint>
#include <cstdio>

#include "kit/keys.h"

namespace {
// A character, an extended key, a typed character, or a mouse press at a place a terminal can report.
bool valid(int key) {
  if (keys::is_mouse(key)) return keys::mouse(keys::mouse_col(key), keys::mouse_row(key)) == key;
  // A character outside the PC set: never one a byte of its own gives.
  if (keys::is_character(key)) return keys::character_of(key) >= 0x80;
  return key >= 0 && (key < 0x100 || (keys::is_extended(key) && keys::scan_of(key) < 0x100));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder decoder;
  int64_t now = 1000;
  size_t fed = 0, taken = 0;
  // Input pairs: a byte, then how long (0-255 ms, in steps) before the next.
  for (size_t i = 0; i < size; i += 2) {
    decoder.feed(data[i], now);
    ++fed;
    if (i + 1 < size) {
      now += data[i + 1] & 0x3F;
      if (data[i + 1] & 0x40) decoder.expire(now);
      if (data[i + 1] & 0x80) {
        for (int key; (key = decoder.take_key()) >= 0; ++taken)
          if (!valid(key)) __builtin_trap();
      }
    }
    int wait = decoder.pending_timeout_ms(now);
    if (wait > KeyDecoder::ESC_DELAY_MS) __builtin_trap();
  }
  decoder.expire(now + KeyDecoder::ESC_DELAY_MS);
  if (decoder.pending_timeout_ms(now + KeyDecoder::ESC_DELAY_MS) != -1) __builtin_trap();
  for (int key; (key = decoder.take_key()) >= 0; ++taken)
    if (!valid(key)) __builtin_trap();
  if (taken > fed) {
    fprintf(stderr, "%zu keys from %zu bytes\n", taken, fed);
    __builtin_trap();
  }
  return 0;
}
