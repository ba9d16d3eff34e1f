// The receive queue between the driver thread and the program: each device
// read goes in as one batch, its bytes behind a small header that holds their
// count and the one status byte they share. A status byte per byte cost half
// the queue and a second store per byte; the status only changes between reads.
//
// One producer thread (push) and one consumer thread (take); count() from
// either. The header counts against the size, so a batch of n bytes needs
// n + HEADER bytes of room.
#pragma once
#include <algorithm>
#include <cstdint>

#include "kit/spsc_ring.h"

// Status bits 0-3 are line errors, which the counters cannot pin to a byte:
// take() hands them out with the first byte of their batch only.
constexpr uint8_t RX_LINE_ERRORS = 0x0F;

class ReceiveQueue {
 public:
  static constexpr unsigned HEADER = 3;  // count (two bytes) and status
  static constexpr unsigned MAX_BATCH = 0xFFFF;

  // Allocation failure throws std::bad_alloc.
  explicit ReceiveQueue(unsigned size) : ring_(size) {}

  unsigned size() const { return ring_.size(); }
  // Bytes in use, headers included; may be stale by what the other side did since.
  unsigned count() const { return ring_.count(); }
  // Never more than count(), without a look at the producer's index.
  unsigned count_seen() const { return ring_.count_seen(); }

  // Producer: the largest batch that fits now with count at `count`.
  unsigned room(unsigned count) const {
    unsigned free = ring_.size() - 1 - std::min(count, ring_.size() - 1);
    return free > HEADER ? std::min(free - HEADER, MAX_BATCH) : 0;
  }
  // Producer: false, and nothing queued, when the batch does not fit.
  bool push(const uint8_t* bytes, unsigned n, uint8_t status) {
    if (n == 0 || n > MAX_BATCH) return n == 0;
    const uint8_t header[HEADER] = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), status};
    return ring_.push(header, HEADER, bytes, n);
  }

  // Consumer: up to max bytes of one batch into out, and their status; 0 when
  // nothing waits. Bytes of one batch may come in several takes.
  unsigned take(uint8_t* out, unsigned max, uint8_t& status) {
    if (max == 0) return 0;
    if (left_ == 0) {
      uint8_t header[HEADER];
      // The producer publishes header and bytes together.
      if (ring_.pop(header, HEADER) < HEADER) return 0;
      left_ = header[0] | header[1] << 8;
      status_ = header[2];
      if (status_ & RX_LINE_ERRORS) {
        status = status_;
        status_ &= static_cast<uint8_t>(~RX_LINE_ERRORS);
        --left_;
        return ring_.pop(out, 1);
      }
    }
    unsigned n = ring_.pop(out, std::min(max, left_));
    left_ -= n;
    status = status_;
    return n;
  }
  // Consumer: one byte in the low 8 bits, its status in the high 8 bits; -1
  // when nothing waits.
  int take() {
    uint8_t b, status;
    return take(&b, 1, status) ? b | status << 8 : -1;
  }

 private:
  SpscRing ring_;
  unsigned left_ = 0;     // consumer: bytes of the current batch still queued
  uint8_t status_ = 0;    // consumer: their status
};
