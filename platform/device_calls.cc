#include "platform/device_calls.h"

#include <sys/ioctl.h>

namespace {
// The kernel's "no such ioctl" code, which some drivers let through.
constexpr int ENOIOCTLCMD_CODE = 515;
}  // namespace

int system_ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

bool is_unsupported_error(int err) {
  return err == ENOTTY || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP ||
         err == ENOIOCTLCMD_CODE;
}

bool DeviceCalls::unsupported(unsigned long request) const {
  for (const auto& slot : unsupported_) {
    unsigned long r = slot.load(std::memory_order_relaxed);
    if (r == request) return true;
    if (r == 0) return false;
  }
  return false;
}

int DeviceCalls::call(unsigned long request, void* arg) {
  if (unsupported(request)) {
    errno = ENOTTY;
    return -1;
  }
  int r;
  do {
    r = call_(fd_, request, arg);
  } while (r < 0 && errno == EINTR);
  if (r < 0 && is_unsupported_error(errno)) {
    int err = errno;
    for (auto& slot : unsupported_) {
      unsigned long free = 0;
      if (slot.compare_exchange_strong(free, request, std::memory_order_relaxed) || free == request) break;
    }
    errno = err;
  }
  return r;
}
