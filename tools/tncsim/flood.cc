/*
 * Produces a stream of numbered text lines, in pieces of at most max bytes, until the remaining_
 * bytes are spent. The unfinished line stays in line_ between calls, so where the pieces are cut
 * does not change the stream.
 */
#include "tools/tncsim/flood.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace tncsim {
namespace {

constexpr std::string_view LINES[] = {
    "KD4ABC>CQ,WIDE1-1: CQ CQ de KD4ABC, anyone around tonight?",
    "W1AW>BEACON: W1AW bulletin station, Newington CT",
    "KB2XYZ-7>APRS,WIDE2-1: !4903.50N/07201.75W>073/025/A=001234 mobile on the interstate, "
    "heading north to the hamfest with a car full of radios, 73 to all",
    "Good evening, the weather here is cold and clear and the band is open.",
    "N2DEF>K1ABC,KC3GHI*: Are you on tonight for the net?",
    "This is a long line of connected-station text that runs well past the eighty columns of "
    "a screen row, so that it must be broken somewhere by the terminal.",
    "cmd:",
};

}  // namespace

std::string Flood::next(size_t max) {
  std::string out;
  while (out.size() < max && remaining_ > 0) {
    if (line_.empty()) {
      char number[16];
      std::snprintf(number, sizeof number, "%06llu ", static_cast<unsigned long long>(line_number_ % 1000000));
      line_ = number;
      line_ += LINES[line_number_ % std::size(LINES)];
      line_ += "\r\n";
      ++line_number_;
    }
    // When remaining_ is the smallest, the stream ends even in mid-line.
    size_t n = static_cast<size_t>(std::min<uint64_t>({line_.size(), max - out.size(), remaining_}));
    out.append(line_, 0, n);
    line_.erase(0, n);
    remaining_ -= n;
  }
  return out;
}

}  // namespace tncsim
