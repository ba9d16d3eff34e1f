// A byte ring with one producer thread and one consumer thread and no lock:
// each side owns one index and publishes it with release/acquire. It counts as
// full at size - 1 bytes, so head == tail always means empty.
//
// Each side keeps the other's index as last seen and loads it afresh only
// when that is not enough: the other side writes its index all the time, and
// loading it for every byte cost a cache miss per byte while both ran.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

class SpscRing {
 public:
  // An odd size is rounded up to even. Allocation failure throws std::bad_alloc.
  explicit SpscRing(unsigned size)
      : size_(size + (size & 1)), buf_(std::make_unique_for_overwrite<uint8_t[]>(size_)) {}
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  unsigned size() const { return size_; }
  // Either side may ask; the answer may be stale by what the other side did since.
  unsigned count() const {
    unsigned h = head_.load(std::memory_order_acquire);
    unsigned t = tail_.load(std::memory_order_acquire);
    return h >= t ? h - t : h + size_ - t;
  }
  unsigned space() const { return size_ - 1 - count(); }

  // Producer side.
  bool push(uint8_t b) {
    unsigned h = head_.load(std::memory_order_relaxed);
    if (!room_for(h, 1)) return false;
    buf_[h] = b;
    head_.store(next(h), std::memory_order_release);
    return true;
  }
  // Two bytes that the consumer sees together or not at all.
  bool push2(uint8_t a, uint8_t b) {
    unsigned h = head_.load(std::memory_order_relaxed);
    if (!room_for(h, 2)) return false;
    buf_[h] = a;
    h = next(h);
    buf_[h] = b;
    head_.store(next(h), std::memory_order_release);
    return true;
  }

  // Two pieces that the consumer sees together or not at all; false, and
  // nothing pushed, when they do not fit.
  bool push(const uint8_t* a, unsigned na, const uint8_t* b, unsigned nb) {
    unsigned h = head_.load(std::memory_order_relaxed);
    if (!room_for(h, na + nb)) return false;
    h = copy_in(h, a, na);
    h = copy_in(h, b, nb);
    head_.store(h, std::memory_order_release);
    return true;
  }

  // Consumer side.
  int pop() {
    unsigned t = tail_.load(std::memory_order_relaxed);
    if (!waiting(t, 1)) return -1;
    int b = buf_[t];
    tail_.store(next(t), std::memory_order_release);
    return b;
  }
  // The first of two bytes in the low 8 bits, the second in the high 8 bits;
  // -1 while fewer than two bytes wait.
  int pop2() {
    unsigned t = tail_.load(std::memory_order_relaxed);
    if (!waiting(t, 2)) return -1;
    int v = buf_[t];
    t = next(t);
    v |= buf_[t] << 8;
    tail_.store(next(t), std::memory_order_release);
    return v;
  }
  // Bytes known to wait without a look at the producer's index: never more
  // than count(), and free of the cache miss that look costs.
  unsigned count_seen() const { return distance(head_seen_, tail_.load(std::memory_order_relaxed)); }
  // Copies up to n waiting bytes without taking them; consume() takes them.
  unsigned peek(uint8_t* out, unsigned n) const {
    unsigned c = count();
    if (n > c) n = c;
    unsigned t = tail_.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < n; ++i) {
      out[i] = buf_[t];
      t = next(t);
    }
    return n;
  }
  // Copies up to n waiting bytes out and takes them.
  unsigned pop(uint8_t* out, unsigned n) {
    unsigned t = tail_.load(std::memory_order_relaxed);
    if (!waiting(t, n)) n = distance(head_seen_, t);
    unsigned first = std::min(n, size_ - t);
    std::memcpy(out, &buf_[t], first);
    std::memcpy(out + first, &buf_[0], n - first);
    t += n;
    tail_.store(t >= size_ ? t - size_ : t, std::memory_order_release);
    return n;
  }
  void consume(unsigned n) {
    unsigned t = tail_.load(std::memory_order_relaxed) + n;
    tail_.store(t >= size_ ? t - size_ : t, std::memory_order_release);
  }

 private:
  unsigned next(unsigned i) const { return i + 1 == size_ ? 0 : i + 1; }
  unsigned copy_in(unsigned h, const uint8_t* p, unsigned n) {
    unsigned first = std::min(n, size_ - h);
    if (first) std::memcpy(&buf_[h], p, first);
    if (n > first) std::memcpy(&buf_[0], p + first, n - first);
    h += n;
    return h >= size_ ? h - size_ : h;
  }
  unsigned distance(unsigned h, unsigned t) const { return h >= t ? h - t : h + size_ - t; }
  // Producer: n bytes fit behind head h.
  bool room_for(unsigned h, unsigned n) {
    if (size_ - 1 - distance(h, tail_seen_) >= n) return true;
    tail_seen_ = tail_.load(std::memory_order_acquire);
    return size_ - 1 - distance(h, tail_seen_) >= n;
  }
  // Consumer: n bytes wait from tail t.
  bool waiting(unsigned t, unsigned n) {
    if (distance(head_seen_, t) >= n) return true;
    head_seen_ = head_.load(std::memory_order_acquire);
    return distance(head_seen_, t) >= n;
  }

  const unsigned size_;
  std::unique_ptr<uint8_t[]> buf_;
  alignas(64) std::atomic<unsigned> head_{0};  // written by the producer only
  unsigned tail_seen_ = 0;                     // the producer's view of tail_
  alignas(64) std::atomic<unsigned> tail_{0};  // written by the consumer only
  unsigned head_seen_ = 0;                     // the consumer's view of head_
};
