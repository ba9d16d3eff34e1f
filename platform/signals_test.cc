#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace {
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

bool blocked_here(int sig) {
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

// The handlers stay for the rest of the test run: SIGINT recorded, never fatal.
struct SignalsTest : ::testing::Test {
  static void SetUpTestSuite() {
    install_signal_handlers();
    install_interrupt_handler();
  }
  void SetUp() override {
    while (take_interrupt()) {
    }
    take_resize();
  }
};

TEST_F(SignalsTest, EachInterruptIsTakenOnceAndOneAfterTheTakeWakesTheNextWait) {
  ASSERT_GE(signal_fd(), 0);
  raise(SIGINT);
  raise(SIGINT);
  EXPECT_TRUE(readable(signal_fd()));
  EXPECT_TRUE(take_interrupt());
  EXPECT_TRUE(take_interrupt());
  EXPECT_FALSE(take_interrupt());
  EXPECT_FALSE(readable(signal_fd()));
  // One arriving after the pipe was emptied still has its byte there.
  raise(SIGINT);
  EXPECT_TRUE(readable(signal_fd()));
  EXPECT_TRUE(take_interrupt());
  EXPECT_FALSE(readable(signal_fd()));
}

TEST_F(SignalsTest, HandlersKeepErrnoEvenWhenTheirWakeFails) {
  // A full pipe makes the handler's write fail with EAGAIN.
  const int fd = signal_fd();
  ASSERT_GE(fd, 0);
  int wfd = -1;
  for (int candidate = 3; candidate < 1024 && wfd < 0; ++candidate) {
    std::string link = "/proc/self/fd/" + std::to_string(candidate);
    std::string target(256, '\0'), mine(256, '\0');
    ssize_t a = readlink(link.c_str(), target.data(), target.size());
    ssize_t b = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), mine.data(), mine.size());
    if (candidate != fd && a > 0 && a == b && target == mine) wfd = candidate;
  }
  ASSERT_GE(wfd, 0) << "the write end of the signal pipe";
  char byte = 0;
  while (write(wfd, &byte, 1) == 1) {
  }
  ASSERT_EQ(errno, EAGAIN);
  for (int sig : {SIGINT, SIGWINCH}) {
    if (sig == SIGWINCH) watch_resize();
    errno = EDOM;
    raise(sig);
    EXPECT_EQ(errno, EDOM) << sig;
  }
  unwatch_resize();
  EXPECT_TRUE(take_interrupt());
  EXPECT_FALSE(readable(fd));
}

TEST_F(SignalsTest, ResizeIsRecordedAndWakesTheWaitWhileWatched) {
  watch_resize();
  raise(SIGWINCH);
  EXPECT_TRUE(readable(signal_fd()));
  EXPECT_TRUE(take_resize());
  EXPECT_FALSE(take_resize());
  clear_signal_wake();
  unwatch_resize();
  EXPECT_FALSE(take_resize());
}

TEST(SignalThreads, StartedThreadsHaveTheAsynchronousSignalsBlockedAndTheCallerKeepsItsMask) {
  ASSERT_FALSE(blocked_here(SIGINT));
  bool blocked[6] = {};
  const int sigs[6] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCHLD, SIGTSTP};
  std::thread t = start_thread_signals_blocked([&] {
    for (int i = 0; i < 6; ++i) blocked[i] = blocked_here(sigs[i]);
  });
  t.join();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(blocked[i]) << sigs[i];
  for (int sig : sigs) EXPECT_FALSE(blocked_here(sig)) << sig;
  EXPECT_FALSE(blocked_here(SIGSEGV));
}
}  // namespace
