// A flood of UI frames heard with MONITOR ON: Pelmor in KISS mode on one
// kissnetd slave, the frames written into the other as fast as they go,
// against Pelmor in command mode taking the same monitor lines from a pty as
// a command-mode TNC would send them. Both timed until the last frame's line
// is on the 80 x 25 screen.
#pragma once
#include <cstddef>
#include <string>

namespace bench {

struct KissFloodResult {
  bool ok = false;
  std::string failure;
  size_t frames = 0;
  size_t shown_bytes = 0;   // the monitor lines' bytes, as both runs show them
  double command_s = 0;     // command mode: the lines through a pty
  double kiss_s = 0;        // KISS mode: the frames through kissnetd, decoded by our own TNC
  double net_s = 0;         // kissnetd alone: the frames from one slave read off the other
  double ratio() const { return kiss_s > 0 ? command_s / kiss_s : 0; }
  // Of what kissnetd itself carries.
  double of_net() const { return kiss_s > 0 ? net_s / kiss_s : 0; }
};

// frames UI frames of about 100 bytes each way; kissnetd must be installed.
KissFloodResult kiss_flood_bench(const std::string& pelmor, size_t frames);

}  // namespace bench
