#include "platform/real_clock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

namespace {
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  void make_readable() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
  int read_end() const { return fds[0]; }
};

// Far longer than any of these waits should take when they wake as they must.
constexpr int LONG_MS = 20000;

TEST(RealClockTest, WaitEventWakesOnAWatchedOrTheExtraDescriptor) {
  RealClock clock;
  Pipe watched, extra;
  clock.watch_fd(watched.read_end());
  clock.watch_fd(watched.read_end());
  clock.watch_fd(-1);

  extra.make_readable();
  int64_t start = clock.now_ms();
  clock.wait_event(LONG_MS, extra.read_end());
  EXPECT_LT(clock.now_ms() - start, LONG_MS / 2);

  EXPECT_FALSE(clock.last_wait_quiet());
  // Which of them woke it, so that the other need not be looked at.
  EXPECT_TRUE(clock.last_wait_saw(extra.read_end()));
  EXPECT_FALSE(clock.last_wait_saw(watched.read_end()));
  const uint64_t first = clock.wait_count();

  watched.make_readable();
  start = clock.now_ms();
  clock.wait_event(LONG_MS, -1);
  EXPECT_LT(clock.now_ms() - start, LONG_MS / 2);
  EXPECT_FALSE(clock.last_wait_quiet());
  EXPECT_TRUE(clock.last_wait_saw(watched.read_end()));
  EXPECT_TRUE(clock.last_wait_saw(extra.read_end()));  // not watched this time: it may have anything
  EXPECT_EQ(clock.wait_count(), first + 1);
}

TEST(RealClockTest, WaitEventWithNothingReadyTakesItsTime) {
  RealClock clock;
  Pipe quiet;
  clock.watch_fd(quiet.read_end());
  int64_t start = clock.now_ms();
  clock.wait_event(30, -1);
  EXPECT_GE(clock.now_ms() - start, 29);  // poll rounds to whole ms
  EXPECT_TRUE(clock.last_wait_quiet());
  EXPECT_FALSE(clock.last_wait_saw(quiet.read_end()));
}

// At its end input polls readable for ever: a wait that kept watching it would
// never sleep again.
TEST(RealClockTest, InputThatHasEndedIsWatchedNoMore) {
  struct Case {
    const char* what;
    std::function<int()> open;
  } cases[] = {
      {"/dev/null", [] { return open("/dev/null", O_RDONLY); }},
      {"a pipe whose writer is gone", [] {
         int fds[2];
         if (pipe(fds) != 0) return -1;
         close(fds[1]);
         return fds[0];
       }},
      {"a regular file at its end", [] {
         char name[] = "/tmp/pelmor_clock_XXXXXX";
         int fd = mkstemp(name);
         unlink(name);
         return fd;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RealClock clock;
    int fd = c.open();
    ASSERT_GE(fd, 0);
    clock.watch_fd(fd);
    clock.wait_event(LONG_MS, -1);  // wakes at once: the end is readable
    int64_t start = clock.now_ms();
    clock.wait_event(30, -1);
    EXPECT_GE(clock.now_ms() - start, 29);
    close(fd);
  }
}

void on_alarm(int) {}

TEST(RealClockTest, SleepIgnoresInputAndSignals) {
  RealClock clock;
  Pipe busy;
  busy.make_readable();
  clock.watch_fd(busy.read_end());

  struct sigaction sa {}, old {};
  sa.sa_handler = on_alarm;  // no SA_RESTART: the sleep sees EINTR
  sigaction(SIGALRM, &sa, &old);
  itimerval tick{{0, 5000}, {0, 5000}};
  setitimer(ITIMER_REAL, &tick, nullptr);

  int64_t start = clock.now_ms();
  clock.sleep_ms(60);
  int64_t slept = clock.now_ms() - start;

  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(slept, 60);
}

TEST(RealClockTest, TimeOfDayIsTheLocalTime) {
  RealClock clock;
  auto local_now = [] {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local;
  };
  auto matches = [](const TimeOfDay& t, const tm& local) {
    return t.year == local.tm_year + 1900 && t.month == local.tm_mon + 1 && t.day == local.tm_mday &&
           t.hour == local.tm_hour && t.minute == local.tm_min;
  };
  tm before = local_now();
  TimeOfDay t = clock.time_of_day();
  tm after = local_now();
  EXPECT_TRUE(matches(t, before) || matches(t, after));
}
}  // namespace
