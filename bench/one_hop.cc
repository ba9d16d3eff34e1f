/*
 * Implements the receiver that sets the ceiling: the bench starts its own binary again with an
 * option, and that process reads the serial line and discards what it gets. One variant reads the
 * device directly, the other takes batches from Pelmor's serial driver. Both count bytes against
 * the round sizes in their arguments and print a numbered line as each round fills, which tells
 * the bench when to stop its clock.
 */
#include "bench/one_hop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "link/port.h"
#include "platform/serial.h"

namespace bench {

std::vector<std::string> one_hop_argv(const std::vector<uint64_t>& round_bytes, bool threaded) {
  std::error_code ignored;
  std::vector<std::string> argv = {std::filesystem::read_symlink("/proc/self/exe", ignored).string(),
                                   std::string(threaded ? ONE_HOP_THREADED_SINK : ONE_HOP_SINK), "DEVICE"};
  for (uint64_t n : round_bytes) argv.push_back(std::to_string(n));
  return argv;
}

namespace {

// Written straight to descriptor 1, not through stdio, so the mark cannot sit in a buffer while
// the bench is timing.
bool say_done(int round) {
  char done[32];
  int len = snprintf(done, sizeof done, "SINK DONE %d.\r\n", round);
  return write(1, done, len) == len;
}

}  // namespace

int one_hop_sink(int argc, char** argv) {
  if (argc < 1) return 2;
  int fd = open(argv[0], O_RDONLY | O_NOCTTY);
  if (fd < 0) {
    perror(argv[0]);
    return 1;
  }
  // As large a buffer as a receiver would sensibly use: each read takes all
  // the pty holds.
  std::vector<char> buf(65536);
  for (int k = 1;; ++k) {
    // argv[0] is the device, so round k's size is argv[k]. Past the last size the target is
    // UINT64_MAX, which keeps the sink draining until the line closes.
    uint64_t want = k < argc ? std::strtoull(argv[k], nullptr, 10) : UINT64_MAX;
    for (uint64_t got = 0; got < want;) {
      ssize_t n = read(fd, buf.data(), buf.size());
      if (n > 0) got += n;
      else if (n == 0 || errno != EINTR) return 0;
    }
    if (!say_done(k)) return 1;
  }
}

int one_hop_threaded_sink(int argc, char** argv) {
  if (argc < 1) return 2;
  // Pelmor's own driver, its queues as the port opens them; the thread reads
  // throughout, as in a flood.
  SerialDriver driver(make_tty_device());
  std::string reason;
  if (driver.open(argv[0], 9600, RX_QUEUE_SIZE, TX_QUEUE_SIZE, reason, FlowControl::NONE) != SERIAL_OK) {
    fprintf(stderr, "%s: %s\n", argv[0], reason.c_str());
    return 1;
  }
  std::vector<uint8_t> buf(4096);
  bool lost = false;
  for (int k = 1; !lost; ++k) {
    uint64_t want = k < argc ? std::strtoull(argv[k], nullptr, 10) : UINT64_MAX;
    for (uint64_t got = 0; got < want;) {
      uint8_t status;
      if (unsigned n = driver.receive(buf.data(), static_cast<unsigned>(buf.size()), status)) {
        got += n;
        continue;
      }
      // Loss is looked at only when the queue gave nothing, so bytes already received are still
      // counted before the sink gives up.
      if ((lost = driver.take_lost(reason))) break;
      pollfd p{driver.wake_fd(), POLLIN, 0};
      poll(&p, 1, -1);
    }
    if (!lost && !say_done(k)) return 1;
  }
  return 0;
}

}  // namespace bench
