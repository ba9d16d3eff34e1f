#include "platform/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/signals.h"

namespace {
// An end asked for while a child runs: the child's group hears of it, one that
// ignores it is killed after the grace, and the first signal's exit code
// stands whatever comes after it. Each case in a child process of its own:
// the request to end holds for the whole process.
TEST(RunChild, ARequestToEndReachesTheChildAndOneThatIgnoresItIsKilledAfterTheGrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    const char* script;
    int first, second;  // signals to this program, the second 200 ms after the first
    bool waits_the_grace;
  } cases[] = {
      {"a child that ends on SIGTERM", "sleep 600", SIGTERM, 0, false},
      {"a child that ends on SIGHUP", "trap '' TERM; sleep 600", SIGHUP, 0, false},
      {"a child that ignores both, then SIGHUP", "trap '' INT TERM HUP; sleep 600", SIGTERM, SIGHUP, true},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          install_signal_handlers();
          std::thread sender = start_thread_signals_blocked([&c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(getpid(), c.first);
            if (!c.second) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            kill(getpid(), c.second);
          });
          std::string reason;
          const auto start = std::chrono::steady_clock::now();
          int r = run_child({"/bin/sh", "-c", c.script}, {"PATH=/usr/bin:/bin"}, reason);
          const auto ms =
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
          sender.join();
          // Generous bounds: the sleeps are ten minutes long.
          if (r != 0 || ms > CHILD_GRACE_MS + 20000) std::_Exit(1);
          if (c.waits_the_grace != (ms >= CHILD_GRACE_MS)) std::_Exit(2);
          std::_Exit(termination_exit_code());
        },
        ::testing::ExitedWithCode(128 + c.first), "")
        << c.what;
  }
}
}  // namespace

namespace {
// While the child runs, the watch is served at its own time and woken by its
// descriptor, not only when the child ends.
TEST(RunChild, AWatchIsServedAtItsTimeAndOnItsDescriptorWhileTheChildRuns) {
  struct Watch : ChildWatch {
    int served = 0;
    int fds[2] = {-1, -1};
    bool woken = false;
    void serve() override {
      ++served;
      char c;
      if (read(fds[0], &c, 1) == 1) woken = true;
    }
    int due_ms() override { return 20; }
    int wake_fd() override { return fds[0]; }
  } watch;
  ASSERT_EQ(pipe2(watch.fds, O_NONBLOCK), 0);
  std::thread poke([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    [[maybe_unused]] ssize_t n = write(watch.fds[1], "x", 1);
  });
  std::string reason;
  int status = -1;
  EXPECT_EQ(run_child({"/bin/sh", "-c", "sleep 0.5"}, {"PATH=/usr/bin:/bin"}, reason, &status, &watch), 0) << reason;
  poke.join();
  EXPECT_EQ(status, 0);
  EXPECT_GE(watch.served, 10) << "about every 20 ms for half a second";
  EXPECT_TRUE(watch.woken);
  close(watch.fds[0]);
  close(watch.fds[1]);
}
}  // namespace
