// Control calls (ioctls) on one open device, each asked of the device until it
// answers that it does not support it: a pseudo-terminal has no modem lines,
// line status or error counters, and asking again on every read or every key
// costs a failing system call each time.
#pragma once
#include <atomic>
#include <cerrno>

// The system call, or a stand-in for tests.
using IoctlFunction = int (*)(int fd, unsigned long request, void* arg);

// ioctl(2) itself.
int system_ioctl(int fd, unsigned long request, void* arg);

// True for the errors that mean "this device has no such call" rather than
// "this call failed this time".
bool is_unsupported_error(int err);

// call() may come from two threads at once (the serial driver's and the
// program's); reset() only while neither calls.
class DeviceCalls {
 public:
  // Calls go through `call`, on the descriptor given to reset().
  explicit DeviceCalls(IoctlFunction call = system_ioctl) : call_(call) {}

  // A newly opened device: everything may be asked again.
  void reset(int fd) {
    fd_ = fd;
    for (auto& r : unsupported_) r.store(0, std::memory_order_relaxed);
  }
  // The device's descriptor, -1 when none is open.
  int fd() const { return fd_; }

  // The call's result; -1 with errno ENOTTY, without asking, once the device
  // has said it does not support the request.
  int call(unsigned long request, void* arg);
  // Whether the device has said it does not support the request.
  bool unsupported(unsigned long request) const;

 private:
  static constexpr int MAX_UNSUPPORTED = 16;
  IoctlFunction call_;
  int fd_ = -1;
  // The requests refused, in the first free slots; 0 marks a free one (no
  // request is 0). A slot seen late costs one more call, nothing else.
  std::atomic<unsigned long> unsupported_[MAX_UNSUPPORTED] = {};
};
