// Mixed TNC text for throughput runs: monitored frames, connected-station
// text and lines longer than a screen row, all ending in CR LF, exactly as
// many bytes as asked for. Each line carries its sequence number.
#pragma once
#include <cstdint>
#include <string>

namespace tncsim {

class Flood {
 public:
  explicit Flood(uint64_t total) : remaining_(total) {}

  // The next at most max bytes; empty once all are given out.
  std::string next(size_t max);
  uint64_t remaining() const { return remaining_; }

 private:
  uint64_t remaining_;
  uint64_t line_number_ = 0;
  std::string line_;  // what is left of the line being given out
};

}  // namespace tncsim
