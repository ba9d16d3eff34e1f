// What of the bytes handed to a telnet connection the far end has got, in the
// driver's bytes: the kernel counts the wire's, where a doubled IAC is two
// bytes for one and a command none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

class SentLedger {
 public:
  enum class Kind : uint8_t { PLAIN, DOUBLED, COMMAND };
  // n wire bytes went to the kernel after all before: PLAIN, each a byte of
  // the driver's; DOUBLED, IAC pairs, each pair one (an odd last byte, the
  // pair's first half, none yet); COMMAND, none.
  void add(Kind kind, size_t n);
  // The driver's bytes in the first `wire` bytes sent; what lies before is
  // forgotten, so wire never goes back.
  uint64_t data_through(uint64_t wire);
  uint64_t data_total() const { return data_total_; }
  uint64_t wire_total() const { return wire_total_; }
  void clear() { *this = SentLedger(); }

 private:
  struct Run {
    Kind kind;
    uint64_t wire;
  };
  static uint64_t data_of(Kind kind, uint64_t wire);
  std::deque<Run> runs_;
  uint64_t wire_base_ = 0, data_base_ = 0;  // of the runs forgotten
  uint64_t wire_total_ = 0, data_total_ = 0;
};
