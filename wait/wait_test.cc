#include "wait/wait.h"

#include <gtest/gtest.h>

#include "platform/fake_clock.h"
#include "platform/fake_keyboard.h"
#include "platform/fake_screen.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/waits.h"
#include "wait/wait_test_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {
struct WaitsTest : ::testing::Test {
  LentTestWaitRoutines routines;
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
  wait_ticks(20);
  EXPECT_EQ(clock.now_ms(), ticks_to_ms(20));
  EXPECT_EQ(ticks_to_ms(90), 4945);
  EXPECT_GT(idle_calls, 0);
  EXPECT_EQ(keyboard.pending(), 1u);
}

TEST_F(WaitsTest, GetKeyLeavesTheClockAloneAndGetKeyIdleRunsIt) {
  clock.on_wait = [&](int64_t now) {
    if (now >= 3000 && keyboard.pending() == 0) keyboard.type('k');
  };
  EXPECT_EQ(get_key(), 'k');
  EXPECT_EQ(idle_calls, 0);
  clock.on_wait = [&](int64_t now) {
    if (now >= 6000 && keyboard.pending() == 0) keyboard.type('j');
  };
  EXPECT_EQ(get_key_idle(), 'j');
  EXPECT_GE(idle_calls, 3);
}
// In a child of its own: the request to end is for the life of the process.
TEST_F(WaitsTest, InputThatHasEndedAsksForTheEndAsAHangUp) {
  routines.on_terminate = [] { std::_Exit(termination_signal()); };
  keyboard.ended = true;
  EXPECT_EXIT(get_key(), ::testing::ExitedWithCode(SIGHUP), "");
  keyboard.ended = false;
  keyboard.type('k');
  EXPECT_EQ(get_key(), 'k');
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
    service_signals();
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
