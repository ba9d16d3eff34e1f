#include "tests/kiss_net.h"

#include <fcntl.h>
#include <unistd.h>

#include "tests/pty_kit.h"

KissNet::KissNet(int slaves)
    : daemon_({"kissnetd", "-p", std::to_string(slaves)}), wanted_(static_cast<size_t>(slaves)) {
  const int64_t deadline = mono_ms() + 15000;
  while (mono_ms() < deadline && slaves_.size() < wanted_) {
    // Reads what came, for up to 100 ms: the text never comes.
    daemon_.wait_for_output("\n/dev/pts/never", 100);
    const std::string text = daemon_.output() + daemon_.error();
    slaves_.clear();
    for (size_t at = 0; (at = text.find("/dev/pts/", at)) != std::string::npos;) {
      const size_t end = text.find_first_of(" \r\n", at);
      if (end == std::string::npos) break;  // the name may not be whole yet
      slaves_.push_back(text.substr(at, end - at));
      at = end;
    }
  }
  for (const std::string& s : slaves_) {
    int fd = open(s.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) make_raw(fd);
    held_.push_back(fd);
  }
}

KissNet::~KissNet() {
  for (int fd : held_)
    if (fd >= 0) close(fd);
}

bool KissNet::ready() const {
  if (slaves_.size() < wanted_) return false;
  for (int fd : held_)
    if (fd < 0) return false;
  return true;
}
