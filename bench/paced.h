// Paced rounds: the serial line fed at the rate of a real line, not as fast as
// the program takes it. What a program costs then is its CPU per second and
// what it writes to its terminal for each byte received, the figures that
// matter on a battery-fed laptop beside a 1200 bit/s TNC.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench/rig.h"

namespace bench {

// How the line is fed: burst bytes in one write, a write every interval_s.
struct Pacing {
  std::string name;
  size_t burst = 1;
  double interval_s = 0;
};
// 115200 bit/s a byte at a time, 115200 bit/s in bursts of 115 bytes every
// 10 ms, 1200 bit/s a byte every 8.3 ms.
std::vector<Pacing> line_paces();

// What one round cost a program.
struct PacedRound {
  double seconds = 0;        // the span fed
  double cpu_s = 0;          // its CPU over the span, all threads (utime + stime)
  uint64_t received = 0;     // bytes written into its serial line
  uint64_t to_terminal = 0;  // bytes it wrote to its terminal
};

// One program in the paced rounds: its terminal and line are the caller's.
struct PacedProgram {
  std::string name;
  Terminal* term = nullptr;
  SerialLine* line = nullptr;
  std::vector<std::vector<PacedRound>> rounds;  // per pace, per round
  std::string failure;                          // empty while all goes well
};

// Every pace, rounds of `seconds` each, the programs in turn within a round;
// text (CR LF lines) is fed on from where the last round stopped. After each
// round's span an end line is sent and awaited on the screen, so that a
// program that fell behind fails rather than looking cheap. A line per round
// on stdout.
void run_paced(std::vector<PacedProgram>& programs, const std::vector<Pacing>& paces, int rounds, double seconds,
               const std::string& text);

// The goals of one pace for the first program against the second, from the
// medians of the rounds' ratios.
struct PacedVerdict {
  std::string pace;
  double cpu_ratio = 0;              // first's CPU / second's
  double terminal_per_received = 0;  // first's bytes to the terminal / bytes received
  bool cpu_ok() const { return cpu_ratio <= 1; }
  bool terminal_ok() const { return terminal_per_received <= 2; }
};

// The table of the paced rounds on stdout, and a verdict per pace when both
// of the first two programs went through.
std::vector<PacedVerdict> report_paced(const std::vector<PacedProgram>& programs, const std::vector<Pacing>& paces,
                                       double seconds);

}  // namespace bench
