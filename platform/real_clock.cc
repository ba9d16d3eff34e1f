#include "platform/real_clock.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>

#include <cerrno>

int64_t monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TimeOfDay RealClock::time_of_day() {
  timespec ts{};
  // The exact clock (no system call): the coarse one lags by a tick or more
  // when the processor has slept, and a wait for the next second would wake
  // to find the old one and wait again. The main loop asks once a pass, and a
  // pass takes all the received text there is.
  clock_gettime(CLOCK_REALTIME, &ts);
  // Convert only when the second has changed.
  if (ts.tv_sec != cached_second_) {
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    cached_ = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
               local.tm_hour, local.tm_min, local.tm_sec};
    cached_second_ = ts.tv_sec;
  }
  TimeOfDay t = cached_;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

void RealClock::wait_event(int max_ms, int extra_fd) {
  pollfd fds[MAX_WATCHED + 1];
  int n = 0;
  for (int i = 0; i < watched_count_; ++i) fds[n++] = {watched_[i], POLLIN, 0};
  if (extra_fd >= 0) fds[n++] = {extra_fd, POLLIN, 0};
  // A signal ends the wait with EINTR: the caller serves it and decides.
  int ready = poll(fds, n, max_ms < 0 ? 0 : max_ms);
  ++waits_;
  quiet_ = ready == 0;
  seen_count_ = 0;
  looked_count_ = n;
  for (int i = 0; i < n; ++i) looked_[i] = fds[i].fd;
  if (ready <= 0) return;
  for (int i = 0; i < n; ++i)
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) seen_[seen_count_++] = fds[i].fd;
  // Input that has ended (stdin at end of file, a hung-up terminal) would keep
  // every wait awake. At its end a descriptor polls readable with nothing to
  // read, or cannot say how much there is (/dev/null).
  int kept = 0;
  for (int i = 0; i < watched_count_; ++i) {
    short ev = fds[i].revents;
    bool ended = ev & (POLLNVAL | POLLERR);
    if (!ended && (ev & (POLLIN | POLLHUP))) {
      int waiting = 0;
      ended = ioctl(fds[i].fd, FIONREAD, &waiting) != 0 || waiting == 0;
    }
    if (!ended) watched_[kept++] = watched_[i];
  }
  watched_count_ = kept;
}

bool RealClock::last_wait_saw(int fd) const {
  for (int i = 0; i < seen_count_; ++i)
    if (seen_[i] == fd) return true;
  for (int i = 0; i < looked_count_; ++i)
    if (looked_[i] == fd) return false;
  return true;  // not watched: it may have anything
}

void RealClock::sleep_ms(int ms) {
  if (ms <= 0) return;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000;
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void RealClock::watch_fd(int fd) {
  if (fd < 0 || watched_count_ == MAX_WATCHED) return;
  for (int i = 0; i < watched_count_; ++i)
    if (watched_[i] == fd) return;
  watched_[watched_count_++] = fd;
}
