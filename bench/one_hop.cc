#include "bench/one_hop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace bench {

std::vector<std::string> one_hop_argv(const std::vector<uint64_t>& round_bytes) {
  std::error_code ignored;
  std::vector<std::string> argv = {std::filesystem::read_symlink("/proc/self/exe", ignored).string(),
                                   std::string(ONE_HOP_SINK), "DEVICE"};
  for (uint64_t n : round_bytes) argv.push_back(std::to_string(n));
  return argv;
}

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
    char done[32];
    int len = snprintf(done, sizeof done, "SINK DONE %d.\r\n", k);
    if (write(1, done, len) != len) return 1;
  }
}

}  // namespace bench
