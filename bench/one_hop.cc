#include "bench/one_hop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "kit/receive_queue.h"

namespace bench {

std::vector<std::string> one_hop_argv(const std::vector<uint64_t>& round_bytes, bool threaded) {
  std::error_code ignored;
  std::vector<std::string> argv = {std::filesystem::read_symlink("/proc/self/exe", ignored).string(),
                                   std::string(threaded ? ONE_HOP_THREADED_SINK : ONE_HOP_SINK), "DEVICE"};
  for (uint64_t n : round_bytes) argv.push_back(std::to_string(n));
  return argv;
}

namespace {

// Pelmor's queue size and read size, and its water marks: the reader stops at
// nine tenths and goes on at one tenth.
constexpr unsigned kQueueSize = 65536;
constexpr unsigned kRead = 16384;

void signal_fd(int fd) {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t r = write(fd, &one, sizeof one);
}

void drain_fd(int fd) {
  uint64_t n;
  [[maybe_unused]] ssize_t r = read(fd, &n, sizeof n);
}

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
  int fd = open(argv[0], O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    perror(argv[0]);
    return 1;
  }
  ReceiveQueue queue(kQueueSize);
  const unsigned high = kQueueSize - kQueueSize / 10, low = kQueueSize / 10;
  const int taken = eventfd(0, EFD_NONBLOCK);  // reader -> taker: batches wait
  const int room = eventfd(0, EFD_NONBLOCK);   // taker -> reader: below the low mark
  // Each side stores its flag, fences, then looks at the count, as the driver does.
  std::atomic<bool> signalled{false}, throttled{false}, ended{false};
  std::thread reader([&] {
    std::vector<uint8_t> buf(kRead);
    for (;;) {
      unsigned count = queue.count();
      if (count + ReceiveQueue::HEADER + 1 >= high) {
        throttled.store(true);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (queue.count() > low) {
          pollfd p{room, POLLIN, 0};
          poll(&p, 1, -1);
          drain_fd(room);
          continue;
        }
        throttled.store(false);
        count = queue.count();
      }
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
      unsigned fits = std::min({queue.room(count), high - count - ReceiveQueue::HEADER, kRead});
      ssize_t n = read(fd, buf.data(), fits);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n < 0) continue;
      queue.push(buf.data(), static_cast<unsigned>(n), 0);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (!signalled.exchange(true)) signal_fd(taken);
    }
    ended.store(true);
    signalled.store(true);
    signal_fd(taken);
  });
  std::vector<uint8_t> out(4096);
  int status = 0;
  for (int k = 1; status == 0; ++k) {
    uint64_t want = k < argc ? std::strtoull(argv[k], nullptr, 10) : UINT64_MAX;
    for (uint64_t got = 0; got < want;) {
      uint8_t batch_status;
      unsigned n = queue.take(out.data(), static_cast<unsigned>(out.size()), batch_status);
      if (n > 0) {
        got += n;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (throttled.load(std::memory_order_relaxed) && queue.count() <= low && throttled.exchange(false))
          signal_fd(room);
        continue;
      }
      if (ended.load()) {
        if (queue.count() == 0) break;
        continue;
      }
      if (!signalled.load()) {
        pollfd p{taken, POLLIN, 0};
        poll(&p, 1, -1);
      }
      drain_fd(taken);
      signalled.store(false);
      std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    if (ended.load() && queue.count() == 0) break;
    if (!say_done(k)) status = 1;
  }
  reader.join();
  close(fd);
  return status;
}

}  // namespace bench
