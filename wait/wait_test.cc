#include "wait/wait.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "kit/platform.h"
#include "platform/signals.h"
#include "platform/waits.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_keyboard.h"
#include "tests/support/fake_screen.h"
#include "tests/support/wait_kit.h"

namespace {
struct WaitsTest : ::testing::Test, WaitKit {
  LentTestWaitRoutines routines{wait_state};
  int idle_calls = 0;
  FakeClock clock;
  FakeKeyboard keyboard;
  void SetUp() override {
    platform.clock = &clock;
    platform.keyboard = &keyboard;
    routines.on_idle = [this] { ++idle_calls; };
  }
  void TearDown() override { platform = Platform{}; }
};

TEST_F(WaitsTest, TicksWaitTheirLengthAndRunTheIdleRoutine) {
  keyboard.type('x');  // a waiting key does not cut the wait short
  wait_loop.wait_ticks(20);
  EXPECT_EQ(clock.now_ms(), ticks_to_ms(20));
  EXPECT_EQ(ticks_to_ms(90), 4945);
  EXPECT_GT(idle_calls, 0);
  EXPECT_EQ(keyboard.pending(), 1u);
}

TEST_F(WaitsTest, GetKeyLeavesTheClockAloneAndGetKeyIdleRunsIt) {
  clock.on_wait = [&](int64_t now) {
    if (now >= 3000 && keyboard.pending() == 0) keyboard.type('k');
  };
  EXPECT_EQ(wait_loop.get_key(), 'k');
  EXPECT_EQ(idle_calls, 0);
  clock.on_wait = [&](int64_t now) {
    if (now >= 6000 && keyboard.pending() == 0) keyboard.type('j');
  };
  EXPECT_EQ(wait_loop.get_key_idle(), 'j');
  EXPECT_GE(idle_calls, 3);
}
// The sleep is the nearest of its parts' times: a part with no wish (< 0)
// counts for nothing, a time already past sleeps not at all.
TEST(WaitSleep, IsTheNearestOfItsParts) {
  static const WaitDue IN_30[] = {[] { return 30; }};
  static const WaitDue NONE_AND_IN_7[] = {[] { return -1; }, [] { return 7; }};
  static const WaitDue NONE[] = {[] { return -1; }};
  struct Case {
    const char* name;
    int64_t deadline;
    WaitServe serve;
    int to_second;
    int expected;
  };
  const Case cases[] = {
      {"nothing but the ceiling", NO_DEADLINE, {}, 400, WAIT_MAX_SLEEP_MS},
      {"the deadline", 1250, {}, 400, 250},
      {"a deadline passed", 900, {}, 400, 0},
      {"a poll", NO_DEADLINE, {.poll_ms = 20}, 400, 20},
      {"the second, only when idle", NO_DEADLINE, {.idle = true}, 400, 400},
      {"the second, ignored otherwise", 1600, {}, 400, 600},
      {"a part", 1500, {.due = IN_30}, 400, 30},
      {"a part without a wish", 1500, {.due = NONE}, 400, 500},
      {"the nearer of two parts", NO_DEADLINE, {.poll_ms = 10, .due = NONE_AND_IN_7}, 400, 7},
      {"the deadline before a poll", 1003, {.idle = true, .poll_ms = 50, .due = IN_30}, 400, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wait_sleep_ms(1000, c.deadline, c.serve, c.to_second), c.expected) << c.name;
}

TEST_F(WaitsTest, AWaitEndsAtItsStopConditionOrItsDeadlineServingOnlyWhatItIsAsked) {
  int looks = 0;
  EXPECT_FALSE(wait_loop.wait_until(2500, {}, [&] { return ++looks < 0; }));
  EXPECT_EQ(clock.now_ms(), 2500);
  EXPECT_GE(looks, 3);  // woken at least every second
  EXPECT_EQ(idle_calls, 0);

  clock.on_wait = [&](int64_t now) {
    if (now >= 4000 && keyboard.pending() == 0) keyboard.type('q');
  };
  EXPECT_TRUE(wait_loop.wait_until(NO_DEADLINE, {.idle = true}, [&] { return keyboard.take_key() == 'q'; }));
  EXPECT_GE(clock.now_ms(), 4000);
  EXPECT_GE(idle_calls, 2);

  // A stop that holds at once costs no sleep; one that holds after the first
  // wake costs one.
  const int64_t before = clock.now_ms();
  EXPECT_TRUE(wait_loop.wait_until(before + 100, {}, [] { return true; }));
  EXPECT_EQ(clock.now_ms(), before);
  int sleeps = 0;
  clock.on_wait = [&](int64_t) { ++sleeps; };
  EXPECT_TRUE(wait_loop.wait_until(NO_DEADLINE, {.poll_ms = 5}, after_first_wake()));
  EXPECT_EQ(sleeps, 1);
  EXPECT_EQ(clock.now_ms(), before + 5);
}

TEST_F(WaitsTest, RoutinesLentLaterServeUntilTheyGoAndTheEarlierOnesComeBack) {
  int inner_idles = 0;
  {
    LentTestWaitRoutines inner{wait_state};
    inner.on_idle = [&] { ++inner_idles; };
    wait_loop.run_idle();
  }
  EXPECT_EQ(inner_idles, 1);
  EXPECT_EQ(idle_calls, 0);
  wait_loop.run_idle();
  EXPECT_EQ(inner_idles, 1);
  EXPECT_EQ(idle_calls, 1);
}

// A service lent to the waits is served on every pass of each, its time cuts
// the sleep short, and a wait that asks for none (the service's own) goes without.
TEST_F(WaitsTest, ALentServiceIsServedByEveryWaitAndItsTimeJoinsTheSleep) {
  struct Service : WaitService {
    FakeClock* clock = nullptr;
    std::vector<int64_t> served;
    int64_t due_at = 0;
    void serve() override {
      served.push_back(clock->now_ms());
      if (clock->now_ms() >= due_at) due_at = clock->now_ms() + 70;
    }
    int service_due_ms() override { return static_cast<int>(due_at - clock->now_ms()); }
    int service_wake_fd() override { return -1; }
  } service;
  service.clock = &clock;
  {
    LentWaitService lent(wait_state, service);
    EXPECT_FALSE(wait_loop.wait_until(300, {}, nullptr));
    EXPECT_EQ(service.served, (std::vector<int64_t>{0, 70, 140, 210, 280, 300}));
    EXPECT_EQ(wait_sleep_ms(300, NO_DEADLINE, {}, 0, &service), 50);
    EXPECT_EQ(wait_sleep_ms(300, NO_DEADLINE, {.service = false}, 0, &service), WAIT_MAX_SLEEP_MS);

    service.served.clear();
    keyboard.type('k');
    EXPECT_EQ(wait_loop.get_key(), 'k');  // a key read serves it too
    EXPECT_EQ(service.served.size(), 1u);
    service.served.clear();
    EXPECT_FALSE(wait_loop.wait_until(clock.now_ms() + 200, {.service = false}, nullptr));
    EXPECT_TRUE(service.served.empty());
  }
  EXPECT_FALSE(wait_loop.wait_until(clock.now_ms() + 200, {}, nullptr));
  EXPECT_TRUE(service.served.empty()) << "a service gone is served no more";
}

// In a child of its own: the request to end is for the life of the process.
TEST_F(WaitsTest, InputThatHasEndedAsksForTheEndAsAHangUp) {
  routines.on_terminate = [] { std::_Exit(termination_signal()); };
  keyboard.ended = true;
  EXPECT_EXIT(wait_loop.get_key(), ::testing::ExitedWithCode(SIGHUP), "");
  keyboard.ended = false;
  keyboard.type('k');
  EXPECT_EQ(wait_loop.get_key(), 'k');
}

// In a child of its own group (an orphaned one would not stop): SIGTSTP only
// records the stop; the wait gives the terminal up, really stops, and on
// continuing takes it back with a whole redraw and the handler in place again.
TEST_F(WaitsTest, AStopIsServedByTheWaitWithTheTerminalGivenUpAndTakenBack) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setpgid(0, 0);
    install_signal_handlers();
    FakeScreen fake_screen;
    platform.screen = &fake_screen;
    raise(SIGTSTP);
    if (fake_screen.suspends != 0 || keyboard.suspended) std::_Exit(1);
    wait_loop.service_signals();
    if (fake_screen.suspends != 1 || fake_screen.redraws != 1 || keyboard.suspended) std::_Exit(2);
    raise(SIGTSTP);
    if (!take_stop_request()) std::_Exit(3);
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  kill(pid, SIGCONT);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
}  // namespace
